// Tab-separated text export and import of a data window (see dw_io.h and README-io.md).
#include "runtime/dw/dw_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "runtime/dw/datawindow.h"
#include "runtime/io/atomic_file.h"
#include "runtime/text/gbk.h"
#include "runtime/text/strings.h"

namespace rt::dw {

namespace {

// ---- The field codec ----------------------------------------------------------------------------

// The digits a decimal column holds in all: the columns are DECIMAL(15,s), which the database
// keeps exactly (runtime/db).
constexpr int decimal_digits = 15;

constexpr std::string_view null_marker = "\\N";
constexpr std::string_view empty_marker = "\\e";

void append_escaped_text(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\0': out += "\\0"; break;
        default: out += c;
        }
    }
}

// A double in its shortest form that reads back to the same double, always with a point or an
// exponent so that it does not read back as an integer.
std::string double_text(double d) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, res.ptr);
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";  // 'n': inf, nan
    return s;
}

void append_field(std::string& out, const Value& v, bool only_column) {
    if (v.is_null()) {
        out += null_marker;
        return;
    }
    switch (v.type()) {
    case Value::Type::Text:
        if (v.text().empty() && only_column) out += empty_marker;  // the line would be empty
        append_escaped_text(out, v.text());
        return;
    case Value::Type::Integer: out += std::to_string(v.integer()); return;
    case Value::Type::Decimal: out += v.decimal().str(); return;
    case Value::Type::Double: out += double_text(v.real()); return;
    case Value::Type::DateTime: out += v.datetime().db_text(); return;
    case Value::Type::Null: return;
    }
}

// Row `r` of the primary buffer as one line of the file, without its CR LF, into `line`.
void encode_row(std::string& line, const DataWindow& dw, long r, int ncols) {
    line.clear();
    for (int c = 1; c <= ncols; ++c) {
        if (c > 1) line += '\t';
        append_field(line, dw.value_at(r, c), ncols == 1);
    }
}

