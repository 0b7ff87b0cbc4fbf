/*
 * Turns the runtime's font descriptions, texts and colour numbers into the fonts, line breaks and
 * colours that Qt draws with. Screen and paper fonts go through one builder, so a face gets the
 * same family on both, while colours have a separate function for each. The fitting functions
 * measure with QFontMetrics, narrow the font first and shrink it only after that, and stop at the
 * first version that fits. Notes take their own path, where word_lines breaks the text and
 * spaced_lines looks for a font whose lines fit the box. No result is kept between calls, so a
 * caller that draws often measures again each time.
 */
#include "desktop/style.h"

#include <QFontMetrics>
#include <algorithm>
#include <QGuiApplication>
#include <QPalette>
#include <QRect>
#include <QStringList>

#include "runtime/print/document.h"
#include "runtime/text/strings.h"

namespace desktop {

namespace {

// Folds ASCII case only, which is enough for the Latin face names; the Chinese names are compared
// exactly in family_for.
bool same_face(std::string_view a, std::string_view b) { return rt::upper_ascii(a) == rt::upper_ascii(b); }

// The symbols of Wingdings 2 that the forms use, as Unicode.
struct SymbolMap {
    char32_t from;
    char32_t to;
};
constexpr SymbolMap kWingdings2[] = {
    {U'U', U'\u2297'},  // circled times
};
// Shared by family_for and symbol_text, so that both name the same family for the mapped symbols.
constexpr const char* kSymbolFamily = "DejaVu Sans";

QFont make_font(std::string_view face, double points, int weight, bool italic, bool underline) {
    QFont f;
    // Qt takes a glyph from the first family that has it, so the mapped face must stand before the
    // CJK one.
    f.setFamilies({family_for(face), cjk_family()});
    // Qt accepts only sizes above zero, so a zero or negative height becomes 9 points.
    f.setPointSizeF(points > 0 ? points : 9);
    f.setWeight(weight >= 600 ? QFont::Bold : QFont::Normal);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

}  // namespace

QString cjk_family() { return QStringLiteral("AR PL UMing CN"); }

QString family_for(std::string_view face) {
    if (face.empty() || face == "宋体" || face == "新宋体" || same_face(face, "SimSun") ||
        same_face(face, "NSimSun"))
        return cjk_family();
    if (same_face(face, "Courier New") || same_face(face, "Courier")) return QStringLiteral("Liberation Mono");
    if (same_face(face, "Arial")) return QStringLiteral("Liberation Sans");
    if (same_face(face, "Times New Roman")) return QStringLiteral("Liberation Serif");
    if (same_face(face, "Wingdings 2")) return QString::fromLatin1(kSymbolFamily);
    // An unknown face keeps its own name; make_font still adds the CJK family behind it.
    return qs(face);
}

QFont screen_font(const rt::ui::Font& f) {
    return make_font(f.face, f.height, f.weight, f.italic, f.underline);
}

QFont print_font(const rt::print::Font& f) {
    return make_font(f.face, f.height, f.weight, f.italic, f.underline);
}

bool text_fits(const QFont& font, const QString& text, const QSize& box, int flags) {
    const QFontMetrics fm(font);
    // With word wrap in the flags the rectangle grows downwards, but a word that cannot be broken
    // may still exceed the width, so both sides are checked.
    const QRect r = fm.boundingRect(QRect(QPoint(0, 0), box), flags, text);
    return r.width() <= box.width() && r.height() <= box.height();
}

QFont fitted_font(const QFont& font, const QString& text, const QSize& box, int flags) {
    if (text.isEmpty() || text_fits(font, text, box, flags)) return font;
    QFont f = font;
    for (int stretch = 95; stretch >= 75; stretch -= 5) {
        f.setStretch(stretch);
        if (text_fits(f, text, box, flags)) return f;
    }
    // f still has the stretch of 75 from the loop above, so these sizes are narrowed as well. A 9
    // point font is tried at 8.5, 8 and so on to 6.
    for (double pt = f.pointSizeF() - 0.5; pt >= 6; pt -= 0.5) {
        f.setPointSizeF(pt);
        if (text_fits(f, text, box, flags)) return f;
    }
    return f;
}

QString stacked_text(const QString& text, const QFont& font, const QSize& box) {
    const QFontMetrics fm(font);
    // A text that already has line breaks is left as it is. The width of U+4E00 stands for one
    // full-width character.
    if (text.contains(QLatin1Char('\n')) || box.width() >= 2 * fm.horizontalAdvance(QChar(0x4E00)) ||
        box.height() < 2 * fm.lineSpacing())
        return text;
    QStringList chars;
    // Going through UCS-4 keeps a character outside the basic plane whole; splitting by QChar
    // would cut its surrogate pair in two.
    for (char32_t c : text.toUcs4()) chars << QString::fromUcs4(&c, 1);
    return chars.join(QLatin1Char('\n'));
}

// Cuts the text into pieces that must not be broken, then fills lines greedily with them. "按“保存”。"
// gives the pieces "按" and "“保存”。", as the full stop joins the piece before it.
QStringList word_lines(const QString& text, const QFont& font, int width) {
    static const QString closing = QString::fromUtf8("，。、；：！？）】》”’,.;:!?)");
    static const QString opening = QString::fromUtf8("（【《“‘(");
    auto latin = [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); };
    QStringList pieces;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype end = i + 1;
        if (text[i] == QChar(0x201C)) {
            const qsizetype close = text.indexOf(QChar(0x201D), i + 1);
            // Without a closing quote the piece is the opening quote alone, and the rule for
            // opening marks below ties it to what follows.
            if (close > 0) end = close + 1;
        } else if (latin(text[i])) {
            while (end < text.size() && latin(text[end])) ++end;
        } else if (text[i].isHighSurrogate() && end < text.size()) {
            ++end;
        }
        const QString piece = text.mid(i, end - i);
        if (!pieces.isEmpty() && (closing.contains(piece[0]) || opening.contains(pieces.last().back())))
            pieces.last() += piece;
        else
            pieces << piece;
        i = end;
    }
    const QFontMetrics fm(font);
    QStringList lines;
    QString line;
    for (const QString& piece : pieces) {
        // The test for an empty line keeps a piece wider than the width from producing blank
        // lines; it gets a line of its own that is too wide, which spaced_lines checks for.
        if (!line.isEmpty() && fm.horizontalAdvance(line + piece) > width) {
            lines << line;
            line.clear();
        }
        line += piece;
    }
    if (!line.isEmpty()) lines << line;
    return lines;
}

