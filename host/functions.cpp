#include "host/functions.h"

#include <array>
#include <cmath>
#include <filesystem>

#include "host/globals.h"
#include "runtime/db/transaction.h"
#include "runtime/io/atomic_file.h"
#include "runtime/text/datetime.h"
#include "runtime/text/gbk.h"
#include "runtime/text/strings.h"
#include "schema/schema.h"

namespace host {

OptText opt_text(const rt::Value& v) {
    if (v.is_null()) return std::nullopt;
    return v.to_text();
}

// --- Code checks ---

bool f_isfphm(const OptText& text) { return text && rt::all_ascii_digits(*text); }

bool f_isnsrsbh(const OptText& text) { return text && rt::all_ascii_alnum(*text); }

bool f_iszzjgdm(const OptText& text) {
    if (!text) return false;
    const std::string& s = *text;
    // Bytes and characters coincide here: every accepted character is ASCII.
    if (s.size() == 9) return rt::all_ascii_alnum(s);
    if (s.size() == 10)
        return s[8] == '-' && rt::all_ascii_alnum(std::string_view(s).substr(0, 8)) &&
               rt::is_ascii_alnum(static_cast<unsigned char>(s[9]));
    return false;
}

bool f_isswjgdm(const OptText& text) { return text && rt::all_ascii_digits(*text); }

// --- Cleaning while typing ---

namespace {

template <class Accept>
std::string keep_upper(std::string_view text, long n, Accept accept) {
    std::string out;
    if (n <= 0) return out;
    for (char c : text) {
        if (static_cast<long>(out.size()) >= n) break;
        const unsigned char u = static_cast<unsigned char>(c);
        // Bytes of a multi-byte character are >= 0x80 and never accepted.
        if (!accept(u)) continue;
        out.push_back(u >= 'a' && u <= 'z' ? char(u - 'a' + 'A') : c);
    }
    return out;
}

}  // namespace

std::string f_get_nsrsbh(std::string_view text, long n) {
    return keep_upper(text, n, [](unsigned char c) { return rt::is_ascii_alnum(c); });
}

std::string f_get_swjgdm(std::string_view text, int n) {
    return keep_upper(text, n, [](unsigned char c) { return rt::is_ascii_digit(c); });
}

// --- Capital figures ---

namespace {

constexpr std::array<std::string_view, 10> digit_words = {"零", "壹", "贰", "叁", "肆",
                                                          "伍", "陆", "柒", "捌", "玖"};
constexpr std::array<std::string_view, 4> place_words = {"", "拾", "佰", "仟"};
constexpr std::array<std::string_view, 3> section_words = {"", "万", "亿"};

// A section of 0..9999: its digits with their places; a run of zeros between digits is one 零,
// zeros at the end are not read.
void word_section(int section, std::string& out) {
    bool pending_zero = false;
    bool started = false;
    for (int place = 3; place >= 0; --place) {
        int divisor = 1;
        for (int i = 0; i < place; ++i) divisor *= 10;
        const int digit = section / divisor % 10;
        if (digit == 0) {
            if (started) pending_zero = true;
            continue;
        }
        if (pending_zero) out += digit_words[0];
        pending_zero = false;
        started = true;
        out += digit_words[static_cast<std::size_t>(digit)];
        out += place_words[static_cast<std::size_t>(place)];
    }
}

// The whole yuan, 1 .. 10^12 - 1, in sections of four digits (units, 万, 亿). A zero between two
// read digits is read once as 零, also across sections: 100010000 -> 壹亿零壹万.
std::string word_yuan(std::int64_t yuan) {
    std::array<int, 3> sections = {static_cast<int>(yuan % 10000),
                                   static_cast<int>(yuan / 10000 % 10000),
                                   static_cast<int>(yuan / 100000000 % 10000)};
    std::string out;
    bool pending_zero = false;
    for (int i = 2; i >= 0; --i) {
        const int section = sections[static_cast<std::size_t>(i)];
        if (section == 0) {
            if (!out.empty()) pending_zero = true;
            continue;
        }
        if (!out.empty() && section < 1000) pending_zero = true;
        if (pending_zero) out += digit_words[0];
        pending_zero = false;
        word_section(section, out);
        out += section_words[static_cast<std::size_t>(i)];
    }
    return out;
}

std::string word_cents(std::int64_t cents) {
    const bool negative = cents < 0;
    if (negative) cents = -cents;
    if (cents >= 100'000'000'000'000) return {};  // 10^12 yuan and more
    const std::int64_t yuan = cents / 100;
    const int jiao = static_cast<int>(cents / 10 % 10);
    const int fen = static_cast<int>(cents % 10);

    std::string out = negative ? "负" : "";
    if (yuan == 0 && jiao == 0 && fen == 0) return "零圆整";
    if (yuan > 0) out += word_yuan(yuan) + "圆";
    if (jiao > 0) {
        out += digit_words[static_cast<std::size_t>(jiao)];
        out += "角";
    } else if (yuan > 0 && fen > 0) {
        out += digit_words[0];  // 1001.01: 壹仟零壹圆零壹分
    }
    if (fen > 0) {
        out += digit_words[static_cast<std::size_t>(fen)];
        out += "分";
    } else {
        out += "整";
    }
    return out;
}

}  // namespace

std::string f_numtocap(double amount) {
    if (!std::isfinite(amount) || std::fabs(amount) >= 1e12) return {};
    return word_cents(rt::Decimal::from_double(amount, 2).mantissa());
}

std::string f_numtocap(const rt::Decimal& amount) {
    // Checked before rescaling, so that bringing a large amount to two places cannot overflow.
    if (amount.abs() >= rt::Decimal(1'000'000'000'000, 0)) return {};
    return word_cents(amount.rescaled(2).mantissa());
}

// --- Text layout ---

std::string f_get_string(std::string_view text, int n) {
    const std::size_t limit = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (rt::gbk_width(text) <= limit) return std::string(text);
    std::string first = rt::left_bytes(text, limit);
    std::string out = first;
    out += '\n';
    out.append(text.substr(first.size()));
    return out;
}

std::string f_fill_space(std::string_view text, int n) {
    return rt::pad_right(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string f_itoz(std::uint64_t value) { return std::to_string(value); }

// --- Operation log ---

namespace {

// The INSERT into the log table, made from the schema's catalogue: the row id is left to the
// database, the time column gets the time, the six text columns the six texts in their order.
const std::string& log_insert_sql() {
    static const std::string sql = [] {
        const schema::Table* table = schema::find_table(schema::log_table);
        if (!table) return std::string();
        std::string columns, marks;
        int times = 0, texts = 0;
        for (const schema::Column& c : table->columns) {
            if (c.type == schema::Type::Integer) continue;
            // Plain marks in column order (both engines take them): the time comes first.
            if (c.type == schema::Type::DateTime) {
                if (texts) return std::string();
                ++times;
            } else if (c.type == schema::Type::Char || c.type == schema::Type::Text) ++texts;
            else return std::string();
            if (!columns.empty()) {
                columns += ", ";
                marks += ", ";
            }
            columns += c.name;
            marks += "?";
        }
        if (times != 1 || texts != 6) return std::string();
        return "INSERT INTO " + std::string(table->name) + " (" + columns + ") VALUES (" + marks + ")";
    }();
    return sql;
}

rt::Value nullable(const OptText& text) { return text ? rt::Value(*text) : rt::Value(); }

}  // namespace

bool f_write_log(const OptText& user_id, const OptText& user_type, const OptText& code,
                 const OptText& operation, const OptText& table, const OptText& text) {
    const std::string& sql = log_insert_sql();
    rt::Transaction& db = sqlca();
    if (sql.empty() || !db.connected()) return false;
    // With auto-commit off the record is committed on its own when no transaction of the window
    // is open (the windows log after their COMMIT or ROLLBACK); inside an open transaction it
    // goes with that transaction.
    const bool own_commit = !db.autocommit() && !db.in_transaction();
    const rt::Value binds[] = {rt::Value(rt::DateTime::now()), nullable(user_id), nullable(user_type),
                               nullable(code), nullable(operation), nullable(table), nullable(text)};
    if (db.execute(sql, binds) != rt::sql_ok) {
        if (own_commit) db.rollback();
        return false;
    }
    return !own_commit || db.commit() == rt::sql_ok;
}

// --- Whole-file writes ---

bool f_writefile(const std::string& file_name, std::string_view bytes, std::string* error) {
    if (file_name.empty()) {
        if (error) *error = "没有文件名";
        return false;
    }
    rt::io::WriteError e;
    if (rt::io::write_file(file_name, bytes, &e)) return true;
    if (!error) return false;
    const std::string folder = std::filesystem::path(file_name).has_parent_path()
                                   ? std::filesystem::path(file_name).parent_path().string()
                                   : std::string(".");
    using Step = rt::io::WriteError::Step;
    switch (e.step) {
    case Step::is_folder: *error = file_name + " 是一个文件夹"; return false;
    case Step::not_a_file: *error = file_name + " 不是普通文件"; return false;
    case Step::create: *error = "不能在 " + folder + " 中建立临时文件"; break;
    case Step::write: *error = "不能写入 " + file_name; break;
    case Step::sync: *error = "不能把 " + file_name + " 写到磁盘上"; break;
    case Step::rename: *error = "不能替换 " + file_name; break;
    case Step::none: *error = "不能写入 " + file_name; break;
    }
    *error += "：" + e.reason();
    return false;
}

bool f_writefilestring(const std::string& file_name, std::string_view text, std::string* error) {
    std::string why;
    std::optional<std::string> gbk = rt::to_gbk(text, &why);
    if (!gbk) {
        if (error) *error = "不能以GBK编码写入 " + file_name + "：" + why;
        return false;
    }
    return f_writefile(file_name, *gbk, error);
}

// --- Printer dialog ---

namespace {

PrinterSetupHandler& printer_setup_handler() {
    static PrinterSetupHandler handler;
    return handler;
}

}  // namespace

void set_printer_setup_handler(PrinterSetupHandler handler) {
    printer_setup_handler() = std::move(handler);
}

int f_printer_setup(rt::DataWindow& dw, bool flag) {
    const PrinterSetupHandler& handler = printer_setup_handler();
    return handler ? handler(dw, flag) : 1;
}

}  // namespace host
