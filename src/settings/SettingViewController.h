#pragma once
// The settings tab.

#include "ui/ViewController.h"

class SettingViewController : public ui::ViewController {
public:
    std::string className() const override { return "SettingViewController"; }
};
