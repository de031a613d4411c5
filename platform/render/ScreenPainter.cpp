#include "render/ScreenPainter.h"

#include "render/Renderer.h"
#include "ui/Drawing.h"
#include "ui/ImageView.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace render {

using Box = ScreenPainter::Box;

void Box::add(const Box& o) {
    if (o.empty()) return;
    x0 = std::min(x0, o.x0), y0 = std::min(y0, o.y0), x1 = std::max(x1, o.x1), y1 = std::max(y1, o.y1);
}

Box Box::cut(const Box& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
}

namespace {

// Drawing whose reach is not known (a gradient fills whatever clip it gets): it may cover it all.
constexpr Box kEverywhere{-1e9, -1e9, 1e9, 1e9};

Box boxOf(double x, double y, double w, double h) { return {x, y, x + w, y + h}; }

void include(Box& box, double x, double y) {
    box.x0 = std::min(box.x0, x), box.y0 = std::min(box.y0, y);
    box.x1 = std::max(box.x1, x), box.y1 = std::max(box.y1, y);
}

// The box around `box` once mapped by `m`.
Box mapped(const cairo_matrix_t& m, const Box& box) {
    if (box.empty()) return {};
    Box out;
    for (double x : {box.x0, box.x1})
        for (double y : {box.y0, box.y1}) {
            double px = x, py = y;
            cairo_matrix_transform_point(&m, &px, &py);
            include(out, px, py);
        }
    return out;
}

// Where a view's recorded drawing can reach, in its own points: every point of its paths (curve
// control points bound their curves), arcs as whole circles, strokes widened as far as a sharp
// join can reach.
Box recordedReach(const ui::View& view, double w, double h) {
    ui::GraphicsContext context;
    view.drawRect(context, {0, 0, w, h});
    Box reach;
    using Kind = ui::GraphicsContext::Command::Kind;
    for (const auto& c : context.commands()) {
        if (c.kind == Kind::LinearGradient) return kEverywhere;
        if (c.kind != Kind::Fill && c.kind != Kind::Stroke) continue;
        Box path;
        for (const auto& e : c.path.elements()) {
            using E = ui::BezierPath::Element::Kind;
            if (e.kind == E::Close) continue;
            if (e.kind == E::Arc) {
                path.add({e.p[0].x - e.radius, e.p[0].y - e.radius, e.p[0].x + e.radius, e.p[0].y + e.radius});
                continue;
            }
            const int points = e.kind == E::CurveTo ? 3 : 1;
            for (int i = 0; i < points; ++i) include(path, e.p[i].x, e.p[i].y);
        }
        if (path.x1 < path.x0) continue;
        const double grow = c.kind == Kind::Stroke ? 5 * c.lineWidth : 0;  // Cairo's miter limit is 10
        reach.add({path.x0 - grow, path.y0 - grow, path.x1 + grow, path.y1 + grow});
    }
    return reach;
}

// The view's own drawing in its own points, as the renderer draws it: background, border and
// text inside its bounds, an image where its content mode puts it, and its recorded drawing.
Box ownReach(const ui::View& view, double w, double h) {
    Box own = boxOf(0, 0, w, h);
    if (auto* imageView = dynamic_cast<const ui::ImageView*>(&view); imageView && imageView->image()) {
        const ui::Rect r = imageView->imageRectForBounds({0, 0, w, h});
        own.add(boxOf(r.minX(), r.minY(), r.width(), r.height()));
    }
    own.add(recordedReach(view, w, h));
    if (view.layer().masksToBounds()) own = own.cut(boxOf(0, 0, w, h));
    return own;
}

struct Walk {
    double now;
    const std::unordered_map<const ui::View*, ScreenPainter::Entry>& last;
    const std::unordered_set<const ui::View*>& asked;
    std::unordered_map<const ui::View*, ScreenPainter::Entry>& next;
};

// Works out where `view` and its subviews draw at `now`, the same way the renderer places them,
// and writes each down. `changed`: the view or one of its ancestors asked to be redrawn, so what
// it draws may differ from last time.
Box measure(const ui::View& view, const cairo_matrix_t& parent, const Box& clip, bool changed, Walk& walk) {
    if (view.isHidden()) return {};
    changed = changed || walk.asked.count(&view) > 0;
    ScreenPainter::Entry entry;
    const ui::Layer& layer = view.layer();
    entry.animating = view.isAnimating(walk.now) || layer.isAnimating(walk.now);
    const ui::ViewGeometry g = view.presentation(walk.now);
    if (g.alpha * layer.presentationOpacity(walk.now) < 0.004) {
        walk.next[&view] = entry;
        return {};
    }
    const double w = g.bounds.size.width, h = g.bounds.size.height;
    cairo_matrix_t m = parent;
    cairo_matrix_translate(&m, g.center.x, g.center.y);
    ui::Transform t = g.transform;
    if (const double turn = layer.presentationRotation(walk.now); turn != 0)
        t = ui::Transform::rotation(turn).concat(t);
    if (!t.isIdentity()) {
        cairo_matrix_t tm;
        cairo_matrix_init(&tm, t.a, t.b, t.c, t.d, t.tx, t.ty);
        cairo_matrix_multiply(&m, &tm, &m);
    }
    cairo_matrix_translate(&m, -w / 2, -h / 2);

    auto known = walk.last.find(&view);
    entry.size = g.bounds.size;
    if (!changed && !entry.animating && known != walk.last.end() && known->second.size == entry.size)
        entry.own = known->second.own;
    else
        entry.own = ownReach(view, w, h);
    Box reach = entry.own;
    if (layer.shadowOpacity() * layer.shadowColor().a > 0) {
        // The renderer blurs the shadow inside its bounds grown by three deviations and a point.
        const double pad = std::ceil(3 * layer.shadowRadius() / 2) + 1;
        const ui::Size offset = layer.shadowOffset();
        reach.add(boxOf(offset.width - pad, offset.height - pad, w + 2 * pad, h + 2 * pad));
    }
    Box extent = mapped(m, reach).cut(clip);
    Box inner = clip;
    if (layer.masksToBounds()) inner = inner.cut(mapped(m, boxOf(0, 0, w, h)));
    cairo_matrix_t children = m;
    cairo_matrix_translate(&children, -g.bounds.origin.x, -g.bounds.origin.y);
    for (const auto& child : view.subviews()) extent.add(measure(*child, children, inner, changed, walk));
    entry.extent = extent;
    walk.next[&view] = entry;
    return extent;
}

}  // namespace