// The value of one field for a column of that type; nullopt when the field is not valid, with
// the reason in `why`.
std::optional<Value> parse_field(std::string_view f, const ColumnType& type, std::string& why) {
    if (f == null_marker) return Value();
    if (f == empty_marker) {
        if (type.kind != ColKind::Char) {
            why = "\\e 只能用于文本列";
            return std::nullopt;
        }
        return Value(std::string());
    }
    switch (type.kind) {
    case ColKind::Char: {
        // Most fields hold no escape: they are taken whole.
        const bool plain = std::none_of(f.begin(), f.end(), [](char c) {
            return c == '\\' || c == '\t' || c == '\r' || c == '\n';
        });
        std::string text(plain ? f : std::string_view());
        if (!plain) text.reserve(f.size());
        for (std::size_t i = 0; !plain && i < f.size(); ++i) {
            char c = f[i];
            if (c == '\r' || c == '\n' || c == '\t') {
                why = "字段中有未转义的回车、换行或制表符";
                return std::nullopt;
            }
            if (c != '\\') {
                text += c;
                continue;
            }
            if (++i == f.size()) {
                why = "字段以单独的 \\ 结尾";
                return std::nullopt;
            }
            switch (f[i]) {
            case '\\': text += '\\'; break;
            case 't': text += '\t'; break;
            case 'r': text += '\r'; break;
            case 'n': text += '\n'; break;
            case '0': text += '\0'; break;
            default:  // \N and \e stand only for a whole field
                why = std::string("无效的转义 \\") + f[i];
                return std::nullopt;
            }
        }
        if (type.width > 0 && text.size() > std::size_t(type.width)) {
            // A GBK character never takes more bytes than its UTF-8 form, so only a text
            // longer in UTF-8 can be too wide.
            const std::optional<std::size_t> width = gbk_len(text);
            if (width && *width > std::size_t(type.width)) {
                why = "文本长 " + std::to_string(*width) + " 字节，超过本列的 " +
                      std::to_string(type.width) + " 字节";
                return std::nullopt;
            }
        }
        return Value(std::move(text));
    }
    case ColKind::Decimal: {
        if (f.empty()) return Value();
        auto d = Decimal::parse(f);
        if (!d) {
            why = "不是小数";
            return std::nullopt;
        }
        // More places than the column holds are refused unless they are zeros: a value must
        // not change on its way in.
        if (d->scale() > type.scale && d->rescaled(type.scale) != *d) {
            why = "小数位数超过 " + std::to_string(type.scale) + " 位";
            return std::nullopt;
        }
        // At most the column's digits before the point: a value the database would refuse or
        // round is refused here, with its line and field.
        const std::int64_t mantissa = d->mantissa();
        int digits = 0;
        for (std::uint64_t m = mantissa < 0 ? 0 - std::uint64_t(mantissa) : std::uint64_t(mantissa); m > 0; m /= 10)
            ++digits;
        const int integer_digits = std::max(0, digits - d->scale());
        if (integer_digits > decimal_digits - type.scale) {
            why = "整数部分有 " + std::to_string(integer_digits) + " 位，超过本列的 " +
                  std::to_string(decimal_digits - type.scale) + " 位";
            return std::nullopt;
        }
        // Fewer places are filled up to the column's scale: the mantissa must still fit.
        std::int64_t limit = std::numeric_limits<std::int64_t>::max();
        for (int s = d->scale(); s < type.scale; ++s) limit /= 10;
        if (d->mantissa() > limit || d->mantissa() < -limit) {
            why = "数值太大";
            return std::nullopt;
        }
        return Value(*d);
    }
    case ColKind::DateTime: {
        if (f.empty()) return Value();
        auto t = DateTime::parse(f);
        if (!t) {
            why = "不是日期时间";
            return std::nullopt;
        }
        return Value(*t);
    }
    case ColKind::Number: {
        if (f.empty()) return Value();
        const char* b = f.data();
        const char* e = f.data() + f.size();
        if (f.find_first_of(".eEnN") == std::string_view::npos) {
            long long i = 0;
            auto r = std::from_chars(b, e, i);
            if (r.ec == std::errc() && r.ptr == e) return Value(i);
        } else {
            double d = 0;
            auto r = std::from_chars(b, e, d);
            if (r.ec == std::errc() && r.ptr == e) return Value(d);
        }
        why = "不是数字";
        return std::nullopt;
    }
    }
    why = "未知的列类型";
    return std::nullopt;
}

// The most bytes a line of the file can take for these columns (escapes doubling every byte of
// a text); 0 when a text column has no width, so that no bound can be given.
std::size_t longest_line(const Definition& def) {
    std::size_t n = 2 + def.columns.size();  // the TABs and CR LF
    for (const Column& c : def.columns) {
        switch (c.type.kind) {
        case ColKind::Char:
            if (c.type.width <= 0) return 0;
            n += 2 * std::size_t(c.type.width);
            break;
        case ColKind::Decimal: n += 24; break;
        case ColKind::DateTime: n += 26; break;
        case ColKind::Number: n += 32; break;
        }
    }
    return n;
}

// ---- Files --------------------------------------------------------------------------------------

std::string errno_text(int err) { return io::system_error_text(err); }

// The reason of a failed write in the terms of the messages that show it.
std::string write_reason(const io::WriteError& e) {
    switch (e.step) {
    case io::WriteError::Step::is_folder: return "这是一个文件夹";
    case io::WriteError::Step::not_a_file: return "这不是普通文件（管道、设备或套接字）";
    default: return e.reason();
    }
}

bool starts_with_bom(std::string_view bytes) {
    return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
           bytes.starts_with("\xFE\xFF");
}

// Reads and checks a whole file line by line into rows of values; its steps give `done`, or the
// import_result of the failure (which may be 0).
class Importer {
public:
    static constexpr int done = 1;

    Importer(const Definition& def, const ImportOptions& options) : m_def(def), m_options(options) {}

