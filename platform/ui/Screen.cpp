#include "ui/Screen.h"

#include "base/DeviceProfile.h"
#include "base/RunLoop.h"
#include "ui/Window.h"

namespace ui {

namespace {

bool gNeedsDisplay = true;
bool gLayoutScheduled = false;
base::RunLoop* gLayoutLoop = nullptr;

}  // namespace

Rect Screen::bounds() {
    const auto& p = base::DeviceProfile::current();
    return {0, 0, p.screenWidth, p.screenHeight};
}

double Screen::scale() { return base::DeviceProfile::current().scale; }

void Screen::setNeedsDisplay() { gNeedsDisplay = true; }

bool Screen::takeNeedsDisplay() {
    bool needed = gNeedsDisplay;
    gNeedsDisplay = false;
    return needed;
}

void Screen::scheduleLayout() {
    gNeedsDisplay = true;
    base::RunLoop* loop = &base::RunLoop::main();
    // A loop replaced since the last request (tests start fresh loops) never ran it.
    if (gLayoutScheduled && gLayoutLoop == loop) return;
    gLayoutScheduled = true;
    gLayoutLoop = loop;
    loop->post([] { layoutIfNeeded(); });
}

void Screen::layoutIfNeeded() {
    gLayoutScheduled = false;
    // Layout may ask for more layout; a few rounds settle any sane tree.
    for (int round = 0; round < 4; ++round) {
        bool any = false;
        for (auto& w : Window::windows()) {
            if (!w->isVisible()) continue;
            w->layoutIfNeeded();
            any = true;
        }
        if (!any || !gLayoutScheduled) break;
        gLayoutScheduled = false;
    }
}

}  // namespace ui
