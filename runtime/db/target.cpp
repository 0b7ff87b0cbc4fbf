// Telling a server connection from a file path, and the form of a target that may be shown.
#include "runtime/db/target.h"

#include <libpq-fe.h>

#include <set>
#include <vector>

namespace rt {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// libpq's connection keywords, as its own defaults list names them.
const std::set<std::string, std::less<>>& conninfo_keywords() {
    static const std::set<std::string, std::less<>> words = [] {
        std::set<std::string, std::less<>> w;
        if (PQconninfoOption* opts = PQconndefaults()) {
            for (PQconninfoOption* o = opts; o->keyword; ++o) w.insert(o->keyword);
            PQconninfoFree(opts);
        }
        return w;
    }();
    return words;
}

bool has_uri_prefix(std::string_view t) {
    return t.starts_with("postgresql://") || t.starts_with("postgres://");
}

// One keyword = value pair of a key=value string, as libpq reads it: the value is a word, or
// a single-quoted text; a backslash takes the next character literally.
struct Pair {
    std::string_view keyword;
    std::size_t begin = 0, end = 0;  // the pair's span in the text
};

// The pairs in the text; false where it is not well formed (a missing '=', an open quote).
bool split_pairs(std::string_view t, std::vector<Pair>& pairs) {
    std::size_t i = 0;
    for (;;) {
        while (i < t.size() && blank(t[i])) ++i;
        if (i == t.size()) return true;
        Pair p;
        p.begin = i;
        while (i < t.size() && !blank(t[i]) && t[i] != '=') ++i;
        p.keyword = t.substr(p.begin, i - p.begin);
        while (i < t.size() && blank(t[i])) ++i;
        if (i == t.size() || t[i] != '=') return false;
        ++i;
        while (i < t.size() && blank(t[i])) ++i;
        bool ok = true;
        if (i < t.size() && t[i] == '\'') {
            ++i;
            ok = false;
            while (i < t.size()) {
                if (t[i] == '\\' && i + 1 < t.size()) {
                    i += 2;
                } else if (t[i] == '\'') {
                    ++i;
                    ok = true;
                    break;
                } else {
                    ++i;
                }
            }
        } else {
            while (i < t.size() && !blank(t[i])) i += (t[i] == '\\' && i + 1 < t.size()) ? 2 : 1;
        }
        p.end = i;
        pairs.push_back(p);
        if (!ok) return false;
    }
}

// The text starts with a libpq keyword directly followed by '='.
bool keyword_first(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && blank(t[i])) ++i;
    std::size_t start = i;
    while (i < t.size() && !blank(t[i]) && t[i] != '=') ++i;
    std::string_view word = t.substr(start, i - start);
    while (i < t.size() && blank(t[i])) ++i;
    if (i == t.size() || t[i] != '=' || word.empty()) return false;
    return conninfo_keywords().count(word) > 0;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
            out += char(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string redacted_uri(std::string_view t) {
    const std::size_t scheme_end = t.find("://") + 3;
    std::string out(t.substr(0, scheme_end));
    std::string_view rest = t.substr(scheme_end);
    // As libpq: user information is what comes before an '@' that precedes any '/'.
    const std::size_t at = rest.find_first_of("@/");
    if (at != std::string_view::npos && rest[at] == '@') {
        std::string_view info = rest.substr(0, at);
        out += info.substr(0, info.find(':'));
        out += '@';
        rest.remove_prefix(at + 1);
    }
    const std::size_t q = rest.find('?');
    out += rest.substr(0, q);
    if (q == std::string_view::npos) return out;
    std::string_view query = rest.substr(q + 1);
    std::string kept;
    while (true) {
        const std::size_t amp = query.find('&');
        std::string_view param = query.substr(0, amp);
        if (percent_decoded(param.substr(0, param.find('='))) != "password" && !param.empty()) {
            if (!kept.empty()) kept += '&';
            kept += param;
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    if (!kept.empty()) out += "?" + kept;
    return out;
}

std::string redacted_pairs(std::string_view t) {
    std::vector<Pair> pairs;
    const bool whole = split_pairs(t, pairs);
    std::string out;
    std::size_t shown_to = 0;
    for (const Pair& p : pairs) {
        shown_to = p.end;
        if (p.keyword == "password") continue;
        if (!out.empty()) out += ' ';
        out += t.substr(p.begin, p.end - p.begin);
    }
    // A malformed rest after the last pair is not shown: it may hold a password.
    if (!whole && shown_to < t.size()) out += out.empty() ? "..." : " ...";
    return out;
}

}  // namespace

bool is_server_target(std::string_view target) {
    if (has_uri_prefix(target)) return true;
    // A text that starts like a connection string is one: a mistake in its rest is reported by
    // connect() instead of making a new database file under that name.
    return keyword_first(target);
}

bool parse_server_target(std::string_view target, std::string* error) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(std::string(target).c_str(), &err);
    if (opts) PQconninfoFree(opts);
    if (!opts && error) {
        // libpq's reasons quote the piece they stumbled on, which may be a password: only an
        // unknown keyword (what stands before an '=') is named.
        const std::string why = err ? err : "";
        if (why.starts_with("invalid connection option \"")) {
            *error = why;
            while (!error->empty() && blank(error->back())) error->pop_back();
        } else if (has_uri_prefix(target)) {
            *error = "the connection URI cannot be read (postgresql://user@host:port/database?keyword=value)";
        } else {
            *error = "the connection string cannot be read (keyword=value pairs separated by blanks, a value "
                     "with blanks in single quotes)";
        }
    }
    if (err) PQfreemem(err);
    return opts != nullptr;
}

std::string redacted_target(std::string_view target) {
    if (has_uri_prefix(target)) return redacted_uri(target);
    if (keyword_first(target)) return redacted_pairs(target);
    return std::string(target);
}

}  // namespace rt
