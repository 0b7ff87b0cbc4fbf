#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "runtime/script/interpreter.h"

using rt::script::Call;
using rt::script::Interpreter;
using rt::script::Transcript;

namespace {

using Lines = std::vector<std::string>;

// An interpreter with a few commands that stand for the real ones: `say WORD...` prints its words,
// `login ID PASSWORD` hides its password, `sql REST` takes the rest of its line, `count N` wants a
// number, `modal` opens a stand-in modal window that takes the following lines until `done`
// closes it and then prints "after modal".
struct ScriptRun {
    Transcript transcript;
    Interpreter script{transcript};
    Lines lines;
    std::string errors;
    int open_modals = 0;
    int status = -1;

    explicit ScriptRun(const std::string& text) {
        transcript.on_line = [this](const std::string& l) { lines.push_back(l); };
        script.on_error = [this](int line, const std::string& reason) {
            errors += std::to_string(line) + ": " + reason;
        };
        script.add("say", {"say WORD...", 1, -1, false,
                           [](Call& c) {
                               std::string s = "said";
                               for (const auto& w : c.words()) s += w.is_null ? " <null>" : " [" + w.text + "]";
                               c.print(s);
                           },
                           {}});
        script.add("login", {"login ID PASSWORD", 2, 2, false, [](Call& c) { c.print("login " + c.text(0)); },
                             [](const Call&) { return std::vector<std::size_t>{1}; }});
        script.add("sql", {"sql STATEMENT...", 1, 1, true, [](Call& c) { c.print("ran {" + c.text(0) + "}"); }, {}});
        script.add("count", {"count N", 1, 1, false,
                             [](Call& c) { c.print("n=" + std::to_string(c.integer(0, "N"))); }, {}});
        script.add("modal", {"modal", 0, 0, false,
                             [this](Call& c) {
                                 const int mine = ++open_modals;
                                 c.script().run_while([this, mine] { return open_modals >= mine; });
                                 c.print("after modal");
                             },
                             {}});
        script.add("done", {"done", 0, 0, false, [this](Call&) { --open_modals; }, {}});
        // `fault [modal]`: a fault found outside the command's own code (as a queued answer that
        // fits no button), then, with `modal`, a modal window opened by the same command.
        script.add("fault", {"fault [modal]", 0, 1, false,
                             [this](Call& c) {
                                 c.script().defer_error("answer Yes is not a button of OK");
                                 c.print("after the fault");
                                 if (c.size() == 1) {
                                     const int mine = ++open_modals;
                                     c.script().run_while([this, mine] { return open_modals >= mine; });
                                     c.print("after modal");
                                 }
                             },
                             {}});
        script.load(text);
        status = script.run();
    }
};

}  // namespace

TEST(Interpreter, EchoesEachCommandThenItsEvents) {
    ScriptRun r("# heading\n\nsay a \"b c\" <null>\r\nlogin admin \"s3 cret\"\n  sql select 'a \"b' from t  \n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.lines, (Lines{"> say a \"b c\" <null>", "said [a] [b c] <null>", "> login admin ***",
                              "login admin", ">   sql select 'a \"b' from t  ", "ran {select 'a \"b' from t}"}));
    EXPECT_EQ(r.errors, "");

    ScriptRun bom("\xEF\xBB\xBFsay a\n");
    EXPECT_EQ(bom.lines, (Lines{"> say a", "said [a]"}));
}

TEST(Interpreter, ErrorStopsTheScriptWithItsLineNumber) {
    struct Case {
        const char* script;
        Lines transcript;
        const char* error;
    } cases[] = {
        {"say a\n\nfrobnicate x\nsay b\n",
         {"> say a", "said [a]", "> frobnicate x", "error 3: unknown command \"frobnicate\""},
         "3: unknown command \"frobnicate\""},
        {"login admin\nsay b\n", {"> login admin", "error 1: usage: login ID PASSWORD"}, "1: usage: login ID PASSWORD"},
        {"say \"open\nsay b\n", {"> say \"open", "error 1: a quoted word is not closed"}, "1: a quoted word is not closed"},
        {"count 1x\n", {"> count 1x", "error 1: N must be a whole number, not \"1x\""},
         "1: N must be a whole number, not \"1x\""},
        {"\"say\" a\n", {"> \"say\" a", "error 1: unknown command \"say\""}, "1: unknown command \"say\""},
        {"login <null> pw\n", {"> login <null> ***", "error 1: argument cannot be <null>"},
         "1: argument cannot be <null>"},
        {"say \"a\tb\"\n", {"> say \"a\\tb\"", "said [a\\tb]"}, ""},
        {"login admin \"s3cret\n", {"> login ***", "error 1: a quoted word is not closed"},
         "1: a quoted word is not closed"},
    };
    for (const auto& c : cases) {
        ScriptRun r(c.script);
        EXPECT_EQ(r.status, *c.error ? 2 : 0) << c.script;
        EXPECT_EQ(r.lines, c.transcript) << c.script;
        EXPECT_EQ(r.errors, c.error) << c.script;
    }
}

TEST(Interpreter, ModalWindowTakesTheFollowingLinesThenTheHandlerGoesOn) {
    ScriptRun r("modal\nsay inside\nmodal\nsay deeper\ndone\ndone\nsay outside\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.lines, (Lines{"> modal", "> say inside", "said [inside]", "> modal", "> say deeper",
                              "said [deeper]", "> done", "after modal", "> done", "after modal", "> say outside",
                              "said [outside]"}));
}

TEST(Interpreter, ScriptEndingOrFailingInsideAModalWindowLeavesItOpen) {
    // The end: the handler that opened the window does not go on, the status is 0.
    ScriptRun ended("modal\nsay inside\n");
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.lines, (Lines{"> modal", "> say inside", "said [inside]"}));
    EXPECT_EQ(ended.open_modals, 1);

    // An error inside: reported once with its line; nothing runs after it.
    ScriptRun failed("modal\nmodal\nbogus\ndone\ndone\nsay never\n");
    EXPECT_EQ(failed.status, 2);
    EXPECT_EQ(failed.lines, (Lines{"> modal", "> modal", "> bogus", "error 3: unknown command \"bogus\""}));
    EXPECT_EQ(failed.errors, "3: unknown command \"bogus\"");
}

// A deferred fault stops the script at the line of the command that met it: the command ends,
// and no later line runs, not even a line of a modal window the command opens afterwards.
TEST(Interpreter, DeferredFaultStopsBeforeAnyLaterLine) {
    struct Case {
        const char* script;
        Lines transcript;
    } cases[] = {
        {"say a\nfault\nsay b\n", {"> say a", "said [a]", "> fault", "after the fault",
                                    "error 2: answer Yes is not a button of OK"}},
        {"fault modal\nsay inside\ndone\nsay b\n",
         {"> fault modal", "after the fault", "error 1: answer Yes is not a button of OK"}},
        {"fault modal\n", {"> fault modal", "after the fault", "error 1: answer Yes is not a button of OK"}},
        {"modal\nsay inside\nfault\ndone\nsay b\n",
         {"> modal", "> say inside", "said [inside]", "> fault", "after the fault",
          "error 3: answer Yes is not a button of OK"}},
    };
    for (const auto& c : cases) {
        ScriptRun r(c.script);
        EXPECT_EQ(r.status, 2) << c.script;
        EXPECT_EQ(r.lines, c.transcript) << c.script;
        EXPECT_NE(r.errors.find("answer Yes is not a button of OK"), std::string::npos) << c.script;
    }
}
