// In-memory sorting: criteria "col A, col2 D", keys computed once per column by its type, then
// a stable sort of row indices and one move of the rows into the new order. Texts sort in GBK
// byte order (common Chinese characters in pinyin order): each row's text becomes its GBK key
// once per sort, and the keys are compared as bytes.
#include <algorithm>
#include <cstdint>
#include <numeric>

#include "runtime/dw/dw_internal.h"
#include "runtime/text/gbk.h"
#include "runtime/text/strings.h"

namespace rt {

struct DataWindow::SortKey {
    enum class Kind { Text, Integer, Real } kind = Kind::Text;
    bool ascending = true;
    std::vector<std::uint8_t> null;
    std::vector<std::string_view> text;  // the GBK keys, views into `keys`
    std::string keys;                     // every row's GBK key, one after another
    std::vector<std::int64_t> integer;
    std::vector<double> real;

    // The text keys of n rows: text_of(i) gives row i's text, or nullptr for null.
    template <class TextOf>
    void set_texts(std::size_t n, TextOf text_of) {
        kind = Kind::Text;
        std::vector<std::size_t> ends(n);
        for (std::size_t i = 0; i < n; ++i) {
            if (const std::string* t = text_of(i)) gbk_sort_key(keys, *t);
            else null[i] = 1;
            ends[i] = keys.size();
        }
        text.resize(n);
        for (std::size_t i = 0, at = 0; i < n; at = ends[i++])
            text[i] = std::string_view(keys.data() + at, ends[i] - at);
    }

