#pragma once
// The sign-in page (opened from the home tab's user button while nobody is signed in).

#include "ui/ViewController.h"

class LoginViewController : public ui::ViewController {
public:
    std::string className() const override { return "LoginViewController"; }
};
