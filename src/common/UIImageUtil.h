#pragma once
// Images made in code.

#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/Image.h"

#include <memory>

class UIImageUtil {
public:
    // A solid image of `size` points at scale 1, for button backgrounds.
    static std::shared_ptr<ui::Image> imageWithColor(const ui::Color& color, ui::Size size);
};
