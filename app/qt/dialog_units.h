// DialogUnits: converts dialog-template units into pixels for one font.
// A horizontal unit is a quarter of the font's average character width and a
// vertical unit an eighth of its height, so a layout written in these units
// keeps its proportions under any font. Holds only two numbers; never fails.
#pragma once

#include <QFont>
#include <QRect>

namespace korvalin {

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    // The font's average character width and line height in pixels.
    int baseX() const { return baseX_; }
    int baseY() const { return baseY_; }

    int toPixelsX(int units) const;
    int toPixelsY(int units) const;
    // The rectangle at (x, y) of size width x height, all in dialog units.
    QRect toPixels(int x, int y, int width, int height) const;

private:
    int baseX_;
    int baseY_;
};

}  // namespace korvalin
