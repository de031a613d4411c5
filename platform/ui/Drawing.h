#pragma once
// A view's own drawing, described rather than drawn: in drawRect a view records paths, fills,
// strokes, clips and gradients into a GraphicsContext, and the renderer plays them back with
// Cairo. Coordinates are the view's own points.

#include "ui/Color.h"
#include "ui/Geometry.h"

#include <vector>

namespace ui {

enum RectCorner : unsigned {
    RectCornerTopLeft = 1 << 0,
    RectCornerTopRight = 1 << 1,
    RectCornerBottomLeft = 1 << 2,
    RectCornerBottomRight = 1 << 3,
    RectCornerAllCorners = 0xF,
};

class BezierPath {
public:
    struct Element {
        enum class Kind { MoveTo, LineTo, CurveTo, Arc, Close };
        Kind kind = Kind::MoveTo;
        // MoveTo/LineTo: p[0]. CurveTo: control points p[0], p[1], end p[2]. Arc: centre p[0].
        Point p[3];
        double radius = 0, startAngle = 0, endAngle = 0;
        bool clockwise = true;  // on screen, with y pointing down
    };

    static BezierPath withRect(const Rect& rect);
    static BezierPath withRoundedRect(const Rect& rect, double cornerRadius);
    // Only the given corners are rounded; the radius is `cornerRadii.width`, at most half the
    // shorter side.
    static BezierPath withRoundedRect(const Rect& rect, unsigned corners, Size cornerRadii);
    static BezierPath withOvalInRect(const Rect& rect);

    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point end, Point control1, Point control2);
    // Angles in radians from the x axis; a line joins the current point to the arc's start.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void close();
    void append(const BezierPath& other);

    const std::vector<Element>& elements() const { return elements_; }
    bool isEmpty() const { return elements_.empty(); }

private:
    std::vector<Element> elements_;
};

struct GradientStop {
    double location = 0;  // 0 at the start point, 1 at the end point
    Color color;
};

enum GradientDrawingOptions : unsigned {
    GradientDrawsBeforeStartLocation = 1 << 0,
    GradientDrawsAfterEndLocation = 1 << 1,
};

class GraphicsContext {
public:
    struct Command {
        enum class Kind { Save, Restore, Clip, Fill, Stroke, LinearGradient };
        Kind kind = Kind::Save;
        BezierPath path;
        Color color;
        double lineWidth = 1;
        std::vector<GradientStop> stops;
        Point start, end;
        unsigned options = 0;
    };

    // Save and restore the clip.
    void saveState();
    void restoreState();
    // Narrows the clip to the inside of `path` (non-zero winding).
    void clip(const BezierPath& path);
    void fill(const BezierPath& path, const Color& color);
    void fillRect(const Rect& rect, const Color& color) { fill(BezierPath::withRect(rect), color); }
    void stroke(const BezierPath& path, const Color& color, double lineWidth = 1);
    // Paints the clip with colours that change along the line from `start` to `end`; outside
    // the two ends nothing is painted unless the options extend the end colours.
    void drawLinearGradient(std::vector<GradientStop> stops, Point start, Point end, unsigned options = 0);

    const std::vector<Command>& commands() const { return commands_; }

private:
    std::vector<Command> commands_;
};

}  // namespace ui
