#pragma once
// Draws the view trees of the visible windows with Cairo and Pango: presentation values (so
// animations show mid-way), colours with alpha, corner radii, borders, images, text, transforms,
// clipping, window levels and the status bar. Reads the views; never changes them.

#include "ui/Image.h"
#include "ui/Window.h"

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>

namespace render {

class Renderer {
public:
    // Every visible window, bottom to top, at `scale` pixels per point (0: the device's scale).
    // Runs the pending layout pass first.
    static std::shared_ptr<ui::Image> renderScreen(double scale = 0);
    // One window alone.
    static std::shared_ptr<ui::Image> renderWindow(ui::Window& window, double scale = 0);
    // Draws the screen into `cr`, which maps points to its output. Returns true while something
    // drawn is still animating, so the caller knows to draw again on the next frame. A view for
    // which `skip` answers true is passed over with its subviews: a caller that draws only part
    // of the screen skips what lies wholly outside it.
    static bool drawScreen(cairo_t* cr, double now, const std::function<bool(const ui::View&)>& skip = {});

    static bool writePNG(const ui::Image& image, const std::string& path);
    // Renders the screen and writes it as PNG.
    static bool snapshot(const std::string& path, double scale = 0);
};

}  // namespace render