    // <0, 0, >0 for rows a and b, ascending; null sorts first.
    int compare(std::uint32_t a, std::uint32_t b) const {
        if (null[a] || null[b]) return int(null[b]) - int(null[a]);
        switch (kind) {
        case Kind::Text: return text[a].compare(text[b]);
        case Kind::Integer: return (integer[a] > integer[b]) - (integer[a] < integer[b]);
        case Kind::Real: return (real[a] > real[b]) - (real[a] < real[b]);
        }
        return 0;
    }
};

int DataWindow::SetSort(std::string_view criteria) {
    m_sort.clear();
    m_sort_valid = false;
    if (!m_def) return -1;
    std::vector<std::pair<std::string, bool>> parsed;
    std::size_t start = 0;
    while (start <= criteria.size()) {
        std::size_t comma = criteria.find(',', start);
        std::string_view item = criteria.substr(start, comma == std::string_view::npos
                                                           ? std::string_view::npos
                                                           : comma - start);
        // "name [A|D]", blanks or tabs between.
        std::vector<std::string> words;
        std::string word;
        for (char ch : item) {
            if (ch == ' ' || ch == '\t') {
                if (!word.empty()) words.push_back(std::move(word)), word.clear();
            } else {
                word += ch;
            }
        }
        if (!word.empty()) words.push_back(std::move(word));
        if (words.empty() || words.size() > 2) return -1;
        bool asc = true;
        if (words.size() == 2) {
            if (dw::same_name(words[1], "A")) asc = true;
            else if (dw::same_name(words[1], "D")) asc = false;
            else return -1;
        }
        if (m_def->column_index(words[0]) < 0 && !m_def->compute(words[0])) return -1;
        parsed.emplace_back(words[0], asc);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (parsed.empty()) return -1;
    m_sort = std::move(parsed);
    m_sort_valid = true;
    return 1;
}

namespace {

// One text key: its first 8 bytes as a number (the byte order is kept), the row, and null.
struct TextItem {
    std::uint64_t prefix;
    std::uint32_t row;
    std::uint32_t null;
};

std::uint64_t prefix_of(std::string_view t) {
    std::uint64_t p = 0;
    for (std::size_t i = 0; i < 8; ++i)
        p = (p << 8) | (i < t.size() ? static_cast<unsigned char>(t[i]) : 0u);
    return p;
}

}  // namespace

// Sorting by one text column: the keys lie next to each other and most comparisons are
// decided by the prefix alone, so the sort touches little memory beyond its own array.
void DataWindow::sort_texts(const SortKey& key, std::vector<std::uint32_t>& order) {
    const std::size_t n = key.text.size();
    std::vector<TextItem> items(n);
    for (std::size_t i = 0; i < n; ++i) items[i] = {prefix_of(key.text[i]), std::uint32_t(i), key.null[i]};
    const std::string_view* tv = key.text.data();
    auto less = [tv](const TextItem& a, const TextItem& b) {
        if (a.null != b.null) return a.null > b.null;
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return tv[a.row] < tv[b.row];
    };
    if (key.ascending)
        std::stable_sort(items.begin(), items.end(), less);
    else
        std::stable_sort(items.begin(), items.end(),
                         [&less](const TextItem& a, const TextItem& b) { return less(b, a); });
    for (std::size_t i = 0; i < n; ++i) order[i] = items[i].row;
}

int DataWindow::Sort() {
    if (!m_def || !m_sort_valid || m_sort.empty()) return -1;
    const std::size_t n = m_rows.size();
    if (n < 2) return 1;

    std::vector<SortKey> keys(m_sort.size());
    for (std::size_t k = 0; k < m_sort.size(); ++k) {
        SortKey& key = keys[k];
        key.ascending = m_sort[k].second;
        key.null.assign(n, 0);
        int ci = m_def->column_index(m_sort[k].first);
        if (ci >= 0) {
            const auto& t = m_def->columns[std::size_t(ci)].type;
            switch (t.kind) {
            case dw::ColKind::Char:
                key.set_texts(n, [&](std::size_t i) -> const std::string* {
                    const Value& v = m_rows[i].values[std::size_t(ci)];
                    return v.is_text() ? &v.text() : nullptr;
                });
                break;
            case dw::ColKind::Decimal:
                // Every value of the column is held at the column's scale: compare mantissas.
                key.kind = SortKey::Kind::Integer;
                key.integer.resize(n);
                for (std::size_t i = 0; i < n; ++i) {
                    const Value& v = m_rows[i].values[std::size_t(ci)];
                    if (v.type() != Value::Type::Decimal) { key.null[i] = 1; continue; }
                    const Decimal& d = v.decimal();
                    key.integer[i] = d.scale() == t.scale ? d.mantissa() : d.rescaled(t.scale).mantissa();
                }
                break;
            case dw::ColKind::DateTime:
                key.kind = SortKey::Kind::Integer;
                key.integer.resize(n);
                for (std::size_t i = 0; i < n; ++i) {
                    const Value& v = m_rows[i].values[std::size_t(ci)];
                    if (v.type() == Value::Type::DateTime) key.integer[i] = v.datetime().ticks();
                    else key.null[i] = 1;
                }
                break;
            case dw::ColKind::Number:
                key.kind = SortKey::Kind::Real;
                key.real.resize(n);
                for (std::size_t i = 0; i < n; ++i) {
                    const Value& v = m_rows[i].values[std::size_t(ci)];
                    if (v.is_null() || v.is_text()) key.null[i] = 1;
                    else key.real[i] = v.to_double();
                }
                break;
            }
        } else {
            // A computed field: by its values, as text when it gives texts, else as numbers.
            const auto* comp = m_def->compute(m_sort[k].first);
            std::vector<Value> vals(n);
            bool texts = comp->type.kind == dw::ColKind::Char;
            for (std::size_t i = 0; i < n; ++i) {
                vals[i] = dwi::eval_compute(*this, *comp, long(i) + 1);
                if (vals[i].is_text()) texts = true;
            }
            if (texts) {
                std::string shown;
                key.set_texts(n, [&](std::size_t i) -> const std::string* {
                    if (vals[i].is_null()) return nullptr;
                    shown = vals[i].to_text();
                    return &shown;
                });
            } else {
                key.kind = SortKey::Kind::Real;
                key.real.resize(n);
                for (std::size_t i = 0; i < n; ++i) {
                    if (vals[i].is_null()) key.null[i] = 1;
                    else key.real[i] = vals[i].to_double();
                }
            }
        }
    }

    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    if (keys.size() == 1) {
        const SortKey& key = keys[0];
        // One key: comparisons without the loop over criteria.
        auto run = [&](auto less) { std::stable_sort(order.begin(), order.end(), less); };
        if (key.kind == SortKey::Kind::Text) {
            sort_texts(key, order);
        } else if (key.kind == SortKey::Kind::Integer) {
            const auto* v = key.integer.data();
            const auto* nl = key.null.data();
            if (key.ascending)
                run([v, nl](std::uint32_t a, std::uint32_t b) {
                    return nl[a] != nl[b] ? nl[a] > nl[b] : v[a] < v[b];
                });
            else
                run([v, nl](std::uint32_t a, std::uint32_t b) {
                    return nl[a] != nl[b] ? nl[a] < nl[b] : v[b] < v[a];
                });
        } else {
            run([&key](std::uint32_t a, std::uint32_t b) {
                int c = key.compare(a, b);
                return key.ascending ? c < 0 : c > 0;
            });
        }
    } else {
        std::stable_sort(order.begin(), order.end(), [&keys](std::uint32_t a, std::uint32_t b) {
            for (const auto& key : keys) {
                int c = key.compare(a, b);
                if (c != 0) return key.ascending ? c < 0 : c > 0;
            }
            return false;
        });
    }
    reorder(order);
    return 1;
}

void DataWindow::reorder(const std::vector<std::uint32_t>& order) {
    // The current row stays the same row; pending text stays with it.
    long current = m_row;
    std::vector<Row> sorted;
    sorted.reserve(order.size());
    long new_current = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (long(order[i]) + 1 == current) new_current = long(i) + 1;
        sorted.push_back(std::move(m_rows[order[i]]));
    }
    m_rows = std::move(sorted);
    m_row = new_current;
    if (m_in_itemchanged) m_ic_row = 0;  // the cell being accepted moved: keep the handler's word
    notify();
}

}  // namespace rt
