/*
 * Renders the visible windows' view trees with Cairo, and can also render them into an offscreen
 * image. drawScreen walks the windows bottom to top and slots the status bar in by window level.
 * drawView places each view by its presentation geometry at `now` and handles opacity groups. It
 * draws the shadow, then drawContent, which draws the background, recorded drawing, image or text,
 * subviews (recursing into drawView), scroll indicators and border. One DrawState is threaded by
 * reference through the whole recursion: it carries the time, the Pango context and the skip test,
 * and collects whether anything is animating. renderWith wraps a draw in an ARGB32 surface and
 * copies it into a ui::Image.
 */
#include "render/Renderer.h"

#include "base/Clock.h"
#include "ui/Application.h"
#include "ui/Drawing.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <fstream>

namespace render {

namespace {

// One per drawScreen or renderWindow call. `animating` only ever turns true and becomes
// drawScreen's result. `skip` points at the caller's function, so it is valid only during that
// call; null means every view is drawn.
struct DrawState {
    double now = 0;
    bool animating = false;
    PangoContext* pango = nullptr;
    const std::function<bool(const ui::View&)>* skip = nullptr;
};

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // The radius is clamped to half the shorter side, so w=40, h=20, r=15 gives r=10 (a pill); a
    // negative radius becomes 0 and falls through to a plain rectangle.
    r = std::max(0.0, std::min(r, std::min(w, h) / 2));
    if (r <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // A new sub-path keeps the first arc from being joined by a line to any current point; the
    // corners then run clockwise from the top right.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void setColor(cairo_t* cr, const ui::Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// The surface wraps the image's own pixel buffer, which Cairo does not copy, so the image must
// outlive the surface; rows are taken as packed at four bytes per pixel.
cairo_surface_t* surfaceOf(const ui::Image& image) {
    return cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.pixels().data())), CAIRO_FORMAT_ARGB32,
        image.pixelWidth(), image.pixelHeight(), image.pixelWidth() * 4);
}

// Draws the part `src` (pixels) of the image into `dst` (points).
void drawPatch(cairo_t* cr, cairo_surface_t* s, ui::Rect src, ui::Rect dst) {
    // Empty patches are skipped, which also keeps the scale below from dividing by zero; a
    // nine-part image whose caps meet has a zero-width middle.
    if (src.width() <= 0 || src.height() <= 0 || dst.width() <= 0 || dst.height() <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, dst.origin.x, dst.origin.y, dst.size.width, dst.size.height);
    cairo_clip(cr);
    cairo_translate(cr, dst.origin.x, dst.origin.y);
    // Maps source pixels onto destination points: 10 source pixels drawn into 5 points scale by
    // 0.5, and the source offset puts src.origin at dst.origin.
    cairo_scale(cr, dst.size.width / src.size.width, dst.size.height / src.size.height);
    cairo_set_source_surface(cr, s, -src.origin.x, -src.origin.y);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Padding repeats the edge pixels, so filtering at a patch boundary does not blend in
    // transparency from outside the patch.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_restore(cr);
}

void drawImage(cairo_t* cr, const ui::Image& image, const ui::Rect& dst, bool dimmed) {
    cairo_surface_t* s = surfaceOf(image);
    // Cap insets are in points; source edges are multiplied by the image scale and destination
    // edges are not. A 5-point left cap at scale 2 takes 10 source pixels into 5 points.
    double k = image.scale();
    double pw = image.pixelWidth(), ph = image.pixelHeight();
    if (image.isResizable()) {
        // Nine parts: the caps keep their size, the middle stretches.
        const ui::EdgeInsets& c = image.capInsets();
        double sx[4] = {0, c.left * k, pw - c.right * k, pw};
        double sy[4] = {0, c.top * k, ph - c.bottom * k, ph};
        double dx[4] = {dst.minX(), dst.minX() + c.left, dst.maxX() - c.right, dst.maxX()};
        double dy[4] = {dst.minY(), dst.minY() + c.top, dst.maxY() - c.bottom, dst.maxY()};
        // i walks rows and j walks columns of the 3×3 grid. Only the middle row and column change
        // size between source and destination.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                drawPatch(cr, s, {sx[j], sy[i], sx[j + 1] - sx[j], sy[i + 1] - sy[i]},
                          {dx[j], dy[i], dx[j + 1] - dx[j], dy[i + 1] - dy[i]});
    } else {
        drawPatch(cr, s, {0, 0, pw, ph}, dst);
    }
    // Dimming masks 30% black through the image's own alpha, stretched over the whole destination,
    // so only the image's opaque parts darken.
    if (dimmed) {
        cairo_save(cr);
        cairo_translate(cr, dst.origin.x, dst.origin.y);
        cairo_scale(cr, dst.size.width / pw, dst.size.height / ph);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
        cairo_mask_surface(cr, s, 0, 0);
        cairo_restore(cr);
    }
    // This frees only the wrapper; the pixels stay with the image.
    cairo_surface_destroy(s);
}

