// Layout units on the screen: 4571 horizontal units are 1024 pixels and 4 vertical units are one
// pixel at 96 dpi. One factor (the screen's logical dpi over 96) scales both, so a window keeps its
// proportions on any screen. Rectangles are converted by their edges, so that neighbouring boxes
// meet without gaps.
#pragma once

#include <QRect>

class QScreen;

namespace desktop {

class Scale {
public:
    explicit Scale(double factor = 1.0) : m_factor(factor > 0 ? factor : 1.0) {}
    // The factor for a screen (logical dpi / 96); 1 when there is none.
    static Scale for_screen(const QScreen* screen);

    double factor() const { return m_factor; }
    int px_x(int units) const;
    int px_y(int units) const;
    int units_x(int px) const;
    int units_y(int px) const;
    QRect rect(int x, int y, int width, int height) const;

private:
    double m_factor;
};

// The scale of the primary screen, read once.
const Scale& screen_scale();

}  // namespace desktop
