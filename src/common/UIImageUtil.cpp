/*
 * Hands the work to the image library, fixing the scale at 1.
 */
#include "common/UIImageUtil.h"

std::shared_ptr<ui::Image> UIImageUtil::imageWithColor(const ui::Color& color, ui::Size size) {
    return ui::Image::withColor(color, size, 1);
}