    int run(const std::string& path, std::vector<std::vector<Value>>& rows) {
        // O_NONBLOCK: opening a pipe must not wait for a writer before it is refused.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return fail(import_result::cannot_open, errno_text(errno));
        int result = read_lines(fd, rows);
        if (::close(fd) != 0 && result == done) result = fail(import_result::cannot_close, errno_text(errno));
        return result;
    }

    // One line as SaveAs encodes it (UTF-8, without its CR LF), read back as a file line would
    // be: GBK both ways, its length, its fields and the row's checks. `done` when it passes.
    int read_back(std::string_view line_text, std::vector<std::vector<Value>>& rows) {
        std::string why;
        const std::optional<std::string> gbk = to_gbk(line_text, &why);
        if (!gbk) {
            // The field and the character at fault, for the message.
            int column = 1;
            for (std::size_t start = 0;; ++column) {
                const std::size_t tab = line_text.find('\t', start);
                const std::string_view field =
                    line_text.substr(start, tab == std::string_view::npos ? tab : tab - start);
                for (std::size_t i = 0; i < field.size();) {
                    std::size_t n = 1;
                    while (i + n < field.size() && (static_cast<unsigned char>(field[i + n]) & 0xC0) == 0x80) ++n;
                    if (!to_gbk(field.substr(i, n))) {
                        ++m_line;
                        return fail(import_result::not_text,
                                    "含有 GBK 不能表示的字符“" + std::string(field.substr(i, n)) + "”",
                                    column);
                    }
                    i += n;
                }
                if (tab == std::string_view::npos) break;
                start = tab + 1;
            }
            ++m_line;
            return fail(import_result::not_text, why);
        }
        // With its CR, as the read sees a line that a block ends within.
        const std::size_t longest = longest_line(m_def);
        if (longest > 0 && gbk->size() + 1 > longest) {
            ++m_line;
            return fail(import_result::invalid_input,
                        "这一行超过 " + std::to_string(longest) + " 字节，比本文件的一行所能有的还长");
        }
        // GBK proper maps one to one, so the text read back is `line_text` itself.
        const int r = line(line_text, rows);
        // Only the key of a row checked is looked at again (by later rows' key checks): the
        // rest is dropped, so that the check holds no second copy of the rows.
        if (r == done && !rows.empty()) {
            std::vector<Value>& last = rows.back();
            std::size_t keep = 0;
            for (int c : m_options.key) keep = std::max(keep, std::size_t(std::max(c, 0)));
            std::vector<Value> key(std::min(keep, last.size()));
            for (int c : m_options.key)
                if (c >= 1 && std::size_t(c) <= key.size()) key[std::size_t(c - 1)] = std::move(last[std::size_t(c - 1)]);
            last = std::move(key);
        }
        return r;
    }

private:
    int fail(int code, std::string reason, int column = 0) {
        if (m_options.problem)
            *m_options.problem = IoProblem{m_line, column, std::move(reason)};
        return code;
    }

    int read_lines(int fd, std::vector<std::vector<Value>>& rows) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return fail(import_result::read_error, errno_text(errno));
        if (S_ISDIR(st.st_mode)) return fail(import_result::read_error, "这是一个文件夹");
        if (!S_ISREG(st.st_mode))
            return fail(import_result::not_text, "这不是普通文件（管道、设备或套接字）");
        if (st.st_size == 0) return fail(import_result::empty_file, "");
        const std::size_t longest = longest_line(m_def);
        if (longest > 0 && m_options.max_rows <= std::numeric_limits<std::uint64_t>::max() / longest &&
            std::uint64_t(st.st_size) > longest * m_options.max_rows)
            return fail(import_result::too_many_rows,
                        "文件有 " + std::to_string(st.st_size) + " 字节，超过 " +
                            std::to_string(m_options.max_rows) + " 行所能有的长度");

