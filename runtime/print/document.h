// A print job laid out into pages of drawing items, in layout units.
//
// The print layout (layout.h) turns a data window into a Document; a painter (the Qt backend, or the
// headless desktop's listing) draws it. Nothing here knows a toolkit: positions are layout units
// (horizontally 4571 units are 1024 pixels at 96 dpi, vertically 4 units are 1 pixel), measured from
// the top left corner of the page's printable area, that is inside the margins.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace rt::print {

// Paper and margins in layout units.
inline constexpr double mm_per_unit_x = 1024.0 / 4571.0 * 25.4 / 96.0;  // about 0.0593 mm
inline constexpr double mm_per_unit_y = 0.25 * 25.4 / 96.0;             // about 0.0661 mm
int units_x_from_mm(double mm);
int units_y_from_mm(double mm);

struct Margins {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    bool operator==(const Margins&) const = default;
};

// What the printer dialog chose, plus margins when the caller wants to override the ones that the
// data window's print settings carry.
struct PageSetup {
    int paper_width = 0;   // layout units; 0 = A4
    int paper_height = 0;  // layout units; 0 = A4
    bool landscape = false;
    bool use_margins = false;  // true: `margins` below instead of the definition's
    Margins margins;
    int copies = 1;

    static PageSetup a4();  // 210 mm × 297 mm, portrait
};

// Colours are the numbers the definitions and controls carry: red + 256 * green + 65536 * blue
// for a plain colour; the system colours (window text 33554432, and so on) are left for the
// painter to map.
using Color = std::uint32_t;
inline constexpr Color black = 0;
inline constexpr Color white = 16777215;
inline constexpr Color window_text = 33554432;

struct Font {
    std::string face;   // as the definition names it: "宋体", "Courier New", "Wingdings 2"
    int height = 9;     // points
    int weight = 400;   // 400 normal, 700 bold
    int charset = 0;    // 0 Western, 2 symbol, 134 GB2312
    bool italic = false;
    bool underline = false;
    bool operator==(const Font&) const = default;
};

enum class Align { Left, Right, Center, Justify };

// A text drawn inside its box (clipped or shrunk by the painter, never moved).
struct Text {
    std::string object;  // name of the column, text object or computed field it comes from
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    Font font;
    Color color = window_text;
    bool opaque = false;  // false: transparent background
    Color background = white;
    Align align = Align::Left;
    std::string text;  // UTF-8; may hold line breaks
};

struct Line {
    std::string object;
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    int pen_width = 1;  // layout units (horizontal)
    Color color = black;
};

// A frame, and optionally a fill (borders of columns and texts).
struct Rect {
    std::string object;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int pen_width = 1;
    Color color = black;
    bool filled = false;
    Color fill = white;
};

using Item = std::variant<Text, Line, Rect>;

struct Page {
    std::vector<Item> items;  // in drawing order
};

class Document {
public:
    std::string name;  // the data window's definition name, e.g. "d_vorel_invoice"
    int paper_width = 0;
    int paper_height = 0;
    Margins margins;
    std::vector<Page> pages;

    int printable_width() const { return paper_width - margins.left - margins.right; }
    int printable_height() const { return paper_height - margins.top - margins.bottom; }
};

// The plain listing the headless desktop writes beside a print: per page, in drawing order,
//   text PAGE X Y WIDTH HEIGHT | TEXT      (CR, LF, TAB written as \r \n \t)
//   line PAGE X1 Y1 X2 Y2
// with PAGE counted from 1; a rectangle is listed as its four sides (top, right, bottom, left).
std::string listing(const Document& doc);

}  // namespace rt::print
