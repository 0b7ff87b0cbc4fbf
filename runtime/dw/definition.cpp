// Builders for definitions, their name lookups and checks, and the process-wide registry.
#include "runtime/dw/definition.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace rt::dw {

// ---- Names --------------------------------------------------------------------------------------

namespace {
// Folds ASCII letters alone, without the locale, so the bytes of a multi-byte character pass
// through unchanged and Chinese names compare byte for byte.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Gives validate its key for spotting duplicates. It must fold exactly as same_name does, or two
// names could pass as different there and still match the same lookup.
std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}
}  // namespace

// Folding never changes the length, so a difference in size settles the answer before a character
// is read.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// Scans in data order and returns a 0-based position; the first match wins, which is unambiguous
// once validate has refused duplicate names.
int Definition::column_index(std::string_view n) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (same_name(columns[i].name, n)) return int(i);
    return -1;
}

// The pointer refers into the columns vector, so it lasts no longer than the definition and is
// invalidated when columns are added or removed.
const Column* Definition::column(std::string_view n) const {
    int i = column_index(n);
    return i < 0 ? nullptr : &columns[std::size_t(i)];
}

const TextObject* Definition::text(std::string_view n) const {
    for (const auto& t : texts)
        if (same_name(t.name, n)) return &t;
    return nullptr;
}

const ComputedField* Definition::compute(std::string_view n) const {
    for (const auto& c : computes)
        if (same_name(c.name, n)) return &c;
    return nullptr;
}

namespace {
// A label's text without its blanks and line breaks (spread out to fill its box: "产   地") and
// without the colon after it: "开票起始日期：" names the field "开票起始日期".
std::string bare_label(std::string_view t) {
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == ' ' || t[i] == '\n' || t[i] == '\r' || t[i] == '\t') continue;
        // The full-width blank takes three bytes in UTF-8: two are skipped here and the third by
        // the loop's own increment. Near the end of the text substr just returns fewer bytes,
        // which cannot match.
        if (t.substr(i, 3) == "　") { i += 2; continue; }  // full-width blank
        out.push_back(t[i]);
    }
    // Each kind of colon is taken off at most once, the full-width one first: "A:：" becomes "A",
    // but "A：:" keeps its full-width colon. A text of nothing but one colon ends up empty, which
    // field_label treats as no name.
    for (std::string_view colon : {"：", ":"})
        if (std::string_view(out).ends_with(colon)) out.resize(out.size() - colon.size());
    return out;
}
}  // namespace

std::string field_label(const Definition& def, std::string_view column) {
    const Column* c = def.column(column);
    if (!c) return {};
    // An explicit label is returned as written; blanks and a trailing colon are stripped only from
    // text objects.
    if (!c->label.empty()) return c->label;
    // This match by name looks at neither visibility nor band, unlike the search by position
    // below. If the text is blank once stripped, the search goes on.
    if (const TextObject* t = def.text(c->name + "_t"); t && !bare_label(t->text).empty())
        return bare_label(t->text);
    const Geometry& g = c->geom;
    const TextObject* best = nullptr;
    long best_gap = 0;
    for (const TextObject& t : def.texts) {
        if (bare_label(t.text).empty() || !t.visible) continue;
        long gap = 0;
        if (def.style == Style::Grid) {
            // The heading whose span holds the column's middle.
            const int middle = g.x + g.width / 2;
            if (t.band != Band::Header || middle < t.geom.x || middle > t.geom.x + t.geom.width) continue;
        } else {
            // On the column's line, ending at most a little inside it: the nearest wins.
            const bool same_line = t.band == c->band && t.geom.y < g.y + g.height && g.y < t.geom.y + t.geom.height;
            const int right = t.geom.x + t.geom.width;
            // The text must start left of the column and may reach at most to its middle: for a
            // column at x 200 with width 100, a right edge of 250 still passes and 251 does not.
            if (!same_line || t.geom.x >= g.x || right > g.x + g.width / 2) continue;
            // The distance counts the same on both sides of the column's left edge: with the
            // column at 200, right edges of 190 and 210 both give a gap of 10.
            gap = std::labs(long(g.x) - right);
        }
        // The strict comparison lets the earlier text in the definition win a tie. In a grid every
        // gap is 0, so the first heading that fits is kept.
        if (!best || gap < best_gap) {
            best = &t;
            best_gap = gap;
        }
    }
    return best ? bare_label(best->text) : std::string();
}

// ---- Expressions --------------------------------------------------------------------------------

ValueExpr getrow() {
    return [](const RowRef& r) { return Value(r.row()); };
}

// The lambda owns its copy of the name, so the expression can outlive this call. The name is not
// checked here or in validate, which only asks that a computed field has an expression.
ValueExpr sum(std::string column) {
    return [column = std::move(column)](const RowRef& r) { return r.sum(column); };
}

ValueExpr column_value(std::string column) {
    return [column = std::move(column)](const RowRef& r) { return r.item(column); };
}

// ---- Edit styles --------------------------------------------------------------------------------

