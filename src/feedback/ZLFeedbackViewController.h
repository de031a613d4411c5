#pragma once
// The feedback conversation with the maker.

#include "ui/ViewController.h"

class ZLFeedbackViewController : public ui::ViewController {
public:
    std::string className() const override { return "ZLFeedbackViewController"; }
};