void tracePath(cairo_t* cr, const ui::BezierPath& path) {
    // Starting a fresh path keeps leftover segments from an earlier command out of this clip, fill
    // or stroke.
    cairo_new_path(cr);
    using Kind = ui::BezierPath::Element::Kind;
    for (const auto& e : path.elements()) {
        switch (e.kind) {
        case Kind::MoveTo: cairo_move_to(cr, e.p[0].x, e.p[0].y); break;
        case Kind::LineTo: cairo_line_to(cr, e.p[0].x, e.p[0].y); break;
        case Kind::CurveTo: cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y); break;
        case Kind::Arc:
            // Angles grow clockwise on screen (y points down), as Cairo's do.
            if (e.clockwise) cairo_arc(cr, e.p[0].x, e.p[0].y, e.radius, e.startAngle, e.endAngle);
            else cairo_arc_negative(cr, e.p[0].x, e.p[0].y, e.radius, e.startAngle, e.endAngle);
            break;
        case Kind::Close: cairo_close_path(cr); break;
        }
    }
}

// Paints the clip with a linear gradient. An end that is not extended paints nothing beyond it:
// the gradient is padded, then clipped to the half-plane on the painted side of that end.
void paintLinearGradient(cairo_t* cr, const ui::GraphicsContext::Command& c) {
    // Without stops nothing is painted.
    if (c.stops.empty()) return;
    cairo_pattern_t* pattern = cairo_pattern_create_linear(c.start.x, c.start.y, c.end.x, c.end.y);
    for (const auto& stop : c.stops)
        cairo_pattern_add_color_stop_rgba(pattern, std::clamp(stop.location, 0.0, 1.0), stop.color.r, stop.color.g,
                                          stop.color.b, stop.color.a);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_save(cr);
    double dx = c.end.x - c.start.x, dy = c.end.y - c.start.y;
    double length = std::hypot(dx, dy);
    // A zero-length gradient gets no half-plane clipping; only the padded pattern is painted.
    if (length > 0) {
        double ux = dx / length, uy = dy / length;  // along the gradient
        double nx = -uy, ny = ux;                    // across it
        // A quad 1e6 points across stands in for a half-plane whose edge passes through `from`,
        // across the gradient, and reaches along it in `direction`. For start (0,0) and end
        // (100,0), halfPlane(start, 1) keeps x ≥ 0.
        const double far = 1e6;
        auto halfPlane = [&](ui::Point from, double direction) {
            cairo_new_path(cr);
            cairo_move_to(cr, from.x + nx * far, from.y + ny * far);
            cairo_line_to(cr, from.x - nx * far, from.y - ny * far);
            cairo_line_to(cr, from.x - nx * far + ux * far * direction, from.y - ny * far + uy * far * direction);
            cairo_line_to(cr, from.x + nx * far + ux * far * direction, from.y + ny * far + uy * far * direction);
            cairo_close_path(cr);
            cairo_clip(cr);
        };
        // Each clip intersects the current one, so with neither option the paint is confined to
        // the band between the two ends.
        if (!(c.options & ui::GradientDrawsBeforeStartLocation)) halfPlane(c.start, 1);
        if (!(c.options & ui::GradientDrawsAfterEndLocation)) halfPlane(c.end, -1);
    }
    // cairo_paint covers the whole current clip, so the caller's clip bounds the gradient.
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
}

