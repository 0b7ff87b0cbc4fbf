/*
 * Gives operator scripts a way to the host. Each command is a handler that reads its words from a
 * Call, works on the database, the globals or the session, and prints its answer to the
 * transcript. The `call` command goes through a further table, from a host function's name to its
 * argument count and a wrapper that converts words to and from text. The handlers rely on c.fail
 * not returning: what follows it uses the value just checked.
 */
#include "app/host_commands.h"

#include <charconv>
#include <functional>
#include <map>

#include "host/crc_binding.h"
#include "host/functions.h"
#include "host/globals.h"
#include "host/session.h"
#include "runtime/db/transaction.h"
#include "runtime/script/interpreter.h"

namespace app {

using rt::script::Call;
using rt::script::Command;

namespace {

// Null gets a mark of its own so that the transcript tells it from an empty text.
std::string shown(const rt::Value& v) { return v.is_null() ? "<null>" : v.to_text(); }

std::string shown(bool b) { return b ? "true" : "false"; }

// sql STATEMENT...: a statement that returns rows prints them, any other the rows it changed.
void run_sql(Call& c) {
    rt::Transaction& db = host::sqlca();
    // Checked first so that the script gets this message and not the error of a prepare on a
    // closed database.
    if (!db.connected()) c.fail("no database is open");
    std::string sql = c.text(0);
    rt::Statement st = db.prepare(sql);
    if (!st) c.fail("sql: " + db.sql_err_text());
    // The column count of the prepared statement picks the branch: a query that finds nothing
    // still has columns, so it prints no lines at all, whereas an update that matches nothing
    // prints "sql: 0 rows".
    if (st.column_count() > 0) {
        for (;;) {
            const int rc = st.step();
            if (rc == rt::sql_no_row) break;
            // An error in the middle of the result fails the command, but the rows printed up to
            // then stay in the transcript.
            if (rc != rt::sql_ok) c.fail("sql: " + db.sql_err_text());
            std::string row = "row: ";
            for (int i = 0; i < st.column_count(); ++i) {
                if (i > 0) row += " | ";
                // A row holding 7, null and an empty text prints as "row: 7 | <null> | ".
                row += shown(st.column_value(i));
            }
            c.print(row);
        }
    } else {
        if (st.run() != rt::sql_ok) c.fail("sql: " + db.sql_err_text());
        c.print("sql: " + std::to_string(db.sql_nrows()) + " rows");
    }
}

// ---- call: the host's functions by name ------------------------------------------------------

struct HostFunction {
    // Counts the arguments without the function's name; run_call checks it before run, so the
    // wrappers may read their words by fixed index.
    int arity;
    // Arguments start at word 1 of the call (word 0 is the function's name).
    std::function<std::string(const Call&)> run;
};

// Keeps null and empty apart for host functions that take an optional text: a null word becomes
// nullopt, an empty word a value of length zero.
host::OptText opt(const Call& c, std::size_t i) {
    const auto& w = c.word(i);
    return w.is_null ? std::nullopt : host::OptText(w.text);
}

int int_arg(const Call& c, std::size_t i) {
    const std::int64_t v = c.integer(i, "the width");
    // Tested before the cast, which would otherwise cut a large number down to a wrong width:
    // 4294967297 would arrive as 1.
    if (v < INT32_MIN || v > INT32_MAX) c.fail("the width " + c.text(i) + " is out of range");
    return static_cast<int>(v);
}

const std::map<std::string, HostFunction, std::less<>>& host_functions() {
    static const std::map<std::string, HostFunction, std::less<>> functions = {
        {"f_isfphm", {1, [](const Call& c) { return shown(host::f_isfphm(opt(c, 1))); }}},
        {"f_isnsrsbh", {1, [](const Call& c) { return shown(host::f_isnsrsbh(opt(c, 1))); }}},
        {"f_iszzjgdm", {1, [](const Call& c) { return shown(host::f_iszzjgdm(opt(c, 1))); }}},
        {"f_isswjgdm", {1, [](const Call& c) { return shown(host::f_isswjgdm(opt(c, 1))); }}},
        {"f_get_nsrsbh", {2, [](const Call& c) { return host::f_get_nsrsbh(c.text(1), int_arg(c, 2)); }}},
        {"f_get_swjgdm", {2, [](const Call& c) { return host::f_get_swjgdm(c.text(1), int_arg(c, 2)); }}},
        {"f_get_string", {2, [](const Call& c) { return host::f_get_string(c.text(1), int_arg(c, 2)); }}},
        {"f_fill_space", {2, [](const Call& c) { return host::f_fill_space(c.text(1), int_arg(c, 2)); }}},
        {"f_numtocap",
         {1,
          [](const Call& c) {
              const auto amount = rt::Decimal::parse(c.text(1, "the amount"));
              // A text that does not parse ends the command here, so the dereference below has a
              // value.
              if (!amount) c.fail("the amount must be a decimal number, not \"" + c.text(1) + "\"");
              return host::f_numtocap(*amount);
          }}},
        {"f_itoz",
         {1,
          [](const Call& c) {
              const std::string& t = c.text(1, "the value");
              std::uint64_t v = 0;
              const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
              // The whole text must be digits that fit 64 bits. "12a" stops before the end, "-1"
              // and " 5" give an error code at once, and a number above 18446744073709551615
              // reports out of range.
              if (t.empty() || ec != std::errc() || end != t.data() + t.size())
                  c.fail("the value must be an unsigned whole number, not \"" + t + "\"");
              return host::f_itoz(v);
          }}},
        {"f_write_log",
         {6,
          [](const Call& c) {
              return shown(host::f_write_log(opt(c, 1), opt(c, 2), opt(c, 3), opt(c, 4), opt(c, 5), opt(c, 6)));
          }}},
        {"f_writefilestring",
         {2,
          [](const Call& c) {
              std::string error;
              const bool ok = host::f_writefilestring(c.text(1, "the file name"), c.text(2, "the text"), &error);
              // Failure leaves through c.fail with its reason, so a result line for this function
              // can only read "true".
              if (!ok) c.fail("f_writefilestring: " + error);
              return shown(ok);
          }}},
        {"crccheck",
         {1,
          [](const Call& c) {
              std::string error;
              const auto crc = host::call_crccheck(c.text(1, "the file name"), &error);
              if (!crc) c.fail("crccheck: " + error);
              return std::to_string(*crc);
          }}},
    };
    return functions;
}

// Looks the function up by word 0, checks the argument count, runs the wrapper and prints the call
// with its result on one line. If the wrapper fails, that line is not printed.
void run_call(Call& c) {
    const std::string& name = c.text(0, "the function");
    const auto found = host_functions().find(name);
    if (found == host_functions().end()) c.fail("unknown host function \"" + name + "\"");
    // Word 0 is the name, so "call f_itoz 5" has size 2 and one argument given.
    const int given = static_cast<int>(c.size()) - 1;
    if (given != found->second.arity)
        c.fail(name + " takes " + std::to_string(found->second.arity) + " argument" +
               (found->second.arity == 1 ? "" : "s") + ", not " + std::to_string(given));
    std::string args;
    // Built from the words as given, before any conversion: f_fill_space with ab and 5 is shown as
    // "f_fill_space(ab, 5)".
    for (std::size_t i = 1; i < c.size(); ++i) {
        if (i > 1) args += ", ";
        args += c.word(i).is_null ? "<null>" : c.word(i).text;
    }
    const std::string result = found->second.run(c);
    c.print("call " + name + "(" + args + ") = " + result);
}

}  // namespace

void add_host_commands(rt::script::Interpreter& script) {
    // The two numbers are the least and the greatest count of words after the command. run_sql
    // takes the entire statement from word 0, hence 1 and 1.
    script.add("sql", {"sql STATEMENT...", 1, 1, true, run_sql, {}});

    script.add("set", {"set GLOBAL VALUE", 2, 2, false,
                       [](Call& c) {
                           std::string error;
                           // set_global takes plain text for every global, so a null word is
                           // passed as the marker text host::null_text.
                           const std::string value = c.word(1).is_null ? std::string(host::null_text) : c.word(1).text;
                           if (!host::set_global(c.text(0, "the global"), value, &error)) c.fail(error);
                       },
                       {}});

    script.add("get", {"get GLOBAL", 1, 1, false,
                       [](Call& c) {
                           const std::string& name = c.text(0, "the global");
                           const auto value = host::get_global(name);
                           if (!value) c.fail("unknown global \"" + name + "\"");
                           // A secret global is masked, but a null one is shown as null, so a
                           // script can still check whether it has been set. An unknown name has
                           // already failed above.
                           const bool secret = host::secret_global(name) && *value != host::null_text;
                           c.print("global " + name + " = " + (secret ? std::string("***") : *value));
                       },
                       {}});

    // Refusals (a user exists, a blank id, an empty password) are the dialog's answers, not
    // faults of the script: they are printed and the script goes on.
    script.add("firstuser", {"firstuser ID NAME PASSWORD", 3, 3, false,
                             [](Call& c) {
                                 std::string error;
                                 const std::string& id = c.text(0, "the id");
                                 const std::string& name = c.text(1, "the name");
                                 const std::string& password = c.text(2, "the password");
                                 // The error text belongs to the refusal and is printed with it;
                                 // c.fail is not used here.
                                 if (host::create_first_user(id, name, password, &error))
                                     c.print("firstuser ok");
                                 else
                                     c.print("firstuser refused: " + error);
                             },
                             [](const Call&) { return std::vector<std::size_t>{2}; }});

    // As with firstuser, a failed login is a printed result, so a script can try a wrong password
    // on purpose. The list at the end holds the password's position, counted from 0 like
    // c.text(1).
    script.add("login", {"login ID PASSWORD", 2, 2, false,
                         [](Call& c) {
                             std::string error;
                             const bool ok = host::login(c.text(0, "the id"), c.text(1, "the password"), &error);
                             c.print(ok ? "login ok" : "login failed");
                         },
                         [](const Call&) { return std::vector<std::size_t>{1}; }});

    // Only the function's name is required here, with no fixed upper count, because the number of
    // arguments depends on the function and is checked in run_call.
    script.add("call", {"call FUNCTION ARG...", 1, -1, false, run_call, {}});
}

}  // namespace app
