#pragma once
// The sizes every community list shares: a row (or grid item) is 126 points high on a 568-point
// screen and grows with taller screens, and two videos always fill a row side by side. Screens
// smaller than the 320 × 568 reference keep the reference sizes.

#include "ui/Geometry.h"

class CommunityGrid {
public:
    static constexpr double kReferenceWidth = 320;
    static constexpr double kReferenceHeight = 568;
    static constexpr double kItemWidth = 160;
    static constexpr double kRowHeight = 126;

    // The height of one row of two videos on a screen `screenHeight` points high.
    static double rowHeight(double screenHeight);
    // The width of one of the two videos of a row on a screen `screenWidth` points wide.
    static double itemWidth(double screenWidth);
    // One grid item on the given screen.
    static ui::Size itemSize(const ui::Size& screen) { return {itemWidth(screen.width), rowHeight(screen.height)}; }
};