        // Whole lines are handled a block at a time; `pending` holds what follows the last line
        // end read so far. Only the new bytes are searched for a line end, and a line that grows
        // past the longest the columns allow is refused as soon as it does, so that neither time
        // nor memory grows with a file that has no line ends.
        std::string pending;
        std::vector<char> buf(1 << 20);
        bool first = true;
        for (;;) {
            ssize_t n = ::read(fd, buf.data(), buf.size());
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return fail(import_result::read_error, errno_text(errno));
            }
            if (n == 0) break;
            if (first) {
                first = false;
                if (starts_with_bom(std::string_view(buf.data(), std::size_t(n))))
                    return fail(import_result::unsupported, "文件以字节顺序标记开头");
            }
            const std::size_t before = pending.size();
            pending.append(buf.data(), std::size_t(n));
            const std::size_t last = std::string_view(pending).substr(before).rfind('\n');
            if (last != std::string_view::npos) {
                const std::size_t end = before + last + 1;
                if (int r = block(std::string_view(pending).substr(0, end), rows); r != done) return r;
                pending.erase(0, end);
            }
            if (longest > 0 && pending.size() > longest) {
                ++m_line;
                return fail(import_result::invalid_input,
                            "这一行超过 " + std::to_string(longest) + " 字节，比本文件的一行所能有的还长");
            }
        }
        if (!pending.empty())
            if (int r = block(pending, rows); r != done) return r;
        if (rows.empty()) return fail(import_result::no_rows, "");
        if (m_options.progress && !m_options.progress(rows.size(), rows.size()))
            return fail(import_result::cancelled, "");
        return done;
    }

    // Whole lines of raw bytes. LF never occurs inside a GBK character, so a block of lines is
    // decoded at once; when that fails, line by line, to name the line at fault.
    int block(std::string_view raw, std::vector<std::vector<Value>>& rows) {
        const bool whole = raw.find('\0') == std::string_view::npos && decode(raw, m_block);
        const std::string_view text = whole ? std::string_view(m_block) : raw;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t eol = text.find('\n', start);
            const std::string_view one =
                text.substr(start, eol == std::string_view::npos ? eol : eol - start);
            start = eol == std::string_view::npos ? text.size() : eol + 1;
            if (int r = whole ? line(one, rows) : raw_line(one, rows); r != done) return r;
        }
        return done;
    }

    // One line of raw bytes without its LF; `done` when read (or empty).
    int raw_line(std::string_view bytes, std::vector<std::vector<Value>>& rows) {
        if (bytes.ends_with('\r')) bytes.remove_suffix(1);
        if (bytes.find('\0') != std::string_view::npos) {
            ++m_line;
            return fail(import_result::not_text, "含有 NUL 字节");
        }
        // TAB, CR and LF never occur inside a GBK character, but '\' can (as a second byte), so
        // the fields are unescaped only after decoding.
        if (!decode(bytes, m_text)) {
            ++m_line;
            const bool utf8 = utf8_valid(bytes);
            return fail(utf8 ? import_result::unsupported : import_result::not_text,
                        utf8 ? "这是 UTF-8 文本，不是 GBK" : "既不是 GBK 也不是 UTF-8");
        }
        return line(m_text, rows);
    }

    // One decoded line without its LF; `done` when read (or empty).
    int line(std::string_view text, std::vector<std::vector<Value>>& rows) {
        ++m_line;
        if (text.ends_with('\r')) text.remove_suffix(1);
        if (text.empty()) return done;
        if (rows.size() == m_options.max_rows)
            return fail(import_result::too_many_rows,
                        "超过 " + std::to_string(m_options.max_rows) + " 行");

        const std::size_t ncols = m_def.columns.size();
        std::vector<Value> values;
        values.reserve(ncols);
        std::size_t start = 0;
        std::string why;
        for (;;) {
            const std::size_t tab = text.find('\t', start);
            if (values.size() == ncols)
                return fail(import_result::invalid_input,
                            "字段太多（应为 " + std::to_string(ncols) + " 个）", int(ncols) + 1);
            std::string_view field = text.substr(start, tab == std::string_view::npos ? tab : tab - start);
            auto v = parse_field(field, m_def.columns[values.size()].type, why);
            if (!v) return fail(import_result::invalid_input, why, int(values.size()) + 1);
            values.push_back(std::move(*v));
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        if (values.size() != ncols)
            return fail(import_result::invalid_input,
                        "字段太少（应为 " + std::to_string(ncols) + " 个，只有 " +
                            std::to_string(values.size()) + " 个）",
                        int(values.size()) + 1);
        if (m_options.check_row) {
            int column = 0;
            if (std::string reason = m_options.check_row(values, column); !reason.empty())
                return fail(import_result::invalid_input, std::move(reason), column);
        }
        if (!m_options.key.empty()) {
            if (int r = key_once(values, rows); r != done) return r;
        }
        rows.push_back(std::move(values));
        if (m_options.progress && rows.size() % 1000 == 0 && !m_options.progress(rows.size(), 0))
            return fail(import_result::cancelled, "");
        return done;
    }

    // The key columns of a row as one text: each part prefixed by its kind and ended by NUL, so
    // that no two keys run together.
    bool key_text(const std::vector<Value>& values, std::string& out) const {
        out.clear();
        for (int c : m_options.key) {
            if (c < 1 || std::size_t(c) > values.size()) return false;
            const Value& v = values[std::size_t(c - 1)];
            if (v.is_null()) {
                out += '\x01';
            } else {
                out += '\x02';
                out += v.is_text() ? v.text() : v.to_text();
            }
            out += '\0';
        }
        return true;
    }

    // The key of a row must not stand on an earlier row of the file. The rows read so far are
    // found by the hash of their key in an open-addressed table and compared whole, so that a
    // key costs no allocation.
    int key_once(const std::vector<Value>& values, const std::vector<std::vector<Value>>& rows) {
        if (!key_text(values, m_key)) return fail(import_result::invalid_argument, "键列无效");
        const std::uint64_t hash = std::hash<std::string_view>()(m_key);
        if (2 * (m_row_hashes.size() + 1) > m_slots.size()) grow_slots();
        const std::size_t mask = m_slots.size() - 1;
        std::size_t i = std::size_t(hash) & mask;
        for (; m_slots[i] != 0; i = (i + 1) & mask) {
            const std::size_t row = m_slots[i] - 1;
            if (m_row_hashes[row] != hash) continue;
            key_text(rows[row], m_other_key);
            if (m_other_key != m_key) continue;
            std::string names;
            for (int c : m_options.key)
            {
                const std::string label = field_label(m_def, m_def.columns[std::size_t(c - 1)].name);
                names += (names.empty() ? "" : "、") +
                         (label.empty() ? "第 " + std::to_string(c) + " 列" : label);
            }
            return fail(import_result::invalid_input,
                        "与第 " + std::to_string(m_row_lines[row]) + " 行的" + names +
                            "相同，文件中一个键只能出现一次",
                        m_options.key.front());
        }
        m_slots[i] = rows.size() + 1;
        m_row_hashes.push_back(hash);
        m_row_lines.push_back(m_line);
        return done;
    }

    // Doubles the table (at least 1024 slots) and puts every row read so far back in.
    void grow_slots() {
        std::vector<std::size_t> slots(std::max<std::size_t>(1024, 2 * m_slots.size()), 0);
        const std::size_t mask = slots.size() - 1;
        for (std::size_t row = 0; row < m_row_hashes.size(); ++row) {
            std::size_t i = std::size_t(m_row_hashes[row]) & mask;
            while (slots[i] != 0) i = (i + 1) & mask;
            slots[i] = row + 1;
        }
        m_slots = std::move(slots);
    }

    // GBK bytes to UTF-8 into `out`; false when they are no GBK.
    static bool decode(std::string_view bytes, std::string& out) {
        bool ascii = true;
        for (char c : bytes)
            if (static_cast<unsigned char>(c) >= 0x80) {
                ascii = false;
                break;
            }
        if (ascii) {
            out.assign(bytes);
            return true;
        }
        std::optional<std::string> utf8 = rt::from_gbk(bytes);
        if (!utf8) return false;
        out = std::move(*utf8);
        return true;
    }

    const Definition& m_def;
    const ImportOptions& m_options;
    std::size_t m_line = 0;
    std::string m_block;  // the current block of lines in UTF-8
    std::string m_text;   // the current line in UTF-8, when decoded alone
    // ImportOptions::key: slots holding a row from 1 (0 = free), and each row's key hash and line.
    std::vector<std::size_t> m_slots;
    std::vector<std::uint64_t> m_row_hashes;
    std::vector<std::size_t> m_row_lines;
    std::string m_key, m_other_key;  // key texts being compared
};

