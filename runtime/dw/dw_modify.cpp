// Modify and Describe: the run-time properties of a data window's objects, set by
// "object.property = value" assignments and read back by "object.property" requests.
#include <algorithm>
#include <charconv>

#include "runtime/dw/dw_internal.h"

namespace rt {

namespace {

// Parses a list of property assignments, applies it to a data window's objects and bands as one
// unit, and answers property requests from the same state. Modify first has the whole command text
// split into assignments, then tries each on copies of the members, and moves the copies back only
// after the last one succeeds. An error is returned as text, and an empty string means success.
// Describe reads those members and marks what it cannot answer with "!". Both match names through
// dw::same_name and pick the properties by object kind, so a property added to one chain usually
// needs its counterpart in the other.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One parsed assignment, still plain text: whether the object and property exist and the value
// fits is decided in Modify.
struct Assignment {
    std::string object;
    std::string property;  // may hold dots: "Background.Color", "Font.Face"
    std::string value;
};

// Splits the command text; "" or the reason it cannot be read.
std::string parse_commands(std::string_view s, std::vector<Assignment>& out) {
    // Each round of the loop reads one assignment, and the first error ends the parse. Entries
    // already in `out` then stay there, so the caller has to ignore the list when a reason comes
    // back.
    std::size_t i = 0;
    auto skip = [&] { while (i < s.size() && is_space(s[i])) ++i; };
    while (true) {
        skip();
        // The only successful exit: the text ended between assignments. Empty or blank text
        // therefore gives an empty list and no error.
        if (i >= s.size()) return "";
        std::size_t start = i;
        while (i < s.size() && !is_space(s[i]) && s[i] != '=') ++i;
        // The name ends at a blank or at '=', so "t_1.X=5" and "t_1.X = 5" read alike.
        std::string lhs(s.substr(start, i - start));
        skip();
        if (i >= s.size() || s[i] != '=') return "expecting '=' after " + lhs;
        ++i;
        skip();
        std::string value;
        if (i < s.size() && (s[i] == '\'' || s[i] == '"')) {
            // Either quote may open the value and only the same one closes it, so the other can
            // stand inside unescaped.
            char q = s[i++];
            bool closed = false;
            while (i < s.size()) {
                char c = s[i++];
                // A tilde is dropped and the character after it is taken as it is, even a quote:
                // 'it~'s' gives it's. This test must come before the one for the closing quote, or
                // the escaped quote would end the value.
                if (c == '~' && i < s.size()) { value += s[i++]; continue; }
                if (c == q) { closed = true; break; }
                value += c;
            }
            if (!closed) return "unterminated quoted value for " + lhs;
        } else {
            // An unquoted value runs to the next blank, so blanks in a value need quotes. An empty
            // value also needs them: Tag='' is accepted, while a bare "Tag=" at the end of the
            // text is an error.
            std::size_t vs = i;
            while (i < s.size() && !is_space(s[i])) ++i;
            value = std::string(s.substr(vs, i - vs));
            if (value.empty()) return "missing value for " + lhs;
        }
        // The first dot separates object from property, and later dots stay in the property:
        // "t_1.Background.Color" becomes "t_1" and "Background.Color".
        std::size_t dot = lhs.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == lhs.size())
            return "expecting object.property, not " + lhs;
        out.push_back({lhs.substr(0, dot), lhs.substr(dot + 1), std::move(value)});
    }
}

// Reads a whole number that must fill the entire text: "12" and "-5" pass, while "12a", " 12", an
// empty text and a value too large for long long give nullopt.
std::optional<long long> to_int(std::string_view s) {
    long long v = 0;
    // from_chars accepts a leading minus but no plus, so the plus is removed first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// Alignment is reported as a digit, in the same 0 to 3 range that Modify accepts.
const char* align_name(dw::Align a) {
    switch (a) {
    case dw::Align::Left: return "0";
    case dw::Align::Right: return "1";
    case dw::Align::Center: return "2";
    case dw::Align::Justify: return "3";
    }
    return "0";
}

const char* band_name(dw::Band b) {
    switch (b) {
    case dw::Band::Header: return "header";
    case dw::Band::Detail: return "detail";
    case dw::Band::Summary: return "summary";
    case dw::Band::Footer: return "footer";
    }
    return "detail";
}

// A char type shows its width and a decimal its scale alone: width 20 gives "char(20)", scale 2
// gives "decimal(2)".
std::string coltype_text(const dw::ColumnType& t) {
    switch (t.kind) {
    case dw::ColKind::Char: return "char(" + std::to_string(t.width) + ")";
    case dw::ColKind::Decimal: return "decimal(" + std::to_string(t.scale) + ")";
    case dw::ColKind::DateTime: return "datetime";
    case dw::ColKind::Number: return "number";
    }
    return "?";
}

}  // namespace

std::string DataWindow::Modify(std::string_view commands) {
    if (!m_def) return "no data object";
    std::vector<Assignment> list;
    // A syntax error anywhere in the text returns here, before any assignment is tried.
    if (auto err = parse_commands(commands, list); !err.empty()) return err;

    // Work on copies; apply only when every assignment is sound.
    auto objects = m_objects;
    auto bands = m_bands;
    int hscroll = m_hscroll, vscroll = m_vscroll;
    for (const auto& a : list) {
        // Parsed for every value, text ones included. A failed parse matters only in the branches
        // that need a number.
        auto num = to_int(a.value);
        const std::string& p = a.property;
        // Tested before the object search, so this name always means the window itself. Its
        // properties are all numeric, which is why the number is checked before the property name.
        if (dw::same_name(a.object, "DataWindow")) {
            if (!num) return "not a number: " + a.value;
            int v = int(*num);
            if (dw::same_name(p, "HorizontalScrollPosition")) hscroll = v;
            else if (dw::same_name(p, "VerticalScrollPosition")) vscroll = v;
            else if (dw::same_name(p, "Header.Height")) bands.header = v;
            else if (dw::same_name(p, "Detail.Height")) bands.detail = v;
            else if (dw::same_name(p, "Summary.Height")) bands.summary = v;
            else if (dw::same_name(p, "Footer.Height")) bands.footer = v;
            else return "unknown property DataWindow." + p;
            continue;
        }
        auto it = std::find_if(objects.begin(), objects.end(),
                               [&](const DwObjectState& o) { return dw::same_name(o.name, a.object); });
        if (it == objects.end()) return "unknown object " + a.object;
        // Refers into the copied list, so a later error return drops these changes along with the
        // copy. Assignments run in order, and a later one to the same property wins.
        DwObjectState& o = *it;
        // A line keeps its end point in the width and height fields: X1=10 X2=50 stores x 10 and
        // width 50, not 40. Moving X1 therefore leaves X2 where it was.
        bool is_line = o.kind == DwObjectState::Kind::Line;
        auto need_num = [&]() -> std::string { return num ? "" : "not a number: " + a.value; };
        if (dw::same_name(p, "X") || dw::same_name(p, "X1")) {
            if (auto e = need_num(); !e.empty()) return e;
            o.geom.x = int(*num);
        } else if (dw::same_name(p, "Y") || dw::same_name(p, "Y1")) {
            if (auto e = need_num(); !e.empty()) return e;
            o.geom.y = int(*num);
        } else if (dw::same_name(p, is_line ? "X2" : "Width")) {
            if (auto e = need_num(); !e.empty()) return e;
            o.geom.width = int(*num);
        } else if (dw::same_name(p, is_line ? "Y2" : "Height")) {
            if (auto e = need_num(); !e.empty()) return e;
            o.geom.height = int(*num);
        } else if (dw::same_name(p, "Visible")) {
            // Visible accepts exactly 0 or 1; another number is refused rather than taken as true.
            if (!num || (*num != 0 && *num != 1)) return "Visible takes 0 or 1, not " + a.value;
            o.visible = *num == 1;
            // The assigned constant takes over from an expression, so the flag is cleared with it.
            // The two colour branches do the same.
            o.visible_expr = false;
        } else if (dw::same_name(p, "Border") && !is_line) {
            if (!num || *num < 0 || *num > 6) return "Border takes 0 to 6, not " + a.value;
            o.border = int(*num);
        } else if (dw::same_name(p, "Text") && o.kind == DwObjectState::Kind::Text) {
            o.text = a.value;
        } else if (dw::same_name(p, is_line ? "Pen.Color" : "Color")) {
            if (!num || *num < 0) return "not a colour: " + a.value;
            o.color = dw::Color(*num);
            o.color_expr = false;
        } else if (dw::same_name(p, "Background.Color") && !is_line) {
            if (!num || *num < 0) return "not a colour: " + a.value;
            o.background = dw::Color(*num);
            o.background_expr = false;
            // Setting a background colour also makes the object opaque, so order counts:
            // Background.Mode=1 followed by Background.Color=255 ends opaque, and the reverse
            // order ends transparent.
            o.transparent = false;
        } else if (dw::same_name(p, "Background.Mode") && !is_line) {
            if (!num || (*num != 0 && *num != 1)) return "Background.Mode takes 0 or 1";
            o.transparent = *num == 1;
        } else if (dw::same_name(p, "Tag") && !is_line) {
            o.tag = a.value;
        } else if (dw::same_name(p, "Font.Face") && !is_line) {
            o.font.face = a.value;
        } else if (dw::same_name(p, "Font.Height") && !is_line) {
            if (auto e = need_num(); !e.empty()) return e;
            // Negative heights are points as the windows write them.
            o.font.height = int(*num < 0 ? -*num : *num);
        } else if (dw::same_name(p, "Font.Weight") && !is_line) {
            if (auto e = need_num(); !e.empty()) return e;
            o.font.weight = int(*num);
        } else if (dw::same_name(p, "Alignment") && !is_line) {
            // The range is tested before the cast, because a cast to the enum checks nothing
            // itself.
            if (!num || *num < 0 || *num > 3) return "Alignment takes 0 to 3";
            o.align = dw::Align(*num);
        } else {
            // Also reached by a property that exists but not for this kind of object, such as
            // Border on a line or Text on a column.
            return "unknown property " + a.object + "." + p;
        }
    }
    // From here on nothing returns an error. The scroll positions are clamped after all members
    // hold their new values, and notify comes last, so it follows the finished state.
    m_objects = std::move(objects);
    m_bands = bands;
    m_hscroll = hscroll;
    m_vscroll = vscroll;
    clamp_scroll();
    notify();
    return "";
}

std::string DataWindow::Describe(std::string_view requests) const {
    std::string out;
    std::size_t i = 0;
    bool first = true;
    while (i < requests.size()) {
        while (i < requests.size() && is_space(requests[i])) ++i;
        if (i >= requests.size()) break;
        std::size_t start = i;
        while (i < requests.size() && !is_space(requests[i])) ++i;
        std::string_view req = requests.substr(start, i - start);
        // The separator goes before every answer but the first, so the result has no trailing
        // newline and answers keep the order of the requests, failed ones included.
        if (!first) out += '\n';
        first = false;

        std::size_t dot = req.find('.');
        if (dot == std::string_view::npos) { out += '!'; continue; }
        std::string_view obj = req.substr(0, dot), p = req.substr(dot + 1);
        if (dw::same_name(obj, "DataWindow")) {
            // Table.Select gives the statement text Retrieve stored when it built its SELECT.
            // Table.UpdateTable needs a definition and falls through to "!" without one.
            if (dw::same_name(p, "HorizontalScrollPosition")) out += std::to_string(m_hscroll);
            else if (dw::same_name(p, "VerticalScrollPosition")) out += std::to_string(m_vscroll);
            else if (dw::same_name(p, "Header.Height")) out += std::to_string(m_bands.header);
            else if (dw::same_name(p, "Detail.Height")) out += std::to_string(m_bands.detail);
            else if (dw::same_name(p, "Summary.Height")) out += std::to_string(m_bands.summary);
            else if (dw::same_name(p, "Footer.Height")) out += std::to_string(m_bands.footer);
            else if (dw::same_name(p, "Table.UpdateTable") && m_def) out += m_def->update.table;
            else if (dw::same_name(p, "Table.Select")) out += m_select_sql;
            else if (dw::same_name(p, "Column.Count")) out += std::to_string(column_count());
            else out += '!';
            continue;
        }
        const DwObjectState* o = object(obj);
        if (!o) { out += '!'; continue; }
        bool is_line = o->kind == DwObjectState::Kind::Line;
        // Indexed by the numeric value of the object's kind, so the order of these names must
        // follow the order of DwObjectState::Kind.
        static const char* types[] = {"column", "text", "compute", "line"};
        // The kind tests mirror those in Modify, so X2 of a line reads back the width field.
        // ColType, ID and TabSequence answer for columns only, and ID is the zero-based index plus
        // one: index 0 gives "1".
        if (dw::same_name(p, "Type")) out += types[int(o->kind)];
        else if (dw::same_name(p, "Name")) out += o->name;
        else if (dw::same_name(p, "X") || dw::same_name(p, "X1")) out += std::to_string(o->geom.x);
        else if (dw::same_name(p, "Y") || dw::same_name(p, "Y1")) out += std::to_string(o->geom.y);
        else if (dw::same_name(p, is_line ? "X2" : "Width")) out += std::to_string(o->geom.width);
        else if (dw::same_name(p, is_line ? "Y2" : "Height")) out += std::to_string(o->geom.height);
        else if (dw::same_name(p, "Visible")) out += o->visible ? "1" : "0";
        else if (dw::same_name(p, "Border") && !is_line) out += std::to_string(o->border);
        else if (dw::same_name(p, "Text") && o->kind == DwObjectState::Kind::Text) out += o->text;
        else if (dw::same_name(p, is_line ? "Pen.Color" : "Color")) out += std::to_string(o->color);
        else if (dw::same_name(p, "Background.Color") && !is_line) out += std::to_string(o->background);
        else if (dw::same_name(p, "Background.Mode") && !is_line) out += o->transparent ? "1" : "0";
        else if (dw::same_name(p, "Tag") && !is_line) out += o->tag;
        else if (dw::same_name(p, "Font.Face") && !is_line) out += o->font.face;
        else if (dw::same_name(p, "Font.Height") && !is_line) out += std::to_string(o->font.height);
        else if (dw::same_name(p, "Font.Weight") && !is_line) out += std::to_string(o->font.weight);
        else if (dw::same_name(p, "Alignment") && !is_line) out += align_name(o->align);
        else if (dw::same_name(p, "Band")) out += band_name(o->band);
        else if (o->kind == DwObjectState::Kind::Column && dw::same_name(p, "ColType"))
            out += coltype_text(m_def->columns[std::size_t(o->index)].type);
        else if (o->kind == DwObjectState::Kind::Column && dw::same_name(p, "ID"))
            out += std::to_string(o->index + 1);
        else if (o->kind == DwObjectState::Kind::Column && dw::same_name(p, "TabSequence"))
            out += std::to_string(m_def->columns[std::size_t(o->index)].tab_order);
        else out += '!';
    }
    return out;
}

}  // namespace rt
