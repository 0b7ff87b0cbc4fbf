#include "desktop/print_painter.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <memory>
#include <variant>

#include "desktop/style.h"
#include "runtime/io/atomic_file.h"
#include "runtime/print/document.h"

namespace desktop {

namespace {

// Layout units to device pixels for one device.
struct PaperMap {
    double px_per_unit_x;
    double px_per_unit_y;
    int margin_left;
    int margin_top;

    PaperMap(const QPaintDevice& device, const rt::print::Document& doc)
        : px_per_unit_x(rt::print::mm_per_unit_x / 25.4 * device.logicalDpiX()),
          px_per_unit_y(rt::print::mm_per_unit_y / 25.4 * device.logicalDpiY()),
          margin_left(doc.margins.left),
          margin_top(doc.margins.top) {}

    double x(int units) const { return (margin_left + units) * px_per_unit_x; }
    double y(int units) const { return (margin_top + units) * px_per_unit_y; }
    QRectF rect(int x0, int y0, int w, int h) const {
        return QRectF(QPointF(x(x0), y(y0)), QPointF(x(x0 + w), y(y0 + h)));
    }
};

QStringList text_lines(QString text) {
    text.remove(QLatin1Char('\r'));
    return text.split(QLatin1Char('\n'));
}

void paint_text(QPainter& p, const PaperMap& map, const rt::print::Text& t) {
    const QRectF box = map.rect(t.x, t.y, t.width, t.height);
    if (t.opaque) {
        QColor bg = paper_color(t.background);
        if (bg.isValid()) p.fillRect(box, bg);
    }
    if (t.text.empty()) return;

    // The text keeps clear of the box's sides (its frame, the rules and the next cell): the room
    // less a padding at either side, a narrow box keeping most of its width.
    const double pad = std::min(text_padding_mm / 25.4 * p.device()->logicalDpiX(), box.width() / 8);
    const QRectF room = box.adjusted(pad, 0, -pad, 0);
    QFont font = print_font(t.font);
    const SymbolText sym = symbol_text(t.font.face, qs(t.text));
    if (!sym.family.isEmpty()) font.setFamilies({sym.family, cjk_family()});
    const FittedText fitted = fitted_text(font, text_lines(sym.text), room.size(), p.device());
    const QStringList& lines = fitted.lines;
    font.setPointSizeF(fitted.point_size);
    p.setFont(font);
    QColor color = paper_color(t.color);
    p.setPen(color.isValid() ? color : QColor(Qt::black));

    const QFontMetricsF fm(font, p.device());
    double y = box.top() + fm.ascent();
    for (const QString& line : lines) {
        const double w = fm.horizontalAdvance(line);
        double x = room.left();
        if (t.align == rt::print::Align::Right) x = room.right() - w;
        else if (t.align == rt::print::Align::Center) x = room.left() + (room.width() - w) / 2;
        p.drawText(QPointF(x, y), line);
        y += fm.height();
    }
}

QPen line_pen(const PaperMap& map, int pen_width, rt::print::Color c) {
    QColor color = paper_color(c);
    QPen pen(color.isValid() ? color : QColor(Qt::black));
    pen.setWidthF(std::max(1.0, pen_width * map.px_per_unit_x));
    return pen;
}

}  // namespace

double fitted_point_size(const QFont& font, const QStringList& lines, const QSizeF& box,
                         QPaintDevice* device) {
    double size = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
    QFont f = font;
    for (int tries = 0; tries < 40; ++tries) {
        f.setPointSizeF(size);
        const QFontMetricsF fm(f, device);
        double widest = 0;
        for (const QString& line : lines) widest = std::max(widest, fm.horizontalAdvance(line));
        const double tall = lines.size() > 1 ? fm.height() * lines.size() : 0;
        double ratio = 1.0;
        if (box.width() > 0 && widest > box.width()) ratio = std::min(ratio, box.width() / widest);
        if (box.height() > 0 && tall > box.height()) ratio = std::min(ratio, box.height() / tall);
        if (ratio >= 1.0 || size <= 1.0) break;
        // Font metrics do not scale exactly with the size: step down and measure again.
        size = std::max(1.0, size * std::min(ratio, 0.99));
    }
    return size;
}

namespace {

// The text broken into at most `count` lines, the widest as narrow as it can be: between words
// (at blanks) when `at_blanks`, else between any two characters (a long number, a Chinese text).
QStringList balanced_lines(const QString& text, int count, const QFontMetricsF& fm, bool at_blanks) {
    QStringList pieces;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype end = i + 1;
        if (at_blanks) {
            while (end < text.size() && text[end - 1] != QLatin1Char(' ')) ++end;
        } else if (text[i].isHighSurrogate() && end < text.size()) {
            ++end;
        }
        pieces << text.mid(i, end - i);
        i = end;
    }
    auto within = [&](double width) {
        QStringList lines;
        QString line;
        for (const QString& piece : pieces) {
            if (!line.isEmpty() && fm.horizontalAdvance((line + piece).trimmed()) > width) {
                lines << line.trimmed();
                line.clear();
            }
            line += piece;
        }
        if (!line.trimmed().isEmpty()) lines << line.trimmed();
        return lines;
    };
    // The narrowest widest line that still needs no more than `count` lines.
    double narrow = fm.horizontalAdvance(text) / count, wide = fm.horizontalAdvance(text);
    for (int step = 0; step < 30 && wide - narrow > 0.01; ++step) {
        const double mid = (narrow + wide) / 2;
        (within(mid).size() <= count ? wide : narrow) = mid;
    }
    return within(wide);
}

}  // namespace