int import_text(DataWindow& dw, const std::string& path, const ImportOptions& options) {
    const Definition* def = dw.definition();
    if (path.empty() || def == nullptr || def->columns.empty())
        return import_result::invalid_argument;

    std::vector<std::vector<Value>> rows;
    Importer importer(*def, options);
    if (int r = importer.run(path, rows); r != Importer::done) return r;

    const long first = dw.RowCount() + 1;
    for (auto& values : rows) {
        if (dw.append_row(std::move(values), ItemStatus::NewModified) < 0) {
            // All or nothing: drop what was added (new rows leave nothing behind).
            for (long r = dw.RowCount(); r >= first; --r) dw.DeleteRow(r);
            return import_result::other;
        }
    }
    return int(rows.size());
}

}  // namespace

int CheckReadBack(const DataWindow& dw, const ImportOptions& options) {
    const Definition* def = dw.definition();
    if (def == nullptr || def->columns.empty()) return import_result::invalid_argument;
    try {
        ImportOptions quiet = options;
        quiet.progress = nullptr;
        Importer importer(*def, quiet);
        std::vector<std::vector<Value>> rows;
        const int ncols = int(def->columns.size());
        std::string line;
        for (long r = 1; r <= dw.RowCount(); ++r) {
            encode_row(line, dw, r, ncols);
            if (int result = importer.read_back(line, rows); result != Importer::done) return result;
        }
        return 1;
    } catch (const std::bad_alloc&) {
        if (options.problem) *options.problem = IoProblem{0, 0, "内存不足"};
        return import_result::other;
    }
}

