#include "ui/Window.h"

#include "base/WeakBind.h"
#include "ui/GestureRecognizer.h"
#include "ui/Screen.h"
#include "ui/Touch.h"
#include "ui/ViewController.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

std::vector<std::weak_ptr<Window>>& registry() {
    static std::vector<std::weak_ptr<Window>> r;
    return r;
}
std::weak_ptr<Window> gKey;
uint64_t gOrder = 0;

constexpr double kMultiTapInterval = 0.35;
constexpr double kMultiTapDistance = 10;

}  // namespace

struct Window::Session {
    Touch touch;
    std::shared_ptr<View> view;
    std::vector<std::shared_ptr<GestureRecognizer>> gestures;
    std::shared_ptr<GestureRecognizer> winner;
    bool viewCancelled = false;

    // The winner takes the touch: the touched view hears it cancelled, once.
    void claim(const std::shared_ptr<GestureRecognizer>& g) {
        winner = g;
        if (g->cancelsTouchesInView() && !viewCancelled) {
            viewCancelled = true;
            Touch cancelled = touch;
            cancelled.phase = TouchPhase::Cancelled;
            view->touchesCancelled(cancelled);
        }
    }
};

Window::Window() : Window(Screen::bounds()) {}

Window::Window(const Rect& frame) : View(frame) {}

// Views may outlive their window: a touch still down on one must not leave its gestures waiting
// (a long press would begin on its timer with no window to end it).
Window::~Window() {
    if (session_)
        for (auto& g : session_->gestures) g->reset();
}

void Window::setWindowLevel(WindowLevel level) {
    level_ = level;
    setNeedsDisplay();
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == root_) return;
    if (root_ && root_->isViewLoaded() && root_->view()->superview() == this) {
        if (isVisible()) root_->beginAppearanceTransition(false, false);
        root_->view()->removeFromSuperview();
        if (isVisible()) root_->endAppearanceTransition();
    }
    root_ = std::move(controller);
    if (!root_) return;
    auto view = root_->view();
    Window* other = view->window();
    if (other && other != this) return;  // a reference to a controller shown elsewhere
    view->setFrame(bounds());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    if (isVisible()) root_->beginAppearanceTransition(true, false);
    insertSubview(view, 0);
    if (isVisible()) root_->endAppearanceTransition();
}

void Window::orderFront() {
    auto self = base::sharedSelf(this);
    auto& r = registry();
    std::erase_if(r, [&](const std::weak_ptr<Window>& w) { return w.expired() || w.lock() == self; });
    r.push_back(self);
    order_ = ++gOrder;
    bool wasShown = shown_;
    shown_ = true;
    setNeedsLayout();
    if (!wasShown && root_ && root_->isViewLoaded() && root_->view()->window() == this) {
        root_->beginAppearanceTransition(true, false);
        root_->endAppearanceTransition();
    }
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    orderFront();
    makeKeyWindow();
}

void Window::makeVisible() {
    setHidden(false);
    orderFront();
}

void Window::makeKeyWindow() { gKey = base::sharedSelf(this); }

void Window::resignKeyWindow() {
    if (gKey.lock().get() == this) gKey.reset();
}

bool Window::isKeyWindow() const { return gKey.lock().get() == this; }

bool Window::isVisible() const { return shown_ && !isHidden(); }

std::vector<std::shared_ptr<Window>> Window::windows() {
    std::vector<std::shared_ptr<Window>> out;
    for (auto& w : registry())
        if (auto s = w.lock()) out.push_back(s);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        if (a->level_ != b->level_) return a->level_ < b->level_;
        return a->order_ < b->order_;
    });
    return out;
}

std::shared_ptr<Window> Window::keyWindow() { return gKey.lock(); }

std::shared_ptr<View> Window::firstResponder() const {
    auto responder = View::currentFirstResponder();
    return responder && responder->window() == this ? responder : nullptr;
}

std::shared_ptr<Window> Window::windowAt(Point p) {
    auto all = windows();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        auto& w = *it;
        if (!w->isVisible()) continue;
        Point local{p.x - w->frame().origin.x + w->bounds().origin.x, p.y - w->frame().origin.y + w->bounds().origin.y};
        if (w->hitTest(local)) return w;
    }
    return nullptr;
}

