#include "ui/Screen.h"

#include "base/DeviceProfile.h"
#include "base/RunLoop.h"
#include "ui/Window.h"

#include <memory>

namespace ui {

namespace {

bool gNeedsDisplay = true;
bool gLayoutRequested = false;
// Alive while a layout pass is queued on the run loop; a loop that drops its queue (tests
// start afresh) drops the token with it, so the next request queues a new pass.
std::weak_ptr<int> gQueuedPass;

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
    gLayoutRequested = true;
    if (!gQueuedPass.expired()) return;
    auto token = std::make_shared<int>(0);
    gQueuedPass = token;
    base::RunLoop::main().post([token] { layoutIfNeeded(); });
}

void Screen::layoutIfNeeded() {
    // Layout may ask for more layout; a few rounds settle any sane tree.
    for (int round = 0; round < 4 && gLayoutRequested; ++round) {
        gLayoutRequested = false;
        for (auto& w : Window::windows())
            if (w->isVisible()) w->layoutIfNeeded();
    }
}

}  // namespace ui