ui::Rect ScreenPainter::extentOf(const ui::View& view) const {
    auto found = last_.find(&view);
    if (found == last_.end() || found->second.extent.empty()) return {};
    const Box& b = found->second.extent;
    return {b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
}

ScreenPainter::Frame ScreenPainter::paint(cairo_surface_t* surface, double scale, double now,
                                          const ui::DisplayRequest& request, bool everything) {
    Frame frame;
    const int pixelWidth = cairo_image_surface_get_width(surface);
    const int pixelHeight = cairo_image_surface_get_height(surface);
    const Box screen = boxOf(0, 0, pixelWidth / scale, pixelHeight / scale);

    // Where everything is now.
    std::unordered_map<const ui::View*, Entry> next;
    next.reserve(last_.size() + 16);
    const std::unordered_set<const ui::View*> asked(request.views.begin(), request.views.end());
    Walk walk{now, last_, asked, next};
    std::vector<const ui::View*> windows;
    cairo_matrix_t origin;
    cairo_matrix_init_identity(&origin);
    for (const auto& window : ui::Window::windows()) {
        if (!window->isVisible()) continue;
        windows.push_back(window.get());
        measure(*window, origin, screen, request.everything || everything, walk);
    }
    // A window that came, went or changed its place among the others: everything.
    everything = everything || request.everything || !painted_ || windows != lastWindows_;

    // What to draw: where each asked-for or moving view was in the last frame and is now.
    std::vector<Box> parts;
    auto add = [&](const std::unordered_map<const ui::View*, Entry>& map, const ui::View* view) {
        auto found = map.find(view);
        if (found == map.end()) return;
        Box b = found->second.extent.cut(screen);
        if (b.empty()) return;
        // Joined with any part it meets, so the parts stay apart and few.
        for (auto it = parts.begin(); it != parts.end();) {
            if (it->touches(b)) {
                b.add(*it);
                it = parts.erase(it);
            } else {
                ++it;
            }
        }
        parts.push_back(b);
    };
    if (!everything) {
        for (const ui::View* view : request.views) add(last_, view), add(next, view);
        for (const auto& [view, entry] : last_)
            if (entry.animating) add(last_, view), add(next, view);
        for (const auto& [view, entry] : next)
            if (entry.animating) add(last_, view), add(next, view);
    }
    for (const auto& [view, entry] : next) frame.animating |= entry.animating;
    last_ = std::move(next);
    lastWindows_ = std::move(windows);
    if (!everything && parts.empty()) return frame;

    // Whole pixels around each part, a pixel more for the edges Cairo smooths.
    if (everything) parts.assign(1, screen);
    for (const Box& b : parts) {
        Area a;
        a.x = std::max(0, int(std::floor(b.x0 * scale)) - 1);
        a.y = std::max(0, int(std::floor(b.y0 * scale)) - 1);
        a.width = std::min(pixelWidth, int(std::ceil(b.x1 * scale)) + 1) - a.x;
        a.height = std::min(pixelHeight, int(std::ceil(b.y1 * scale)) + 1) - a.y;
        if (a.width > 0 && a.height > 0) frame.areas.push_back(a);
    }
    std::vector<Box> drawn;
    for (const Area& a : frame.areas)
        drawn.push_back(boxOf(a.x / scale, a.y / scale, a.width / scale, a.height / scale));

    cairo_t* cr = cairo_create(surface);
    for (const Area& a : frame.areas) cairo_rectangle(cr, a.x, a.y, a.width, a.height);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    Renderer::drawScreen(cr, now, [&](const ui::View& view) {
        auto found = last_.find(&view);
        if (found == last_.end()) return false;
        return std::none_of(drawn.begin(), drawn.end(), [&](const Box& b) { return b.touches(found->second.extent); });
    });
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    painted_ = true;
    frame.drawn = true;
    return frame;
}

}  // namespace render