void Window::sendScroll(Point point, double dx, double dy) {
    if (auto hit = hitTest(point)) hit->scrollWheel(dx, dy);
}

void Window::sendTouch(TouchPhase phase, Point point, double timestamp) {
    auto keep = shared_from_this();
    if (phase == TouchPhase::Began && !beginSession(point, timestamp)) return;
    if (!session_) return;
    auto held = session_;
    Session& s = *held;
    // A recogniser taken off its view, or whose view died, since the touch began is out of it.
    std::erase_if(s.gestures, [](const std::shared_ptr<GestureRecognizer>& g) { return !g->view(); });
    s.touch.previousLocationInWindow = s.touch.locationInWindow;
    s.touch.locationInWindow = point;
    s.touch.timestamp = timestamp;
    s.touch.phase = phase;
    if (!deliverToGestures(held) || !deliverToView(held)) return;
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) endSession(point, timestamp);
}

// A new touch cancels the one still down, then goes to the view under it and to the enabled
// gestures of that view and its ancestors that will take it. False when it lands on no view.
bool Window::beginSession(Point point, double timestamp) {
    if (session_) sendTouch(TouchPhase::Cancelled, session_->touch.locationInWindow, timestamp);
    auto hit = hitTest(point);
    if (!hit) return false;
    session_ = std::make_shared<Session>();
    Session& s = *session_;
    bool repeat = timestamp - lastTapTime_ <= kMultiTapInterval &&
                  std::hypot(point.x - lastTapPoint_.x, point.y - lastTapPoint_.y) <= kMultiTapDistance;
    lastTapCount_ = repeat ? lastTapCount_ + 1 : 1;
    s.touch = Touch{TouchPhase::Began, point, point, timestamp, lastTapCount_, hit, this};
    s.view = hit;
    for (View* v = hit.get(); v; v = v->superview())
        for (auto& g : v->gestureRecognizers()) {
            if (!g->isEnabled()) continue;
            g->reset();
            if (auto d = g->delegate(); d && !d->gestureRecognizerShouldReceiveTouch(*g, s.touch)) continue;
            s.gestures.push_back(g);
        }
    return true;
}

// Gestures first, innermost first; the first to recognise takes the touch from the rest.
bool Window::deliverToGestures(const std::shared_ptr<Session>& held) {
    Session& s = *held;
    for (auto& g : std::vector(s.gestures)) {
        if (s.winner && g != s.winner) continue;
        if (!g->isActive() || g->state() == GestureState::Ended) continue;
        switch (s.touch.phase) {
        case TouchPhase::Began: g->touchBegan(s.touch); break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary: g->touchMoved(s.touch); break;
        case TouchPhase::Ended: g->touchEnded(s.touch); break;
        case TouchPhase::Cancelled: g->touchCancelled(s.touch); break;
        }
        if (superseded(held)) return false;
        if (!s.winner && g->hasRecognized()) {
            for (auto& other : std::vector(s.gestures))
                if (other != g) other->fail();
            if (superseded(held)) return false;
            s.claim(g);
            if (superseded(held)) return false;
        }
    }
    // A long press may have begun on its timer since the last event.
    if (!s.winner)
        for (auto& g : s.gestures)
            if (g->hasRecognized()) {
                s.claim(g);
                break;
            }
    return !superseded(held);
}

// The touched view hears the touch unless a gesture has taken it.
bool Window::deliverToView(const std::shared_ptr<Session>& held) {
    Session& s = *held;
    if (s.viewCancelled) return true;
    switch (s.touch.phase) {
    case TouchPhase::Began: s.view->touchesBegan(s.touch); break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary: s.view->touchesMoved(s.touch); break;
    case TouchPhase::Ended: s.view->touchesEnded(s.touch); break;
    case TouchPhase::Cancelled: s.view->touchesCancelled(s.touch); break;
    }
    return !superseded(held);
}

// An ended touch is remembered for counting the taps of the next; the gestures start over.
void Window::endSession(Point point, double timestamp) {
    if (session_->touch.phase == TouchPhase::Ended) {
        lastTapPoint_ = point;
        lastTapTime_ = timestamp;
    }
    auto gestures = std::move(session_->gestures);
    session_.reset();
    for (auto& g : gestures) g->reset();
}

}  // namespace ui
