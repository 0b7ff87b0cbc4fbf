// Page setup helpers and the plain listing of a laid-out document.
#include "runtime/print/document.h"

#include <cmath>

namespace rt::print {

// Rounds to the nearest unit instead of cutting off: 210 mm is about 3542.98 units and becomes
// 3543, where a bare cast would give 3542.
int units_x_from_mm(double mm) { return static_cast<int>(std::lround(mm / mm_per_unit_x)); }
int units_y_from_mm(double mm) { return static_cast<int>(std::lround(mm / mm_per_unit_y)); }

// Comes to 3543 by 4490 units. The two numbers do not show the sheet's proportions, because a
// horizontal unit is shorter than a vertical one.
PageSetup PageSetup::a4() {
    PageSetup s;
    s.paper_width = units_x_from_mm(210.0);
    s.paper_height = units_y_from_mm(297.0);
    return s;
}

namespace {

// Keeps each text item on one line of the listing; a raw line break here would split the entry in
// two.
void append_escaped(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
}

void append_line(std::string& out, int page, int x1, int y1, int x2, int y2) {
    out += "line " + std::to_string(page) + ' ' + std::to_string(x1) + ' ' + std::to_string(y1) +
           ' ' + std::to_string(x2) + ' ' + std::to_string(y2) + '\n';
}

}  // namespace

std::string listing(const Document& doc) {
    std::string out;
    int page_no = 0;
    for (const Page& page : doc.pages) {
        ++page_no;
        for (const Item& item : page.items) {
            if (const auto* t = std::get_if<Text>(&item)) {
                out += "text " + std::to_string(page_no) + ' ' + std::to_string(t->x) + ' ' +
                       std::to_string(t->y) + ' ' + std::to_string(t->width) + ' ' +
                       std::to_string(t->height) + " | ";
                append_escaped(out, t->text);
                out += '\n';
            } else if (const auto* l = std::get_if<Line>(&item)) {
                append_line(out, page_no, l->x1, l->y1, l->x2, l->y2);
            } else if (const auto* r = std::get_if<Rect>(&item)) {
                // The sides run round the frame, each starting where the last ended: x 10, y 20,
                // width 30, height 40 gives 10 20 40 20, then 40 20 40 60, 40 60 10 60 and 10 60
                // 10 20.
                const int x2 = r->x + r->width;
                const int y2 = r->y + r->height;
                append_line(out, page_no, r->x, r->y, x2, r->y);
                append_line(out, page_no, x2, r->y, x2, y2);
                append_line(out, page_no, x2, y2, r->x, y2);
                append_line(out, page_no, r->x, y2, r->x, r->y);
            }
        }
    }
    return out;
}

}  // namespace rt::print
