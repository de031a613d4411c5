#pragma once
// A page's root view that reports a touch ending on the page itself (not on a control or a list
// above it): the search pages put the keyboard away then.

#include "ui/View.h"

#include <functional>

class TouchEndedRootView : public ui::View {
public:
    using ui::View::View;
    std::function<void()> onTouchEnded;
    void touchesEnded(ui::Touch& touch) override {
        if (onTouchEnded) onTouchEnded();
        ui::View::touchesEnded(touch);
    }
};
