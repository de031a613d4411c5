/*
 * Implements touch tracking and target dispatch. A touch that begins on an enabled control starts
 * tracking, sets the highlight and sends touch-down. Moves and the end test the finger against
 * widened bounds to choose inside or outside events. Each state setter ignores a repeated value,
 * then calls the stateDidChange hook and asks for a redraw.
 */
#include "ui/Control.h"

#include "ui/GestureRecognizer.h"
#include "ui/Touch.h"

namespace ui {

void Control::addTarget(Action action, unsigned events) {
    if (action) targets_.push_back({std::move(action), events});
}

bool Control::hasTargets(unsigned events) const {
    for (const auto& t : targets_)
        if (t.events & events) return true;
    return false;
}

void Control::sendActionsForControlEvents(unsigned events) {
    // Holds a strong reference, so an action that releases the control cannot destroy it mid-loop;
    // the control must be owned by a shared_ptr.
    auto keep = shared_from_this();
    // Iterates over a copy, so actions may add or remove targets without disturbing this loop.
    auto targets = targets_;
    for (auto& t : targets)
        if (t.events & events) t.action(*this);
}

void Control::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Disabling also drops the highlight, set directly so that a setHighlighted override is not
    // called and stateDidChange runs only once.
    if (!enabled) highlighted_ = false;
    stateDidChange();
    setNeedsDisplay();
}

void Control::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    stateDidChange();
    setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    stateDidChange();
    setNeedsDisplay();
}

unsigned Control::state() const {
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

std::shared_ptr<View> Control::hitTest(Point point) {
    // A disabled control still takes the touch (and ignores it), so nothing behind it reacts.
    return View::hitTest(point);
}

// The phone keeps a control "inside" for a margin around it while the finger drags.
bool Control::touchInside(const Touch& touch) const {
    // Insetting by -70 grows the rect by 70 points on each side: a 44-point-wide control counts x
    // from -70 up to, but not including, 114.
    return bounds().insetBy(-70, -70).contains(touch.locationInView(this));
}

void Control::touchesBegan(Touch& touch) {
    if (!enabled_) return;
    tracking_ = true;
    setHighlighted(true);
    sendActionsForControlEvents(touch.tapCount > 1 ? ControlEventTouchDown | ControlEventTouchDownRepeat
                                                   : ControlEventTouchDown);
}

void Control::touchesMoved(Touch& touch) {
    if (!tracking_) return;
    bool inside = touchInside(touch);
    setHighlighted(inside);
    sendActionsForControlEvents(inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside);
}

void Control::touchesEnded(Touch& touch) {
    if (!tracking_) return;
    tracking_ = false;
    bool inside = touchInside(touch);
    setHighlighted(false);
    sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

void Control::touchesCancelled(Touch&) {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel);
}

bool Control::gestureRecognizerShouldBegin(const GestureRecognizer& recognizer) const {
    if (recognizer.view() == this) return true;
    auto* tap = dynamic_cast<const TapGestureRecognizer*>(&recognizer);
    // An ancestor's other recognizers, such as double taps, may still begin, and a disabled
    // control lets single taps through.
    return !(tap && tap->numberOfTapsRequired == 1 && enabled_);
}

}  // namespace ui
