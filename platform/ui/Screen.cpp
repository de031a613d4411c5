#include "ui/Screen.h"

#include "base/DeviceProfile.h"
#include "base/RunLoop.h"
#include "ui/Window.h"

#include <memory>
#include <utility>

namespace ui {

namespace {

DisplayRequest gRequest{true, {}};
// Past this many views a request is taken as everything: a window left hidden for long keeps
// gathering changes it will draw whole anyway.
constexpr size_t kMostViews = 512;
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

void Screen::setNeedsDisplay() {
    gRequest.everything = true;
    gRequest.views.clear();
}

void Screen::setNeedsDisplay(const View& view) {
    if (gRequest.everything) return;
    if (!gRequest.views.empty() && gRequest.views.back() == &view) return;
    if (gRequest.views.size() >= kMostViews) return setNeedsDisplay();
    gRequest.views.push_back(&view);
}

DisplayRequest Screen::takeDisplayRequest() { return std::exchange(gRequest, DisplayRequest{}); }

void Screen::scheduleLayout() {
    // What the layout moves asks for its own redraw; a pass that moves nothing draws nothing.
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