// Plays back what a view recorded in its drawRect.
void drawRecorded(cairo_t* cr, const ui::View& view, double w, double h) {
    // The view records into a fresh context on each draw, with bounds at the origin, the same
    // coordinates the playback uses.
    ui::GraphicsContext context;
    view.drawRect(context, {0, 0, w, h});
    if (context.commands().empty()) return;
    cairo_save(cr);
    // Counts the recording's own saves. A Restore with nothing to match is dropped so it cannot
    // pop the renderer's states, and saves left open are undone after the loop.
    int depth = 0;
    using Kind = ui::GraphicsContext::Command::Kind;
    for (const auto& c : context.commands()) {
        switch (c.kind) {
        case Kind::Save:
            cairo_save(cr);
            ++depth;
            break;
        case Kind::Restore:
            if (depth > 0) {
                cairo_restore(cr);
                --depth;
            }
            break;
        case Kind::Clip:
            tracePath(cr, c.path);
            cairo_clip(cr);
            break;
        case Kind::Fill:
            tracePath(cr, c.path);
            setColor(cr, c.color);
            cairo_fill(cr);
            break;
        case Kind::Stroke:
            tracePath(cr, c.path);
            setColor(cr, c.color);
            cairo_set_line_width(cr, c.lineWidth);
            cairo_stroke(cr);
            break;
        case Kind::LinearGradient: paintLinearGradient(cr, c); break;
        }
    }
    while (depth-- > 0) cairo_restore(cr);
    // The outer save keeps the recording's clips, colour and line width from leaking into the rest
    // of drawContent.
    cairo_restore(cr);
}