EditStyle edit(int limit) {
    EditStyle e;
    e.limit = limit;
    return e;
}

EditStyle mask(std::string m) {
    EditStyle e;
    e.kind = EditKind::Mask;
    e.mask = std::move(m);
    return e;
}

EditStyle count(std::int64_t most) {
    // The mask has ten digit places and would admit 9,999,999,999; the range narrows that to
    // `most`, while `least` keeps its default of 0.
    EditStyle e = mask("#,###,###,##0");
    e.ranged = true;
    e.most = most;
    return e;
}

// Parses the mask text anew on each call. The range is applied only when `ranged` is set, because
// the default bounds of 0 and 0 would otherwise confine the field to zero.
rt::EditMask edit_mask(const EditStyle& e) {
    if (e.kind != EditKind::Mask) return {};
    rt::EditMask m = rt::EditMask::parse(e.mask);
    return e.ranged ? m.with_range(e.least, e.most) : m;
}

EditStyle dropdown_list(std::vector<CodeEntry> codes, bool allow_typing, int limit) {
    EditStyle e;
    e.kind = EditKind::DropDownList;
    e.codes = std::move(codes);
    e.allow_typing = allow_typing;
    e.limit = limit;
    return e;
}

// The three names are stored unresolved and validate does not look at edit styles, so a definition
// can be registered before the list it refers to.
EditStyle dropdown_dw(std::string dddw, std::string data_column, std::string display_column,
                      int list_width_pct, bool allow_typing, int limit) {
    EditStyle e;
    e.kind = EditKind::DropDownDw;
    e.dddw = std::move(dddw);
    e.data_column = std::move(data_column);
    e.display_column = std::move(display_column);
    e.list_width_pct = list_width_pct;
    e.allow_typing = allow_typing;
    e.limit = limit;
    return e;
}

EditStyle checkbox(std::string on_value, std::string off_value) {
    EditStyle e;
    e.kind = EditKind::CheckBox;
    e.on_value = std::move(on_value);
    e.off_value = std::move(off_value);
    return e;
}

EditStyle password(int limit) {
    EditStyle e;
    e.kind = EditKind::Password;
    e.limit = limit;
    return e;
}

// ---- WHERE builders -----------------------------------------------------------------------------

namespace {
Where leaf(Where::Op op, std::string name) {
    Where w;
    w.op = op;
    w.name = std::move(name);
    return w;
}
Where node(Where::Op op, std::vector<Where> children) {
    Where w;
    w.op = op;
    w.children = std::move(children);
    return w;
}
}  // namespace

Where col(std::string name) { return leaf(Where::Op::Column, std::move(name)); }
Where arg(std::string name) {
    // Drops one leading colon so that ":as_jddm" and "as_jddm" both match the declared argument,
    // whose name is kept without it.
    if (!name.empty() && name.front() == ':') name.erase(0, 1);
    return leaf(Where::Op::Argument, std::move(name));
}
Where lit(Value constant) {
    Where w;
    w.op = Where::Op::Constant;
    w.constant = std::move(constant);
    return w;
}
// The operands keep their order as children 0 and 1, which matters for the unsymmetrical
// comparisons below. Their shape is not tested until validate runs check_where.
Where eq(Where a, Where b) { return node(Where::Op::Eq, {std::move(a), std::move(b)}); }
Where ge(Where a, Where b) { return node(Where::Op::Ge, {std::move(a), std::move(b)}); }
Where le(Where a, Where b) { return node(Where::Op::Le, {std::move(a), std::move(b)}); }
Where lt(Where a, Where b) { return node(Where::Op::Lt, {std::move(a), std::move(b)}); }
Where like(Where a, Where b) { return node(Where::Op::Like, {std::move(a), std::move(b)}); }
// An empty list still builds an And node, which check_where then refuses; leave the WHERE at its
// default to express no condition.
Where all_of(std::vector<Where> c) { return node(Where::Op::And, std::move(c)); }
Where any_of(std::vector<Where> c) { return node(Where::Op::Or, std::move(c)); }

// ---- Checks -------------------------------------------------------------------------------------

