#pragma once
// The home tab: the landscape and portrait record panels.

#include "ui/ViewController.h"

class HomeViewController : public ui::ViewController {
public:
    std::string className() const override { return "HomeViewController"; }
};
