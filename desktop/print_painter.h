// Painting a laid-out print job (rt::print::Document) with QPainter: onto a real printer, or into
// a PDF file. Layout units go to paper by the runtime's ratio (about 0.0593 mm horizontally and
// 0.0661 mm vertically per unit), shifted by the document's margins, measured from the corner of
// the sheet. A text is drawn in its box in the box's font, a little way in from the box's sides;
// a text wider than that room (or, with several lines, taller than the box) is drawn in a smaller
// size until it fits, never cut; rather than below 7 pt it takes another line where its box has
// room.
#pragma once

#include <filesystem>
#include <string>

#include <QStringList>

class QFont;
class QPagedPaintDevice;
class QPaintDevice;
class QSizeF;

namespace rt::print {
class Document;
}

namespace desktop {

// Paints page n of the document onto sheet n of the device. The device's painter origin must be
// the corner of the sheet (a QPrinter in full-page mode, a QPdfWriter without margins).
// False (with a reason) when the device cannot be painted on.
bool paint_document(QPagedPaintDevice& device, const rt::print::Document& doc,
                    std::string* error = nullptr);

// The same into a PDF file whose sheets have the document's paper size (A4 when it names none).
bool print_to_pdf(const rt::print::Document& doc, const std::filesystem::path& file,
                  std::string* error = nullptr);

// The point size at which the lines fit into the box on that device: the font's own size when
// they fit, otherwise smaller (a single line is fitted to the width only).
double fitted_point_size(const QFont& font, const QStringList& lines, const QSizeF& box,
                         QPaintDevice* device);

// The clear space a printed text keeps from either side of its box (a narrow box keeps at
// least three quarters of its width for the text).
inline constexpr double text_padding_mm = 0.5;

// The smallest size a printed text is narrowed to while its box has room for another line.
inline constexpr double readable_point_size = 7.0;

// How a text is drawn in its box: its lines and their point size. The lines as given when they
// fit at a readable size; otherwise the text takes two or more lines of its box when that lets
// it be drawn at a readable size: broken between words where that is enough, else between any
// two characters, each time with its widest line as narrow as it can be.
struct FittedText {
    QStringList lines;
    double point_size = 0;
};
FittedText fitted_text(const QFont& font, const QStringList& lines, const QSizeF& box,
                       QPaintDevice* device);

// A program that prints without showing any window (an operator script) has no Qt application:
// this makes a GUI application on the offscreen platform (unless another platform is asked for).
void ensure_gui_application();

}  // namespace desktop
