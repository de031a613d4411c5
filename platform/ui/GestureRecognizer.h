#pragma once
// Gestures recognised from the touches on a view and its descendants. The window feeds every
// recogniser on the touched view's ancestor chain (innermost first); the first to recognise wins
// the touch, and by default the touched view then gets a cancel in place of its own end.

#include "ui/Geometry.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class View;
struct Touch;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

class GestureRecognizer;

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer() = default;

    void addTarget(Action action) { actions_.push_back(std::move(action)); }
    GestureState state() const { return state_; }
    View* view() const { return view_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool c) { cancelsTouchesInView_ = c; }
    // Not owned: a delegate that is gone is simply not asked.
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }

    // Where the (last) touch is, in `view`'s coordinates (null: the window).
    Point locationInView(const View* view) const;

    // Whether it has claimed the touch (began or recognised).
    bool hasRecognized() const {
        return state_ == GestureState::Began || state_ == GestureState::Changed || state_ == GestureState::Ended;
    }
    bool isActive() const { return state_ != GestureState::Failed && state_ != GestureState::Cancelled; }

    // Fed by the window.
    virtual void touchBegan(Touch& touch) = 0;
    virtual void touchMoved(Touch& touch) = 0;
    virtual void touchEnded(Touch& touch) = 0;
    virtual void touchCancelled(Touch& touch);
    // Another recogniser won the touch.
    void fail();
    // Back to Possible for the next touch.
    virtual void reset();

protected:
    // Moves to `state` (asking the delegate and the touched view before beginning) and sends the
    // actions for every state but Possible and Failed. Returns false when beginning was refused.
    bool transition(GestureState state);
    void remember(const Touch& touch);

    std::weak_ptr<View> touchedView_;
    Point lastLocation_;  // window coordinates

private:
    friend class View;
    void setView(View* view) { view_ = view; }
    std::vector<Action> actions_;
    GestureState state_ = GestureState::Possible;
    View* view_ = nullptr;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
};

// Recognises when the finger lifts within 10 points of where it went down, on the required count.
class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired = 1;

    void touchBegan(Touch& touch) override;
    void touchMoved(Touch& touch) override;
    void touchEnded(Touch& touch) override;

private:
    Point start_;
};

// Begins once the finger has moved 10 points, then follows it.
class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second in `view`'s coordinates, from the last two moves.
    Point velocityInView(const View* view) const;

    void touchBegan(Touch& touch) override;
    void touchMoved(Touch& touch) override;
    void touchEnded(Touch& touch) override;
    void reset() override;

private:
    Point start_;  // window coordinates the translation is measured from
    Point previous_;
    double lastTime_ = 0;
    Point velocity_;
};

// Begins when the finger has stayed down (within 10 points) for the minimum duration.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    double minimumPressDuration = 0.5;
    double allowableMovement = 10;

    void touchBegan(Touch& touch) override;
    void touchMoved(Touch& touch) override;
    void touchEnded(Touch& touch) override;
    void touchCancelled(Touch& touch) override;
    void reset() override;

private:
    Point start_;
    uint64_t timer_ = 0;
};

}  // namespace ui
