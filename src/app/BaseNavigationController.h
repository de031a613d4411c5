#pragma once
// The navigation controller around every tab: one bar colour for all of them, never translucent.

#include "ui/NavigationController.h"

class BaseNavigationController : public ui::NavigationController {
public:
    using ui::NavigationController::NavigationController;
    std::string className() const override { return "BaseNavigationController"; }
    void viewDidLoad() override;
};
