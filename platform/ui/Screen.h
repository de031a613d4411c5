#pragma once
// The device's screen as the views see it, and the display cycle: layout passes and redraw
// requests are coalesced to once per run loop turn.

#include "ui/Geometry.h"

#include <functional>

namespace ui {

class Screen {
public:
    // The device profile's screen in points (portrait) and its pixel scale.
    static Rect bounds();
    static double scale();

    // Something visible changed: the front end redraws on this turn's end.
    static void setNeedsDisplay();
    // Read and clear the redraw request.
    static bool takeNeedsDisplay();
    // Schedules one layout pass over every window on the main run loop.
    static void scheduleLayout();
    // Runs the pending layout pass now (renderer and automation call it before they read views).
    static void layoutIfNeeded();
};

}  // namespace ui
