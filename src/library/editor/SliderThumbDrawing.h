#pragma once
// The look both trim thumbs share; they differ only in which corners are rounded.

#include "ui/Drawing.h"

namespace slider_thumb {

void draw(ui::GraphicsContext& context, const ui::Rect& bounds, unsigned roundedCorners);

}  // namespace slider_thumb