SpacedLines spaced_lines(const QFont& font, const QString& text, const QSize& box) {
    // An empty list means that the font does not fit. An empty text has no lines either, so it
    // ends in the last return.
    auto fits = [&](const QFont& f) -> QStringList {
        const QStringList lines = word_lines(text, f, box.width());
        const QFontMetrics fm(f);
        // Multiplying before dividing keeps the fifth in integer arithmetic: 3 lines of 15 pixels
        // need 45 * 6 / 5 = 54.
        if (lines.size() * fm.lineSpacing() * 6 / 5 > box.height()) return {};
        for (const QString& l : lines)
            if (fm.horizontalAdvance(l) > box.width()) return {};
        return lines;
    };
    QFont f = font;
    for (int stretch = 100; stretch >= 75; stretch -= 5) {
        f.setStretch(stretch);
        if (QStringList lines = fits(f); !lines.isEmpty()) return {f, lines};
    }
    for (double pt = f.pointSizeF() - 0.5; pt >= 6; pt -= 0.5) {
        f.setPointSizeF(pt);
        if (QStringList lines = fits(f); !lines.isEmpty()) return {f, lines};
    }
    // Returns the font as passed in, not the narrowed and shrunken copy.
    return {font, {}};
}

int text_flags(Qt::Alignment align, const QFont& font, int box_height) {
    // With a line spacing of 15 pixels, a box 30 high wraps and one 29 high stays on a single
    // line.
    const bool lines = box_height >= 2 * QFontMetrics(font).lineSpacing();
    return int(align) | (lines ? int(Qt::TextWordWrap) : 0);
}

SymbolText symbol_text(std::string_view face, const QString& text) {
    if (!same_face(face, "Wingdings 2")) return {text, {}};
    QString out;
    for (char32_t c : text.toUcs4()) {
        // A character without an entry in the table passes through unchanged.
        char32_t mapped = c;
        for (const auto& m : kWingdings2)
            if (m.from == c) mapped = m.to;
        out += QString::fromUcs4(&mapped, 1);
    }
    return {out, QString::fromLatin1(kSymbolFamily)};
}

bool is_transparent(rt::ui::Color c) { return c == rt::ui::colors::transparent; }

QColor qt_color(rt::ui::Color c) {
    namespace colors = rt::ui::colors;
    if (is_transparent(c)) return QColor();
    // Without an application object there is no application palette to ask, so a default one is
    // used.
    const QPalette pal = QGuiApplication::instance() ? QGuiApplication::palette() : QPalette();
    switch (c) {
    case colors::window_text: return pal.color(QPalette::WindowText);
    case colors::button_face: return pal.color(QPalette::Button);
    case colors::window_background: return pal.color(QPalette::Base);
    default: break;
    }
    if (c > 0xFFFFFFu) return pal.color(QPalette::WindowText);  // another system colour
    // Red is in the lowest byte: 0xC08040 gives red 0x40, green 0x80 and blue 0xC0.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

QColor paper_color(rt::ui::Color c) {
    namespace colors = rt::ui::colors;
    switch (c) {
    case colors::transparent: return QColor();
    case colors::window_text: return QColor(Qt::black);
    case colors::button_face: return QColor(0xF0, 0xF0, 0xF0);
    case colors::window_background: return QColor(Qt::white);
    default: break;
    }
    // Values beyond 24 bits are not RGB; without this test their low bytes would be painted as an
    // arbitrary colour.
    if (c > 0xFFFFFFu) return QColor(Qt::black);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

}  // namespace desktop
