/*
 * Defines plain value types for layout geometry: rectangle helpers that tolerate negative sizes,
 * and a 2-D affine transform that composes, applies and inverts.
 */
#pragma once
// Points, sizes, rectangles and affine transforms in points, the units every view works in.

#include <cmath>

namespace ui {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}

    // Taking fmin and fmax of both edges means a negative width or height still gives the true
    // edges.
    double minX() const { return std::fmin(origin.x, origin.x + size.width); }
    double minY() const { return std::fmin(origin.y, origin.y + size.height); }
    double maxX() const { return std::fmax(origin.x, origin.x + size.width); }
    double maxY() const { return std::fmax(origin.y, origin.y + size.height); }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    double width() const { return std::fabs(size.width); }
    double height() const { return std::fabs(size.height); }
    Point center() const { return {midX(), midY()}; }
    // Tests the raw sizes, so a rect with negative sizes is not empty.
    bool isEmpty() const { return size.width == 0 || size.height == 0; }
    // Half-open on the far edges, as the phone's hit tests are.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    Rect intersection(const Rect& o) const;
    // Negative insets grow the rect: insetBy(-5, -5) of a 10×10 rect at 0,0 gives a 20×20 rect at
    // -5,-5.
    Rect insetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy}; }
    Rect inset(const EdgeInsets& e) const {
        return {origin.x + e.left, origin.y + e.top, size.width - e.left - e.right, size.height - e.top - e.bottom};
    }
    Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    bool operator==(const Rect&) const = default;
};

inline Rect Rect::intersection(const Rect& o) const {
    double x0 = std::fmax(minX(), o.minX()), y0 = std::fmax(minY(), o.minY());
    double x1 = std::fmin(maxX(), o.maxX()), y1 = std::fmin(maxY(), o.maxY());
    // Rects that only touch, or do not meet at all, give the default rect at 0,0 with zero size.
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// [a b 0; c d 0; tx ty 1], applied to row vectors as the phone's affine transforms are.
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Transform identity() { return {}; }
    static Transform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // With y pointing down, a positive angle turns clockwise on screen: rotation(π/2) sends (1, 0)
    // to (0, 1).
    static Transform rotation(double radians) {
        double cs = std::cos(radians), sn = std::sin(radians);
        return {cs, sn, -sn, cs, 0, 0};
    }
    static Transform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }

    // Compares all six numbers exactly, so rounding error from rotations makes a near-identity
    // transform fail the test.
    bool isIdentity() const { return *this == Transform{}; }
    // this, then `o`.
    Transform concat(const Transform& o) const {
        // scale(2, 2).concat(translation(10, 0)) maps (1, 1) to (12, 2): the point is scaled
        // first, then moved.
        return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d,
                tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
    }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Transform inverted() const {
        double det = a * d - b * c;
        // A singular transform has no inverse and is returned unchanged.
        if (det == 0) return *this;
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    // Scale and rotation recovered from a transform built of them (for the view dump).
    double rotationAngle() const { return std::atan2(b, a); }
    // These are the lengths of the transformed unit axes, so a mirrored axis still gives a
    // positive scale.
    double scaleX() const { return std::hypot(a, b); }
    double scaleY() const { return std::hypot(c, d); }
    bool operator==(const Transform&) const = default;
};

}  // namespace ui
