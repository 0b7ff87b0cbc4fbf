// Fonts and colours of the runtime as Qt draws them. Font faces are mapped once for screen and
// paper: 宋体 to the Song-style CJK font, Courier New and Arial to their metric twins; every face
// falls back to the CJK font for Chinese characters. The symbol font "Wingdings 2" has no
// equivalent: its characters are drawn as the Unicode symbols they show (only "U", ⊗, is used)
// in a font that has them.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <string_view>

#include "runtime/ui/control.h"

namespace rt::print {
struct Font;
}

namespace desktop {

// The installed family that draws a face of the windows ("宋体" -> "AR PL UMing CN").
QString family_for(std::string_view face);

// The CJK family every font falls back to.
QString cjk_family();

// A screen font (points, weight 400/700, italic, underline).
QFont screen_font(const rt::ui::Font& f);
// A paper font, the same mapping.
QFont print_font(const rt::print::Font& f);

// Whether a text drawn with these flags (alignment, word wrap) fits a box of that size in the
// font, every line at the font's line height.
bool text_fits(const QFont& font, const QString& text, const QSize& box, int flags);
// The font in which a text fits its box: the font itself when it fits, else the same face
// narrowed (down to three quarters of its width), then also smaller, down to 6 points. A box
// too small for even that gets the last try. The whole text is shown, never cut.
QFont fitted_font(const QFont& font, const QString& text, const QSize& box, int flags);
// A text in a box narrower than two Chinese characters and taller than one line stands one
// character per line, read from top to bottom (a vertical caption); any other text unchanged.
QString stacked_text(const QString& text, const QFont& font, const QSize& box);
// A text broken into lines of at most `width` pixels between words: a quoted word (“保存”) and a
// run of Latin letters or digits stay whole, a closing mark stays with what it closes and an
// opening mark with what follows; any other Chinese character may start a line.
QStringList word_lines(const QString& text, const QFont& font, int width);
// The lines of a note drawn a fifth of a line apart, and the font they fit the box in: the
// font itself, narrowed, then smaller, down to 6 points. Empty lines when nothing fits so.
struct SpacedLines {
    QFont font;
    QStringList lines;
};
SpacedLines spaced_lines(const QFont& font, const QString& text, const QSize& box);
// The flags to lay a text out in a box: the alignment, and word wrap (any character of a CJK
// text may start a line) when the box has room for more than one line.
int text_flags(Qt::Alignment align, const QFont& font, int box_height);

// Text as a symbol face shows it, and the family to draw it in: for "Wingdings 2" the mapped
// symbols and a family that has them; for any other face the text unchanged and family empty.
struct SymbolText {
    QString text;
    QString family;  // empty: keep the font's own family
};
SymbolText symbol_text(std::string_view face, const QString& text);

// A colour of the windows: red + 256 * green + 65536 * blue, or a system colour (window text,
// button face, window background) resolved from the palette. Transparent gives an invalid
// colour (nothing to paint).
QColor qt_color(rt::ui::Color c);
bool is_transparent(rt::ui::Color c);
// The same on paper: system colours are fixed (window text black), not the screen's palette.
QColor paper_color(rt::ui::Color c);

// UTF-8 in the runtime, QString in Qt.
inline QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string us(const QString& s) { return s.toStdString(); }

}  // namespace desktop
