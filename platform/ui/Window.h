#pragma once
// A window: the root of a view tree, shown at a level (higher levels above lower), one of them key.
// Windows are held by whoever created them; a window nobody holds disappears, as on the phone.
// It routes the touches that land on it to the touched view and the gestures of its ancestors.

#include "ui/Touch.h"
#include "ui/View.h"

#include <memory>
#include <vector>

namespace ui {

class ViewController;

using WindowLevel = double;
inline constexpr WindowLevel WindowLevelNormal = 0;
inline constexpr WindowLevel WindowLevelStatusBar = 1000;
inline constexpr WindowLevel WindowLevelAlert = 2000;
// The keyboard stands above everything the app shows, alerts included.
inline constexpr WindowLevel WindowLevelKeyboard = 3000;

class Window : public View {
public:
    Window();
    explicit Window(const Rect& frame);
    ~Window() override;
    std::string className() const override { return "Window"; }

    WindowLevel windowLevel() const { return level_; }
    void setWindowLevel(WindowLevel level);

    // The root controller's view fills the window. A controller whose view already lives in
    // another window is kept as a reference only: its view stays where it is.
    const std::shared_ptr<ViewController>& rootViewController() const { return root_; }
    void setRootViewController(std::shared_ptr<ViewController> controller);

    void makeKeyAndVisible();
    // Shows the window on top of its level without taking the key status.
    void makeVisible();
    void makeKeyWindow();
    void resignKeyWindow();
    bool isKeyWindow() const;
    // Shown and on screen (made visible and not hidden).
    bool isVisible() const;

    // Every live window that has been made visible, bottom to top (level, then order of showing).
    static std::vector<std::shared_ptr<Window>> windows();
    static std::shared_ptr<Window> keyWindow();
    // The topmost visible window containing the point (screen coordinates) that takes touches.
    static std::shared_ptr<Window> windowAt(Point screenPoint);

    // Touch input, in this window's coordinates. One touch at a time.
    void sendTouch(TouchPhase phase, Point point, double timestamp);
    // The wheel over a point: goes to the view under it and up its parents.
    void sendScroll(Point point, double dx, double dy);
    bool isTouchActive() const { return session_ != nullptr; }

    // The first responder when it lives in this window.
    std::shared_ptr<View> firstResponder() const;

private:
    struct Session;
    void orderFront();
    // The phases of one touch event. Each delivery phase answers false once an action or a view
    // has ended this touch or started another one: the rest of the event is then not delivered.
    bool beginSession(Point point, double timestamp);
    bool deliverToGestures(const std::shared_ptr<Session>& held);
    bool deliverToView(const std::shared_ptr<Session>& held);
    void endSession(Point point, double timestamp);
    bool superseded(const std::shared_ptr<Session>& held) const { return session_ != held; }
    std::shared_ptr<ViewController> root_;
    WindowLevel level_ = WindowLevelNormal;
    bool shown_ = false;
    uint64_t order_ = 0;
    std::shared_ptr<Session> session_;
    Point lastTapPoint_;
    double lastTapTime_ = -1;
    int lastTapCount_ = 0;
};

}  // namespace ui
