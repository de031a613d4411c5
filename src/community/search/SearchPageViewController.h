#pragma once
// The search page of the community videos, opened from the community tab's search field.

#include "ui/ViewController.h"

class SearchPageViewController : public ui::ViewController {
public:
    std::string className() const override { return "SearchPageViewController"; }
};
