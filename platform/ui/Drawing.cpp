/*
 * Builds element lists for common shapes and records drawing calls as commands. The shape builders
 * emit points through moveTo, lineTo, curveTo and addArc, which only append elements.
 * GraphicsContext likewise appends one Command per call, so nothing is drawn here, and the order
 * of calls is the order of playback.
 */
#include "ui/Drawing.h"

#include <algorithm>
#include <cmath>

namespace ui {

BezierPath BezierPath::withRect(const Rect& r) {
    BezierPath path;
    // Uses the min and max edges, so a rect with a negative size still gives the same four
    // corners, walked clockwise on screen.
    path.moveTo({r.minX(), r.minY()});
    path.lineTo({r.maxX(), r.minY()});
    path.lineTo({r.maxX(), r.maxY()});
    path.lineTo({r.minX(), r.maxY()});
    path.close();
    return path;
}

BezierPath BezierPath::withRoundedRect(const Rect& rect, double cornerRadius) {
    return withRoundedRect(rect, RectCornerAllCorners, {cornerRadius, cornerRadius});
}

BezierPath BezierPath::withRoundedRect(const Rect& r, unsigned corners, Size radii) {
    // Only the width of the radii is used, clamped to half the shorter side: a 100×40 rect asked
    // for 30 gets 20, so opposite arcs meet without overlapping.
    double radius = std::clamp(radii.width, 0.0, std::min(r.width(), r.height()) / 2);
    auto rTL = (corners & RectCornerTopLeft) ? radius : 0.0;
    auto rTR = (corners & RectCornerTopRight) ? radius : 0.0;
    auto rBR = (corners & RectCornerBottomRight) ? radius : 0.0;
    auto rBL = (corners & RectCornerBottomLeft) ? radius : 0.0;
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    BezierPath path;
    // Starts just right of the top-left corner and goes clockwise. A corner left out of the mask
    // has radius 0, so its two lines meet at the corner and no arc is added.
    path.moveTo({x0 + rTL, y0});
    path.lineTo({x1 - rTR, y0});
    if (rTR > 0) path.addArc({x1 - rTR, y0 + rTR}, rTR, -M_PI / 2, 0, true);
    path.lineTo({x1, y1 - rBR});
    if (rBR > 0) path.addArc({x1 - rBR, y1 - rBR}, rBR, 0, M_PI / 2, true);
    path.lineTo({x0 + rBL, y1});
    if (rBL > 0) path.addArc({x0 + rBL, y1 - rBL}, rBL, M_PI / 2, M_PI, true);
    path.lineTo({x0, y0 + rTL});
    // The last arc ends at (x0 + rTL, y0), the start point, so close adds no visible segment.
    if (rTL > 0) path.addArc({x0 + rTL, y0 + rTL}, rTL, M_PI, 3 * M_PI / 2, true);
    path.close();
    return path;
}

BezierPath BezierPath::withOvalInRect(const Rect& r) {
    // Four quarter curves; the control distance k makes each a close circle quadrant.
    const double k = 0.5522847498;
    double cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
    BezierPath path;
    // Starts at the rightmost point and, with y pointing down, passes the bottom, left and top
    // points in turn.
    path.moveTo({cx + rx, cy});
    path.curveTo({cx, cy + ry}, {cx + rx, cy + k * ry}, {cx + k * rx, cy + ry});
    path.curveTo({cx - rx, cy}, {cx - k * rx, cy + ry}, {cx - rx, cy + k * ry});
    path.curveTo({cx, cy - ry}, {cx - rx, cy - k * ry}, {cx - k * rx, cy - ry});
    path.curveTo({cx + rx, cy}, {cx + k * rx, cy - ry}, {cx + rx, cy - k * ry});
    path.close();
    return path;
}

void BezierPath::moveTo(Point p) {
    Element e;
    e.kind = Element::Kind::MoveTo;
    e.p[0] = p;
    elements_.push_back(e);
}

void BezierPath::lineTo(Point p) {
    Element e;
    e.kind = Element::Kind::LineTo;
    e.p[0] = p;
    elements_.push_back(e);
}

void BezierPath::curveTo(Point end, Point control1, Point control2) {
    Element e;
    e.kind = Element::Kind::CurveTo;
    // Stored as the two controls and then the end, unlike the argument order, matching the layout
    // that Element documents.
    e.p[0] = control1;
    e.p[1] = control2;
    e.p[2] = end;
    elements_.push_back(e);
}

void BezierPath::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    Element e;
    e.kind = Element::Kind::Arc;
    e.p[0] = center;
    e.radius = radius;
    e.startAngle = startAngle;
    e.endAngle = endAngle;
    e.clockwise = clockwise;
    elements_.push_back(e);
}

void BezierPath::close() {
    Element e;
    e.kind = Element::Kind::Close;
    elements_.push_back(e);
}

void BezierPath::append(const BezierPath& other) {
    // Copies the other path's elements as they are, so any MoveTo in it starts a new subpath
    // instead of joining this one.
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
}

namespace {
// Fills the fields that every command shares; callers set the rest, such as lineWidth or the
// gradient stops.
GraphicsContext::Command command(GraphicsContext::Command::Kind kind, BezierPath path = {}, Color color = {}) {
    GraphicsContext::Command c;
    c.kind = kind;
    c.path = std::move(path);
    c.color = color;
    return c;
}
}  // namespace

void GraphicsContext::saveState() { commands_.push_back(command(Command::Kind::Save)); }

void GraphicsContext::restoreState() { commands_.push_back(command(Command::Kind::Restore)); }

void GraphicsContext::clip(const BezierPath& path) { commands_.push_back(command(Command::Kind::Clip, path)); }

void GraphicsContext::fill(const BezierPath& path, const Color& color) {
    commands_.push_back(command(Command::Kind::Fill, path, color));
}

void GraphicsContext::stroke(const BezierPath& path, const Color& color, double lineWidth) {
    Command c = command(Command::Kind::Stroke, path, color);
    c.lineWidth = lineWidth;
    commands_.push_back(std::move(c));
}

void GraphicsContext::drawLinearGradient(std::vector<GradientStop> stops, Point start, Point end, unsigned options) {
    Command c = command(Command::Kind::LinearGradient);
    c.stops = std::move(stops);
    c.start = start;
    c.end = end;
    c.options = options;
    commands_.push_back(std::move(c));
}

}  // namespace ui
