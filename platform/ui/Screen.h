#pragma once
// The device's screen as the views see it, and the display cycle: layout passes and redraw
// requests are coalesced to once per run loop turn.

#include "ui/Geometry.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ui {

class View;

// What has changed since the front end last drew: everything, or what some views show (each with
// its subviews, where it was and where it is now). A view is named by its address, which stays
// usable after the view is gone: what it showed must be drawn over all the same.
struct DisplayRequest {
    bool everything = false;
    std::vector<const View*> views;
    bool any() const { return everything || !views.empty(); }
};

class Screen {
public:
    // The device profile's screen in points (portrait) and its pixel scale.
    static Rect bounds();
    static double scale();

    // Something visible changed: the front end redraws everything on this turn's end.
    static void setNeedsDisplay();
    // What `view` (with its subviews) shows changed: the front end redraws that part.
    static void setNeedsDisplay(const View& view);
    // Read and clear the redraw request.
    static DisplayRequest takeDisplayRequest();
    // The same, for a front end that redraws everything on any change.
    static bool takeNeedsDisplay() { return takeDisplayRequest().any(); }
    // Schedules one layout pass over every window on the main run loop.
    static void scheduleLayout();
    // Runs the pending layout pass now (renderer and automation call it before they read views).
    static void layoutIfNeeded();
};

}  // namespace ui
