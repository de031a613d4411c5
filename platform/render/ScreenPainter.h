#pragma once
// Keeps a picture of the screen up to date from one frame to the next, drawing again only what
// changed: where each view asked to be redrawn was and is now (with its subviews), and the same
// for whatever an animation moves, frame after frame while it moves. Everything else on the
// picture is left as it is, and views wholly outside the parts drawn are not drawn at all.

#include "ui/Geometry.h"
#include "ui/Screen.h"

#include <cairo.h>

#include <unordered_map>
#include <vector>

namespace ui {
class View;
class Window;
}  // namespace ui

namespace render {

class ScreenPainter {
public:
    struct Area {
        int x = 0, y = 0, width = 0, height = 0;  // pixels
    };
    struct Frame {
        bool drawn = false;
        // Something still moves: paint again for the next frame.
        bool animating = false;
        // What was drawn, in the surface's pixels.
        std::vector<Area> areas;
    };

    // Brings `surface` up to date with the screen at clock time `now`, at `scale` pixels per
    // point. The surface must hold the last frame this painter painted; `everything` draws it
    // whole (the first frame, a new surface, a window shown again).
    Frame paint(cairo_surface_t* surface, double scale, double now, const ui::DisplayRequest& request,
                bool everything);

    // Where a view's drawing lay in the last frame, subviews included, in screen points (empty
    // when it drew nothing or was not drawn).
    ui::Rect extentOf(const ui::View& view) const;

    struct Box {
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        bool empty() const { return !(x1 > x0 && y1 > y0); }
        void add(const Box& o);
        Box cut(const Box& o) const;
        bool touches(const Box& o) const { return !cut(o).empty(); }
    };
    struct Entry {
        Box extent;        // the view and its subviews on the screen, in points
        Box own;           // the view's own drawing in its own points
        ui::Size size;     // the size `own` was worked out for
        bool animating = false;
    };

private:
    std::unordered_map<const ui::View*, Entry> last_;
    std::vector<const ui::View*> lastWindows_;
    bool painted_ = false;
};

}  // namespace render
