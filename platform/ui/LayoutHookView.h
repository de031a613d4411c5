#pragma once
// A container's root view that hands its layout pass to its owner (navigation and tab bar
// controllers lay out their children when their view's size changes).

#include "ui/View.h"

#include <functional>
#include <string>

namespace ui {

class LayoutHookView : public View {
public:
    LayoutHookView(const Rect& frame, std::string className, std::function<void()> onLayout)
        : View(frame), className_(std::move(className)), onLayout_(std::move(onLayout)) {}
    std::string className() const override { return className_; }
    void layoutSubviews() override {
        if (onLayout_) onLayout_();
    }

private:
    std::string className_;
    std::function<void()> onLayout_;
};

}  // namespace ui
