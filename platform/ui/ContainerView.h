#pragma once
// A container controller's root view (navigation, tab bar). It only names itself for dumps and
// lookups; the controller lays out its children from its own layout callbacks, which the view
// stops calling once the controller is gone.

#include "ui/View.h"

#include <string>

namespace ui {

class ContainerView : public View {
public:
    ContainerView(const Rect& frame, std::string className) : View(frame), className_(std::move(className)) {}
    std::string className() const override { return className_; }

private:
    std::string className_;
};

}  // namespace ui