FittedText fitted_text(const QFont& font, const QStringList& lines, const QSizeF& box,
                       QPaintDevice* device) {
    FittedText best{lines, fitted_point_size(font, lines, box, device)};
    if (best.point_size >= readable_point_size || box.height() <= 0) return best;
    // Rather than below a readable size, the text takes more lines of its box: broken between
    // words where that is enough, else between any two characters.
    const QString whole = lines.join(QString());
    QFont f = font;
    const QFontMetricsF fm(f, device);
    for (int count = 2; count <= 4; ++count) {
        for (const bool at_blanks : {true, false}) {
            if (at_blanks && !whole.contains(QLatin1Char(' '))) continue;
            const QStringList wrapped = balanced_lines(whole, count, fm, at_blanks);
            if (wrapped.size() < 2) continue;
            const double size = fitted_point_size(font, wrapped, box, device);
            // Taken only where the box has room for the lines at a readable size: a number broken
            // over two tiny lines reads worse than one small line.
            if (size >= readable_point_size) return {wrapped, size};
        }
    }
    return best;
}

bool paint_document(QPagedPaintDevice& device, const rt::print::Document& doc, std::string* error) {
    QPainter p;
    if (!p.begin(&device)) {
        if (error) *error = "the printer or file cannot be opened for painting";
        return false;
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const PaperMap map(device, doc);
    bool first = true;
    for (const rt::print::Page& page : doc.pages) {
        if (!first && !device.newPage()) {
            if (error) *error = "a new sheet could not be started";
            p.end();
            return false;
        }
        first = false;
        for (const rt::print::Item& item : page.items) {
            if (const auto* t = std::get_if<rt::print::Text>(&item)) {
                paint_text(p, map, *t);
            } else if (const auto* l = std::get_if<rt::print::Line>(&item)) {
                p.setPen(line_pen(map, l->pen_width, l->color));
                p.drawLine(QPointF(map.x(l->x1), map.y(l->y1)), QPointF(map.x(l->x2), map.y(l->y2)));
            } else if (const auto* r = std::get_if<rt::print::Rect>(&item)) {
                const QRectF box = map.rect(r->x, r->y, r->width, r->height);
                if (r->filled) {
                    QColor fill = paper_color(r->fill);
                    if (fill.isValid()) p.fillRect(box, fill);
                }
                p.setPen(line_pen(map, r->pen_width, r->color));
                p.setBrush(Qt::NoBrush);
                p.drawRect(box);
            }
        }
    }
    if (!p.end()) {
        if (error) *error = "the print job could not be finished";
        return false;
    }
    return true;
}

bool print_to_pdf(const rt::print::Document& doc, const std::filesystem::path& file,
                  std::string* error) {
    ensure_gui_application();
    rt::print::Document sized = doc;
    if (sized.paper_width <= 0 || sized.paper_height <= 0) {
        const auto a4 = rt::print::PageSetup::a4();
        sized.paper_width = a4.paper_width;
        sized.paper_height = a4.paper_height;
    }
    // Painted into a new file of mode 0600 that replaces the target only once it is whole.
    rt::io::AtomicFile out(file.string());
    if (!out.open()) {
        if (error) *error = out.error().reason();
        return false;
    }
    {
        QPdfWriter pdf(QString::fromStdString(out.temp_path()));
        pdf.setResolution(1200);
        pdf.setCreator(QStringLiteral("vorel"));
        pdf.setTitle(qs(doc.name));
        const QSizeF mm(sized.paper_width * rt::print::mm_per_unit_x,
                        sized.paper_height * rt::print::mm_per_unit_y);
        pdf.setPageLayout(QPageLayout(QPageSize(mm, QPageSize::Millimeter), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
        if (!paint_document(pdf, sized, error)) return false;
    }
    if (!out.commit()) {
        if (error) *error = out.error().reason();
        return false;
    }
    return true;
}

void ensure_gui_application() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vorel";
    static char* argv[] = {name, nullptr};
    // Never destroyed: it must outlive every static that may still paint at exit.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

}  // namespace desktop
