#pragma once
// The community tab of featured game videos.

#include "ui/ViewController.h"

class GreatVideosViewControllerNew : public ui::ViewController {
public:
    std::string className() const override { return "GreatVideosViewControllerNew"; }
};