namespace {
// Walks the tree depth first, left to right. `err` is both the result and the stop signal: once it
// is set, further calls return at once, so the first fault found is the one reported.
void check_where(const Definition& def, const Where& w, std::string& err) {
    if (!err.empty()) return;
    using Op = Where::Op;
    switch (w.op) {
    case Op::None: return;
    case Op::Column:
        // Without a table there is no SELECT to match the column against, so its name is accepted
        // unchecked.
        if (def.table.empty()) return;
        if (const Column* c = def.column(w.name); !c)
            err = "WHERE names the column " + w.name + " that the definition does not read";
        else if (c->external)
            err = "WHERE names the external column " + w.name + " that is not in the table";
        return;
    case Op::Argument: {
        bool found = std::any_of(def.arguments.begin(), def.arguments.end(),
                                 [&](const Argument& a) { return same_name(a.name, w.name); });
        if (!found) err = "WHERE uses the undeclared argument :" + w.name;
        return;
    }
    case Op::Constant: return;
    case Op::Eq: case Op::Ge: case Op::Le: case Op::Lt: case Op::Like:
        if (w.children.size() != 2) { err = "a comparison needs two operands"; return; }
        for (const auto& c : w.children) {
            // Operands must be leaves, so a nested comparison, an AND/OR or an empty node is
            // refused before the recursion, which then only has names to check.
            if (c.op != Op::Column && c.op != Op::Argument && c.op != Op::Constant) {
                err = "a comparison compares columns, arguments and constants only";
                return;
            }
            check_where(def, c, err);
        }
        return;
    case Op::And: case Op::Or:
        if (w.children.empty()) { err = "AND/OR without conditions"; return; }
        for (const auto& c : w.children) {
            if (c.op == Op::Column || c.op == Op::Argument || c.op == Op::Constant) {
                err = "AND/OR join conditions, not single operands";
                return;
            }
            check_where(def, c, err);
        }
        return;
    }
}
}  // namespace

std::string validate(const Definition& def) {
    if (def.name.empty()) return "a definition needs a name";
    // Columns, texts, computed fields and lines share this one set of folded names: a column
    // "Name" and a text "name" collide, while "name" and "name_t" do not.
    std::set<std::string> names;
    auto unique = [&](const std::string& n, const char* what) -> std::string {
        if (n.empty()) return std::string(what) + " without a name";
        if (!names.insert(lowered(n)).second) return "the name " + n + " is used twice";
        return "";
    };
    for (const auto& c : def.columns)
        if (auto e = unique(c.name, "a column"); !e.empty()) return e;
    for (const auto& t : def.texts)
        if (auto e = unique(t.name, "a text"); !e.empty()) return e;
    for (const auto& c : def.computes) {
        if (auto e = unique(c.name, "a computed field"); !e.empty()) return e;
        if (!c.expr) return "the computed field " + c.name + " has no expression";
    }
    for (const auto& l : def.lines)
        if (auto e = unique(l.name, "a line"); !e.empty()) return e;
    if (def.style == Style::External && !def.table.empty())
        return "an external definition reads no table";
    // std::all_of is true for an empty list, so without the test for columns a definition that has
    // none yet would be reported here.
    if (!def.table.empty() && !def.columns.empty() &&
        std::all_of(def.columns.begin(), def.columns.end(), [](const Column& c) { return c.external; }))
        return "the table " + def.table + " is read but every column is external";
    // Keys and updatable columns are checked only when an update table is named; otherwise the
    // definition is not saved and the lists are ignored.
    if (!def.update.table.empty()) {
        if (def.update.keys.empty()) return "an update needs key columns";
        for (const auto& k : def.update.keys) {
            const Column* c = def.column(k);
            if (!c) return "the key column " + k + " is not a column";
            if (c->external) return "the key column " + k + " is external (not in the table)";
        }
        for (const auto& u : def.update.updatable) {
            const Column* c = def.column(u);
            if (!c) return "the updatable column " + u + " is not a column";
            if (c->external) return "the updatable column " + u + " is external (not in the table)";
        }
    }
    for (const auto& o : def.order) {
        const Column* c = def.column(o);
        if (!c || c->external) return "the order column " + o + " is not a column of the table";
    }
    std::string err;
    // Runs last, after the column names are known to be unique. An empty WHERE leaves `err` empty,
    // which is the answer for a sound definition.
    check_where(def, def.where, err);
    return err;
}

// ---- Registry -----------------------------------------------------------------------------------

std::string Registry::add(Definition def) {
    // Validation comes before the move below, so the name is still there for the message and a
    // refused definition leaves the registry untouched.
    if (auto err = validate(def); !err.empty()) return def.name + ": " + err;
    auto p = std::make_shared<const Definition>(std::move(def));
    for (auto& d : m_defs)
        if (same_name(d->name, p->name)) { d = std::move(p); return ""; }
    m_defs.push_back(std::move(p));
    return "";
}

// Returns a share in the ownership, so the definition stays valid for the caller even if it is
// replaced or removed meanwhile.
std::shared_ptr<const Definition> Registry::find(std::string_view name) const {
    for (const auto& d : m_defs)
        if (same_name(d->name, name)) return d;
    return nullptr;
}

std::vector<std::string> Registry::names() const {
    std::vector<std::string> out;
    for (const auto& d : m_defs) out.push_back(d->name);
    return out;
}

// Gives up only the registry's own reference; the object is destroyed when its last holder lets
// go. False means that no definition had the name.
bool Registry::remove(std::string_view name) {
    auto it = std::find_if(m_defs.begin(), m_defs.end(),
                           [&](const auto& d) { return same_name(d->name, name); });
    if (it == m_defs.end()) return false;
    m_defs.erase(it);
    return true;
}

Registry& registry() {
    // Built on the first call, so a library may register from its own static initialisers
    // regardless of the order in which source files are initialised.
    static Registry r;
    return r;
}

}  // namespace rt::dw
