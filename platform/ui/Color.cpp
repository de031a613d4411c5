/*
 * Formats colours for the dump and blends them.
 */
#include "ui/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui {

std::string Color::hex() const {
    // Clamped to 0..1, then rounded, so 0.5 gives 128 (80), and out-of-range values print as 00 or
    // ff.
    auto c = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char buf[10];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", c(r), c(g), c(b), c(a));
    return buf;
}

Color mix(const Color& from, const Color& to, double t) {
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
            from.a + (to.a - from.a) * t};
}

}  // namespace ui
