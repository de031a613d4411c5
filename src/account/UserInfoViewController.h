#pragma once
// The signed-in user's profile page (opened from the home tab's user button).

#include "ui/ViewController.h"

class UserInfoViewController : public ui::ViewController {
public:
    std::string className() const override { return "UserInfoViewController"; }
};
