/*
 * Turns a stream of touch phases into gesture states. Each subclass records the latest touch
 * through remember() and changes state only through transition(), where the delegate and the
 * touched view chain can refuse a start and where the registered actions are called. A recogniser
 * starts in Possible and leaves it once per touch sequence, either to Began/Changed/Ended or to
 * Failed/Cancelled; reset() puts it back in Possible for the next sequence.
 */
#include "ui/GestureRecognizer.h"

#include "base/Clock.h"
#include "base/RunLoop.h"
#include "base/WeakBind.h"
#include "ui/Touch.h"
#include "ui/View.h"

#include <cmath>

namespace ui {

namespace {

constexpr double kSlop = 10;

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

Point Touch::locationInView(const View* v) const {
    if (!v) return locationInWindow;
    return v->convertPointFromView(locationInWindow, nullptr);
}

Point Touch::previousLocationInView(const View* v) const {
    if (!v) return previousLocationInWindow;
    return v->convertPointFromView(previousLocationInWindow, nullptr);
}

GestureRecognizer::GestureRecognizer(Action action) {
    if (action) actions_.push_back(std::move(action));
}

void GestureRecognizer::setEnabled(bool enabled) {
    enabled_ = enabled;
    // Disabling while Began, Changed or Ended moves to Cancelled and calls the actions; in any
    // other state only the flag changes.
    if (!enabled && hasRecognized()) transition(GestureState::Cancelled);
}

Point GestureRecognizer::locationInView(const View* v) const {
    if (!v) return lastLocation_;
    return v->convertPointFromView(lastLocation_, nullptr);
}

void GestureRecognizer::remember(const Touch& touch) {
    lastLocation_ = touch.locationInWindow;
    if (touch.phase == TouchPhase::Began) touchedView_ = touch.view;
}

bool GestureRecognizer::transition(GestureState state) {
    // Beginning means leaving Possible for Began, or straight for Ended as a tap does; only that
    // step can be refused.
    bool beginning = (state == GestureState::Began || state == GestureState::Ended) && state_ == GestureState::Possible;
    if (beginning) {
        if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) {
            state_ = GestureState::Failed;
            return false;
        }
        // A control under the touch may keep an ancestor's gesture from taking it.
        if (auto touched = touchedView_.lock()) {
            // Walks from the touched view up to, but not including, the recogniser's own view; any
            // view on the way that returns false fails the gesture. If the touched view is gone,
            // the walk is skipped.
            for (View* v = touched.get(); v && v != view_; v = v->superview()) {
                if (!v->gestureRecognizerShouldBegin(*this)) {
                    state_ = GestureState::Failed;
                    return false;
                }
            }
        }
    }
    state_ = state;
    if (state != GestureState::Possible && state != GestureState::Failed) {
        // Holds a strong reference so that an action dropping the last owner can't destroy the
        // recogniser mid-loop; this needs the recogniser to be owned by a shared_ptr, or
        // shared_from_this throws.
        auto keep = shared_from_this();
        // The loop runs over a copy, so an action that calls addTarget doesn't disturb it; such a
        // target is first called on the next transition.
        auto actions = actions_;
        for (auto& action : actions) action(*this);
    }
    return true;
}

void GestureRecognizer::fail() {
    // A claimed but unfinished gesture is cancelled with actions sent; a Possible one fails
    // silently; Ended, Failed and Cancelled stay as they are.
    if (hasRecognized() && state_ != GestureState::Ended) transition(GestureState::Cancelled);
    else if (state_ == GestureState::Possible) state_ = GestureState::Failed;
}

void GestureRecognizer::touchCancelled(Touch& touch) {
    remember(touch);
    if (hasRecognized() && state_ != GestureState::Ended) transition(GestureState::Cancelled);
    else state_ = GestureState::Failed;
}

void GestureRecognizer::reset() { state_ = GestureState::Possible; }

// --- tap ---

void TapGestureRecognizer::touchBegan(Touch& touch) {
    remember(touch);
    start_ = touch.locationInWindow;
}

void TapGestureRecognizer::touchMoved(Touch& touch) {
    remember(touch);
    if (state() == GestureState::Possible && distance(start_, touch.locationInWindow) > kSlop) fail();
}

void TapGestureRecognizer::touchEnded(Touch& touch) {
    remember(touch);
    if (state() != GestureState::Possible) return;
    // With numberOfTapsRequired 2, the first lift (count 1) fails the recogniser, and a third tap
    // (count 3) fails it too.
    if (touch.tapCount < numberOfTapsRequired) {
        fail();
        return;
    }
    if (touch.tapCount == numberOfTapsRequired) transition(GestureState::Ended);
    else fail();
}

// --- pan ---

void PanGestureRecognizer::touchBegan(Touch& touch) {
    remember(touch);
    start_ = previous_ = touch.locationInWindow;
    lastTime_ = touch.timestamp;
    velocity_ = {};
}

void PanGestureRecognizer::touchMoved(Touch& touch) {
    remember(touch);
    // Velocity is the last step's displacement over its duration: 30 points right in 0.05 s gives
    // (600, 0) points per second. A zero or negative interval keeps the previous velocity.
    double dt = touch.timestamp - lastTime_;
    if (dt > 0)
        velocity_ = {(touch.locationInWindow.x - previous_.x) / dt, (touch.locationInWindow.y - previous_.y) / dt};
    previous_ = touch.locationInWindow;
    lastTime_ = touch.timestamp;
    if (state() == GestureState::Possible) {
        // Begins on the first move past the slop from the down point, so the translation already
        // exceeds 10 points when Began is sent; every later move sends Changed.
        if (distance(start_, touch.locationInWindow) > kSlop) transition(GestureState::Began);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        transition(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchEnded(Touch& touch) {
    remember(touch);
    if (state() == GestureState::Began || state() == GestureState::Changed) transition(GestureState::Ended);
    else fail();
}

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    velocity_ = {};
}

// The translation is the finger's movement since the start, in window terms turned into the
// view's axes (so a rotated view sees it along its own axes).
Point PanGestureRecognizer::translationInView(const View* v) const {
    if (!v) return {lastLocation_.x - start_.x, lastLocation_.y - start_.y};
    Point a = v->convertPointFromView(start_, nullptr);
    Point b = v->convertPointFromView(lastLocation_, nullptr);
    return {b.x - a.x, b.y - a.y};
}

void PanGestureRecognizer::setTranslation(Point translation, const View* v) {
    if (!v) {
        // Moves the start so that the translation reads as the given value: with the finger at
        // (50, 40), setting (0, 0) puts start_ at (50, 40), and later translation counts from
        // there.
        start_ = {lastLocation_.x - translation.x, lastLocation_.y - translation.y};
        return;
    }
    Point here = v->convertPointFromView(lastLocation_, nullptr);
    start_ = v->convertPointToView({here.x - translation.x, here.y - translation.y}, nullptr);
}

Point PanGestureRecognizer::velocityInView(const View* v) const {
    if (!v) return velocity_;
    // The velocity is a vector, not a point: the code converts it and the origin, then subtracts
    // the two. This removes any constant offset in the conversion and keeps only its rotation and
    // scale.
    Point o = v->convertPointFromView({0, 0}, nullptr);
    Point p = v->convertPointFromView(velocity_, nullptr);
    return {p.x - o.x, p.y - o.y};
}

// --- long press ---

void LongPressGestureRecognizer::touchBegan(Touch& touch) {
    remember(touch);
    start_ = touch.locationInWindow;
    // Fires once after minimumPressDuration seconds. The callback clears timer_ first, so later
    // cancels skip a spent id, and it begins only if the press is still Possible and the
    // recogniser is enabled.
    timer_ = base::dispatchAfter(minimumPressDuration, base::weakCall(this, [](LongPressGestureRecognizer& self) {
                                     self.timer_ = 0;
                                     if (self.state() == GestureState::Possible && self.isEnabled())
                                         self.transition(GestureState::Began);
                                 }));
}

void LongPressGestureRecognizer::touchMoved(Touch& touch) {
    remember(touch);
    if (state() == GestureState::Possible) {
        // Before the press begins, moving beyond allowableMovement stops the timer and fails the
        // gesture; after it begins, any movement is reported as Changed with no distance limit.
        if (distance(start_, touch.locationInWindow) > allowableMovement) {
            if (timer_) base::RunLoop::main().cancel(timer_);
            timer_ = 0;
            fail();
        }
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        transition(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchEnded(Touch& touch) {
    remember(touch);
    if (timer_) base::RunLoop::main().cancel(timer_);
    timer_ = 0;
    if (state() == GestureState::Began || state() == GestureState::Changed) transition(GestureState::Ended);
    else fail();
}

void LongPressGestureRecognizer::touchCancelled(Touch& touch) {
    if (timer_) base::RunLoop::main().cancel(timer_);
    timer_ = 0;
    GestureRecognizer::touchCancelled(touch);
}

void LongPressGestureRecognizer::reset() {
    GestureRecognizer::reset();
    if (timer_) base::RunLoop::main().cancel(timer_);
    timer_ = 0;
}

}  // namespace ui
