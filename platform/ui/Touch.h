#pragma once
// One finger (or the mouse) on the screen.

#include "ui/Geometry.h"

#include <memory>

namespace ui {

class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
    TouchPhase phase = TouchPhase::Began;
    Point locationInWindow;
    Point previousLocationInWindow;
    double timestamp = 0;
    int tapCount = 1;
    std::weak_ptr<View> view;  // the view the touch began on
    Window* window = nullptr;

    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
};

}  // namespace ui
