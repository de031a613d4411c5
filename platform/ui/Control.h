/*
 * Declares the control base class: event and state bit masks, target registration and dispatch,
 * the enabled, selected and highlighted flags, and the touch overrides that drive them.
 */
#pragma once
// A view that tracks touches itself and sends target-actions for control events.

#include "ui/View.h"

#include <functional>
#include <vector>

namespace ui {

// Events are bit flags, so one target can listen for several and one dispatch can send several, as
// touch-down does on a repeated tap.
enum ControlEvent : unsigned {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchDownRepeat = 1 << 1,
    ControlEventTouchDragInside = 1 << 2,
    ControlEventTouchDragOutside = 1 << 3,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventTouchUpOutside = 1 << 7,
    ControlEventTouchCancel = 1 << 8,
    ControlEventValueChanged = 1 << 12,
    ControlEventEditingDidBegin = 1 << 16,
    ControlEventEditingChanged = 1 << 17,
    ControlEventEditingDidEnd = 1 << 18,
    ControlEventEditingDidEndOnExit = 1 << 19,
};

// The state is a mask of these flags; Normal is zero, so a control that is enabled, unselected and
// not pressed reports 0.
enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
};

class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    using View::View;
    std::string className() const override { return "Control"; }

    // Empty actions are dropped; `events` is a mask, and the action runs whenever any of its bits
    // is sent.
    void addTarget(Action action, unsigned events);
    void removeAllTargets() { targets_.clear(); }
    void sendActionsForControlEvents(unsigned events);
    bool hasTargets(unsigned events) const;

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    // Subclasses may refuse the highlighted look by overriding this.
    virtual void setHighlighted(bool highlighted);
    bool isTracking() const { return tracking_; }
    unsigned state() const;

    void touchesBegan(Touch& touch) override;
    void touchesMoved(Touch& touch) override;
    void touchesEnded(Touch& touch) override;
    void touchesCancelled(Touch& touch) override;
    std::shared_ptr<View> hitTest(Point point) override;
    // A control keeps an ancestor's tap from taking its touch, so the control wins.
    bool gestureRecognizerShouldBegin(const GestureRecognizer& recognizer) const override;

protected:
    // Called after any of the three flags actually changes, before the redraw is requested.
    virtual void stateDidChange() {}

private:
    bool touchInside(const Touch& touch) const;
    struct Target {
        Action action;
        unsigned events;
    };
    std::vector<Target> targets_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    // Set only by a touch that began while the control was enabled; moves, ends and cancels are
    // ignored when it is unset.
    bool tracking_ = false;
};

}  // namespace ui
