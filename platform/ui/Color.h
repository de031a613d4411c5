/*
 * Holds a colour as four doubles, with named constructors.
 */
#pragma once
// Colours with alpha, components 0..1.

#include <string>

namespace ui {

struct Color {
    // All components default to zero, which is fully transparent.
    double r = 0, g = 0, b = 0, a = 0;

    // Components are divided by 255 and not clamped; rgb(255, 128, 0) gives 1, about 0.502 and 0.
    static Color rgb(int r, int g, int b, double alpha = 1) { return {r / 255.0, g / 255.0, b / 255.0, alpha}; }
    static Color white(double w, double alpha = 1) { return {w, w, w, alpha}; }
    static Color clear() { return {0, 0, 0, 0}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color whiteColor() { return {1, 1, 1, 1}; }
    static Color red() { return {1, 0, 0, 1}; }
    static Color blue() { return {0, 0, 1, 1}; }
    static Color gray() { return {0.5, 0.5, 0.5, 1}; }
    static Color lightGray() { return {2 / 3.0, 2 / 3.0, 2 / 3.0, 1}; }
    static Color darkGray() { return {1 / 3.0, 1 / 3.0, 1 / 3.0, 1}; }

    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
    // Only alpha is checked, so any colour with alpha 0 or below counts as clear.
    bool isClear() const { return a <= 0; }
    // "#rrggbbaa", for the view dump.
    std::string hex() const;
    bool operator==(const Color&) const = default;
};

// Component-wise mix, t = 0 gives `from`.
Color mix(const Color& from, const Color& to, double t);

}  // namespace ui
