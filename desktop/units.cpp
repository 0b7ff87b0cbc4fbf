/*
 * Converts between layout units and pixels with one ratio per axis times the screen factor,
 * rounding to the nearest whole number.
 */
#include "desktop/units.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace desktop {

namespace {
constexpr double kPxPerUnitX = 1024.0 / 4571.0;
constexpr double kPxPerUnitY = 0.25;
}  // namespace

Scale Scale::for_screen(const QScreen* screen) {
    if (!screen) return Scale(1.0);
    return Scale(screen->logicalDotsPerInchX() / 96.0);
}

int Scale::px_x(int units) const { return int(std::lround(units * kPxPerUnitX * m_factor)); }
int Scale::px_y(int units) const { return int(std::lround(units * kPxPerUnitY * m_factor)); }
int Scale::units_x(int px) const { return int(std::lround(px / (kPxPerUnitX * m_factor))); }
int Scale::units_y(int px) const { return int(std::lround(px / (kPxPerUnitY * m_factor))); }

// At factor 1, x = 6 and width 10 give edges 1 and 4, so 3 pixels, where 10 units converted alone
// give 2.
QRect Scale::rect(int x, int y, int width, int height) const {
    const int left = px_x(x), top = px_y(y);
    return QRect(left, top, px_x(x + width) - left, px_y(y + height) - top);
}

const Scale& screen_scale() {
    static const Scale scale = Scale::for_screen(QGuiApplication::primaryScreen());
    return scale;
}

}  // namespace desktop
