// Tab-separated text export and import of a data window (see dw_io.h and README-io.md).
#include "runtime/dw/dw_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "runtime/dw/datawindow.h"
#include "runtime/text/gbk.h"
#include "runtime/text/strings.h"

namespace rt::dw {

namespace {

// ---- The field codec ----------------------------------------------------------------------------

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

// The value of one field for a column of that type; nullopt when the field is not valid.
std::optional<Value> parse_field(std::string_view f, const ColumnType& type) {
    if (f == null_marker) return Value();
    if (f == empty_marker) {
        if (type.kind != ColKind::Char) return std::nullopt;
        return Value(std::string());
    }
    switch (type.kind) {
    case ColKind::Char: {
        std::string text;
        text.reserve(f.size());
        for (std::size_t i = 0; i < f.size(); ++i) {
            char c = f[i];
            if (c == '\r' || c == '\n' || c == '\t') return std::nullopt;
            if (c != '\\') {
                text += c;
                continue;
            }
            if (++i == f.size()) return std::nullopt;
            switch (f[i]) {
            case '\\': text += '\\'; break;
            case 't': text += '\t'; break;
            case 'r': text += '\r'; break;
            case 'n': text += '\n'; break;
            case '0': text += '\0'; break;
            default: return std::nullopt;  // \N and \e stand only for a whole field
            }
        }
        return Value(std::move(text));
    }
    case ColKind::Decimal: {
        if (f.empty()) return Value();
        auto d = Decimal::parse(f);
        if (!d) return std::nullopt;
        // More places than the column holds are refused unless they are zeros: a value must
        // not change on its way in.
        if (d->scale() > type.scale && d->rescaled(type.scale) != *d) return std::nullopt;
        // Fewer places are filled up to the column's scale: the mantissa must still fit.
        std::int64_t limit = std::numeric_limits<std::int64_t>::max();
        for (int s = d->scale(); s < type.scale; ++s) limit /= 10;
        if (d->mantissa() > limit || d->mantissa() < -limit) return std::nullopt;
        return Value(*d);
    }
    case ColKind::DateTime: {
        if (f.empty()) return Value();
        auto t = DateTime::parse(f);
        if (!t) return std::nullopt;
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
            return std::nullopt;
        }
        double d = 0;
        auto r = std::from_chars(b, e, d);
        if (r.ec == std::errc() && r.ptr == e) return Value(d);
        return std::nullopt;
    }
    }
    return std::nullopt;
}

// ---- Files --------------------------------------------------------------------------------------

std::string native_path(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// Replaces `path` by `bytes`: a temporary file beside it, flushed, renamed over it.
bool write_file_atomically(const std::string& path, std::string_view bytes) {
    std::string dir = ".";
    if (auto slash = path.rfind('/'); slash != std::string::npos) dir = slash == 0 ? "/" : path.substr(0, slash);
    // A new name beside the file, created exclusively, with the permissions a new file gets.
    static std::atomic<unsigned> counter{0};
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);  // the rename itself reaches the disk
        ::close(dfd);
    }
    return true;
}

// Reads a whole file; 0, or the import_result of the failure.
int read_file(const std::string& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return import_result::cannot_open;
    int result = 0;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            result = import_result::read_error;
            break;
        }
        if (n == 0) break;
        out.append(buf, std::size_t(n));
    }
    if (::close(fd) != 0 && result == 0) result = import_result::cannot_close;
    return result;
}

bool starts_with_bom(std::string_view bytes) {
    return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
           bytes.starts_with("\xFE\xFF");
}

int import_text(DataWindow& dw, const std::string& path, const ImportOptions& options) {
    const Definition* def = dw.definition();
    if (path.empty() || def == nullptr || def->columns.empty())
        return import_result::invalid_argument;

    std::string bytes;
    if (int r = read_file(native_path(path), bytes); r != 0) return r;
    if (bytes.empty()) return import_result::empty_file;
    if (starts_with_bom(bytes)) return import_result::unsupported;
    if (bytes.find('\0') != std::string::npos) return import_result::not_text;
    // TAB, CR and LF never occur inside a GBK character, but '\' can (as a second byte), so the
    // fields are unescaped only after decoding.
    std::optional<std::string> utf8 = from_gbk(bytes);
    if (!utf8) return utf8_valid(bytes) ? import_result::unsupported : import_result::not_text;
    bytes.clear();
    bytes.shrink_to_fit();

    // Data lines: LF or CR LF ends a line; empty lines are not rows.
    std::vector<std::string_view> lines;
    std::string_view text = *utf8;
    while (!text.empty()) {
        std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!line.empty()) lines.push_back(line);
    }
    if (lines.empty()) return import_result::no_rows;
    if (lines.size() > options.max_rows) return import_result::too_many_rows;

    const std::size_t ncols = def->columns.size();
    std::vector<std::vector<Value>> rows;
    rows.reserve(lines.size());
    for (std::string_view line : lines) {
        std::vector<Value> values;
        values.reserve(ncols);
        std::size_t start = 0;
        for (;;) {
            std::size_t tab = line.find('\t', start);
            std::string_view field = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
            if (values.size() == ncols) return import_result::invalid_input;  // too many fields
            auto v = parse_field(field, def->columns[values.size()].type);
            if (!v) return import_result::invalid_input;
            values.push_back(std::move(*v));
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        if (values.size() != ncols) return import_result::invalid_input;
        rows.push_back(std::move(values));
        if (options.progress && rows.size() % 1000 == 0 && rows.size() < lines.size() &&
            !options.progress(rows.size(), lines.size()))
            return import_result::cancelled;
    }
    if (options.progress && !options.progress(rows.size(), rows.size()))
        return import_result::cancelled;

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

int SaveAs(const DataWindow& dw, const std::string& path) {
    const Definition* def = dw.definition();
    if (def == nullptr || path.empty()) return -1;
    const int ncols = int(def->columns.size());
    const bool only_column = ncols == 1;
    try {
        std::string out;
        for (long r = 1; r <= dw.RowCount(); ++r) {
            for (int c = 1; c <= ncols; ++c) {
                if (c > 1) out += '\t';
                append_field(out, dw.value_at(r, c), only_column);
            }
            out += "\r\n";
        }
        std::optional<std::string> gbk = to_gbk(out);
        if (!gbk) return -1;
        return write_file_atomically(native_path(path), *gbk) ? 1 : -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int ImportFile(DataWindow& dw, const std::string& path, const ImportOptions& options) {
    try {
        return import_text(dw, path, options);
    } catch (...) {
        return import_result::other;
    }
}

}  // namespace rt::dw