int SaveAs(const DataWindow& dw, const std::string& path, IoProblem* problem) {
    std::string why;
    auto failed = [&](std::size_t line = 0, int column = 0) {
        if (problem) *problem = IoProblem{line, column, why};
        return -1;
    };
    const Definition* def = dw.definition();
    if (def == nullptr || path.empty()) return failed();
    const int ncols = int(def->columns.size());
    try {
        io::AtomicFile file(path);
        auto write_failed = [&] {
            why = write_reason(file.error());
            return failed();
        };
        if (!file.open()) return write_failed();
        // Each row is encoded on its own and written out in blocks: the file never stands
        // whole in memory.
        std::string line;
        for (long r = 1; r <= dw.RowCount(); ++r) {
            encode_row(line, dw, r, ncols);
            line += "\r\n";
            std::optional<std::string> gbk = to_gbk(line, &why);
            if (!gbk) return failed(std::size_t(r));
            if (!file.write(*gbk)) return write_failed();
        }
        return file.commit() ? 1 : write_failed();
    } catch (const std::bad_alloc&) {
        why = "内存不足";
        return failed();
    }
}

int ImportFile(DataWindow& dw, const std::string& path, const ImportOptions& options) {
    try {
        return import_text(dw, path, options);
    } catch (...) {
        if (options.problem) *options.problem = IoProblem{0, 0, "内存不足或其他错误"};
        return import_result::other;
    }
}

}  // namespace rt::dw