void drawText(cairo_t* cr, DrawState& st, const ui::Label& label, double w, double h) {
    if (label.text().empty()) return;
    // The text rect supplies only the vertical position; x is worked out below.
    ui::Rect textRect = label.textRectForBounds({0, 0, w, h});
    pango_cairo_update_context(cr, st.pango);
    // A single-line clipping label is laid out at width -1, which Pango treats as no wrapping; any
    // other label wraps at the view's width.
    PangoLayout* layout = ui::createTextLayout(st.pango, label.text(), label.style(),
                                               label.numberOfLines() == 1 &&
                                                       label.lineBreakMode() == ui::LineBreakMode::Clip
                                                   ? -1
                                                   : w);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double x = 0;
    // Alignment is applied here only to unwrapped layouts, by moving the origin: w=100 and text 60
    // wide give x=20 centred or 40 right-aligned. Text wider than the view gets a negative x.
    if (pango_layout_get_width(layout) < 0) {
        double tw = logical.width / double(PANGO_SCALE);
        if (label.textAlignment() == ui::TextAlignment::Center) x = (w - tw) / 2;
        else if (label.textAlignment() == ui::TextAlignment::Right) x = w - tw;
    }
    cairo_save(cr);
    // The clip keeps unwrapped or overlong text inside the label's bounds.
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    setColor(cr, label.textColor());
    cairo_move_to(cr, x, textRect.origin.y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    // The layout created above is owned here and released after drawing.
    g_object_unref(layout);
}

// Thin bars along the right and bottom edges while the content moves, sized and placed in
// proportion to the visible part of the content.
void drawScrollIndicators(cairo_t* cr, const ui::ScrollView& scroll, const ui::Rect& b) {
    // Indicators show only while the content is being dragged or is decelerating.
    if (!scroll.isDragging() && !scroll.isDecelerating()) return;
    ui::Size content = scroll.contentSize();
    const double thickness = 2.5, inset = 2;
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    if (scroll.showsVerticalScrollIndicator() && content.height > b.height()) {
        // Bar length is the visible share of the track, at least 7 points. With a height of 500
        // and content 2000, length is 125. At origin.y 750 of 1500 scrollable, the fraction is 0.5
        // and y is 375×0.5 = 187.5.
        double length = std::max(7.0, b.height() * b.height() / content.height);
        // The clamp keeps the bar inside the track when the content bounces past either end.
        double y = (b.height() - length) * std::clamp(b.origin.y / (content.height - b.height()), 0.0, 1.0);
        roundedRect(cr, b.width() - thickness - inset, y, thickness, length, thickness / 2);
        cairo_fill(cr);
    }
    if (scroll.showsHorizontalScrollIndicator() && content.width > b.width()) {
        double length = std::max(7.0, b.width() * b.width() / content.width);
        double x = (b.width() - length) * std::clamp(b.origin.x / (content.width - b.width()), 0.0, 1.0);
        roundedRect(cr, x, b.height() - thickness - inset, length, thickness, thickness / 2);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// drawContent and drawView call each other, so one of them must be declared first.
void drawView(cairo_t* cr, DrawState& st, const ui::View& view);

// Everything a view shows, in its own coordinates: background, own drawing, image or text,
// subviews, scroll indicators and border.
void drawContent(cairo_t* cr, DrawState& st, const ui::View& view, const ui::ViewGeometry& g) {
    const ui::Layer& layer = view.layer();
    double w = g.bounds.size.width, h = g.bounds.size.height;
    double radius = layer.cornerRadius();
    // The background is filled before the clip is set, rounded by the corner radius.
    if (!g.backgroundColor.isClear()) {
        roundedRect(cr, 0, 0, w, h, radius);
        setColor(cr, g.backgroundColor);
        cairo_fill(cr);
    }
    // The view's own clip holds for its content, not for its border; the clips of its ancestors
    // (a list scrolled past it) hold for both.
    cairo_save(cr);
    if (layer.masksToBounds()) {
        roundedRect(cr, 0, 0, w, h, radius);
        cairo_clip(cr);
    }
    drawRecorded(cr, view, w, h);
    // An image or text is drawn over the recorded drawing; the casts are tried in this order, so a
    // view takes only the first match.
    if (auto* imageView = dynamic_cast<const ui::ImageView*>(&view)) {
        if (auto image = imageView->image()) {
            ui::Rect r = imageView->imageRectForBounds({0, 0, w, h});
            drawImage(cr, *image, r, imageView->isDimmed());
        }
    } else if (auto* label = dynamic_cast<const ui::Label*>(&view)) {
        drawText(cr, st, *label, w, h);
    }
    // Subviews are placed in their superview's bounds coordinates, so shifting by -bounds.origin
    // scrolls them: a bounds origin y of 100 draws a child at y 150 at 50.
    cairo_save(cr);
    cairo_translate(cr, -g.bounds.origin.x, -g.bounds.origin.y);
    for (const auto& child : view.subviews()) drawView(cr, st, *child);
    cairo_restore(cr);

    // Indicators come after the subviews and the translate restore: they sit on top, inside the
    // clip, in unscrolled coordinates.
    if (auto* scroll = dynamic_cast<const ui::ScrollView*>(&view)) drawScrollIndicators(cr, *scroll, g.bounds);
    cairo_restore(cr);

    // The stroke is inset by half its width so the whole border lies inside the view, and the
    // radius shrinks by the same amount to follow the outer curve.
    if (layer.borderWidth() > 0 && !layer.borderColor().isClear()) {
        double bw = layer.borderWidth();
        roundedRect(cr, bw / 2, bw / 2, w - bw, h - bw, std::max(0.0, radius - bw / 2));
        cairo_set_line_width(cr, bw);
        setColor(cr, layer.borderColor());
        cairo_stroke(cr);
    }
}

// Three box blurs in each direction come close to a Gaussian of deviation `sigma` (pixels).
void blurAlpha(cairo_surface_t* surface, double sigma) {
    // For sigma 4, k is 3 and each box spans 7 pixels; for sigma below about 0.57, k is 0 and
    // nothing is blurred.
    int k = int(std::lround(sigma * 0.87));  // half-width of each box: sqrt(3)/2 of sigma
    if (k < 1) return;
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Each row or column is copied out first so the in-place writes do not feed back into the
    // running sum.
    std::vector<unsigned char> line(size_t(std::max(width, height)));
    auto pass = [&](unsigned char* start, int count, int step) {
        for (int i = 0; i < count; ++i) line[size_t(i)] = start[i * step];
        int sum = 0, span = 2 * k + 1;
        // The window starts centred on pixel 0, and pixels beyond either end count as 0, so alpha
        // fades out at the edges.
        for (int i = -k; i <= k; ++i) sum += (i >= 0 && i < count) ? line[size_t(i)] : 0;
        for (int i = 0; i < count; ++i) {
            // A running sum slides the window: the pixel leaving on the left is subtracted and the
            // one entering on the right is added.
            start[i * step] = static_cast<unsigned char>(sum / span);
            int out = i - k, in = i + k + 1;
            if (out >= 0) sum -= line[size_t(out)];
            if (in < count) sum += line[size_t(in)];
        }
    };
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < height; ++y) pass(data + size_t(y) * size_t(stride), width, 1);
        for (int x = 0; x < width; ++x) pass(data + x, height, stride);
    }
    // Direct writes to the data sit between the flush and mark_dirty, as Cairo requires.
    cairo_surface_mark_dirty(surface);
}

// The layer's shadow: the alpha of its shadow path (or of its drawn content), blurred, tinted
// and moved by the offset, drawn before the content.
void drawShadow(cairo_t* cr, DrawState& st, const ui::View& view, const ui::ViewGeometry& g) {
    const ui::Layer& layer = view.layer();
    double opacity = layer.shadowOpacity() * layer.shadowColor().a;
    if (opacity <= 0) return;
    double w = g.bounds.size.width, h = g.bounds.size.height;
    double dx = 1, dy = 0;
    // The device length of a one-point vector gives the current scale, including any transforms,
    // so the mask matches the output resolution; rotation leaves that length unchanged.
    cairo_user_to_device_distance(cr, &dx, &dy);
    double scale = std::max(0.01, std::hypot(dx, dy));
    double sigma = layer.shadowRadius() / 2;
    // The padding leaves room for the blur's tail: a shadow radius of 8 gives sigma 4 and padding
    // 13.
    double pad = std::ceil(3 * sigma) + 1;
    int pw = int(std::ceil((w + 2 * pad) * scale)), ph = int(std::ceil((h + 2 * pad) * scale));
    // The shadow is dropped when its mask would be empty or over 4e7 pixels.
    if (pw <= 0 || ph <= 0 || double(pw) * ph > 4e7) return;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, pw, ph);
    cairo_t* m = cairo_create(mask);
    cairo_scale(m, scale, scale);
    cairo_translate(m, pad, pad);
    if (const auto& path = layer.shadowPath()) {
        tracePath(m, *path);
        cairo_set_source_rgba(m, 0, 0, 0, 1);
        cairo_fill(m);
    } else {
        // The shadow takes its shape from the whole content, however little of it is redrawn.
        DrawState whole = st;
        whole.skip = nullptr;
        drawContent(m, whole, view, g);
        st.animating |= whole.animating;
    }
    cairo_destroy(m);
    blurAlpha(mask, sigma * scale);
    cairo_save(cr);
    // Undoes the padding and applies the offset, then scales by 1/scale so mask pixels map back to
    // points.
    cairo_translate(cr, layer.shadowOffset().width - pad, layer.shadowOffset().height - pad);
    cairo_scale(cr, 1 / scale, 1 / scale);
    const ui::Color& c = layer.shadowColor();
    cairo_set_source_rgba(cr, c.r, c.g, c.b, opacity);
    cairo_mask_surface(cr, mask, 0, 0);
    cairo_restore(cr);
    cairo_surface_destroy(mask);
}

void drawView(cairo_t* cr, DrawState& st, const ui::View& view) {
    // A hidden or skipped view is passed over with all its subviews.
    if (view.isHidden()) return;
    if (st.skip && (*st.skip)(view)) return;
    ui::ViewGeometry g = view.presentation(st.now);
    const ui::Layer& layer = view.layer();
    // The flag is raised before the alpha test below, so a view fading in from zero keeps frames
    // coming.
    if (view.isAnimating(st.now) || layer.isAnimating(st.now)) st.animating = true;
    double alpha = g.alpha * layer.presentationOpacity(st.now);
    // Below about 1/255 nothing would show, so the view and its subtree are skipped.
    if (alpha < 0.004) return;
    double w = g.bounds.size.width, h = g.bounds.size.height;

    cairo_save(cr);
    // Transforms act about the view's centre: move to the centre, transform, then step back to the
    // top-left corner. The layer's presentation rotation is combined with the view's transform.
    cairo_translate(cr, g.center.x, g.center.y);
    ui::Transform t = g.transform;
    double extraRotation = layer.presentationRotation(st.now);
    if (extraRotation != 0) t = ui::Transform::rotation(extraRotation).concat(t);
    if (!t.isIdentity()) {
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
        cairo_transform(cr, &m);
    }
    cairo_translate(cr, -w / 2, -h / 2);
    // With partial alpha, the shadow and content are drawn into a group and painted once with that
    // alpha, so overlapping subviews do not show through each other.
    bool group = alpha < 0.999;
    if (group) cairo_push_group(cr);
    drawShadow(cr, st, view, g);
    drawContent(cr, st, view, g);
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
}

// The phone's status bar: signal dots and a battery, dark or light by the application's style.
void drawStatusBar(cairo_t* cr) {
    auto& app = ui::Application::shared();
    if (app.isStatusBarHidden()) return;
    double w = ui::Screen::bounds().width();
    // Light content draws white; every other style draws black.
    double c = app.statusBarStyle() == ui::StatusBarStyle::LightContent ? 1 : 0;
    cairo_save(cr);
    cairo_set_source_rgba(cr, c, c, c, 1);
    // Five signal dots, 6.5 points apart, starting at x=7.
    for (int i = 0; i < 5; ++i) {
        cairo_arc(cr, 7 + i * 6.5, 10, 2.5, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    cairo_set_line_width(cr, 1);
    // The half-point offsets put the 1-point outline on whole pixels at scale 1. After it come the
    // battery's filled body and its nub.
    cairo_rectangle(cr, w - 30.5, 5.5, 22, 9);
    cairo_stroke(cr);
    cairo_rectangle(cr, w - 29, 7, 19, 6);
    cairo_rectangle(cr, w - 8, 8, 1.5, 4);
    cairo_fill(cr);
    cairo_restore(cr);
}

PangoContext* pangoContext() {
    // Created on the first call and kept for the life of the process; every draw shares it.
    static PangoContext* context = [] {
        PangoContext* c = pango_font_map_create_context(pango_cairo_font_map_get_default());
        ui::configurePangoContext(c);
        return c;
    }();
    return context;
}

std::shared_ptr<ui::Image> renderWith(double scale, const std::function<void(cairo_t*)>& paint) {
    // A scale of 0 or less means the device's scale.
    if (scale <= 0) scale = ui::Screen::scale();
    ui::Rect screen = ui::Screen::bounds();
    // The pixel size is rounded from points: a 320×480 screen at scale 2 gives 640×960.
    int pw = int(std::lround(screen.width() * scale)), ph = int(std::lround(screen.height() * scale));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(s);
    // Painting black first makes any area no window covers opaque black.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    // The rows are copied without the stride padding into the packed buffer the image takes.
    std::vector<uint32_t> px(size_t(pw) * size_t(ph));
    const unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < ph; ++y)
        std::memcpy(&px[size_t(y) * size_t(pw)], data + size_t(y) * size_t(stride), size_t(pw) * 4);
    cairo_surface_destroy(s);
    return ui::Image::withPixels(pw, ph, std::move(px), scale);
}

}  // namespace

bool Renderer::drawScreen(cairo_t* cr, double now, const std::function<bool(const ui::View&)>& skip) {
    // The skip pointer is set only when a test was given, so an empty function counts as none.
    DrawState st{now, false, pangoContext(), skip ? &skip : nullptr};
    bool statusDrawn = false;
    for (auto& window : ui::Window::windows()) {
        if (!window->isVisible()) continue;
        // Windows come bottom to top. The status bar is drawn once, just before the first visible
        // window above status-bar level, so those windows cover it. With no such window it is
        // drawn after all the others.
        if (!statusDrawn && window->windowLevel() > ui::WindowLevelStatusBar) {
            drawStatusBar(cr);
            statusDrawn = true;
        }
        drawView(cr, st, *window);
    }
    if (!statusDrawn) drawStatusBar(cr);
    return st.animating;
}

std::shared_ptr<ui::Image> Renderer::renderScreen(double scale) {
    // The pending layout runs first so the frames drawn are current.
    ui::Screen::layoutIfNeeded();
    return renderWith(scale, [](cairo_t* cr) { drawScreen(cr, base::Clock::monotonicNow()); });
}

std::shared_ptr<ui::Image> Renderer::renderWindow(ui::Window& window, double scale) {
    ui::Screen::layoutIfNeeded();
    window.layoutIfNeeded();
    return renderWith(scale, [&](cairo_t* cr) {
        // Only this window is drawn, with no status bar, and its animating flag is not returned.
        DrawState st{base::Clock::monotonicNow(), false, pangoContext()};
        drawView(cr, st, window);
    });
}

bool Renderer::writePNG(const ui::Image& image, const std::string& path) {
    auto data = image.pngData();
    // With no PNG data, false is returned before any file is created.
    if (data.empty()) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // The stream's state reports whether both the open and the write succeeded.
    return bool(out);
}

bool Renderer::snapshot(const std::string& path, double scale) {
    auto image = renderScreen(scale);
    // False when rendering gave no image or the write failed.
    return image && writePNG(*image, path);
}

}  // namespace render
