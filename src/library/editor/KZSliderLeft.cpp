/*
 * Draws the start thumb with the shared thumb drawing, passing only the left corners.
 */
#include "library/editor/KZSliderLeft.h"

#include "library/editor/SliderThumbDrawing.h"

void KZSliderLeft::drawRect(ui::GraphicsContext& context, const ui::Rect& rect) const {
    slider_thumb::draw(context, rect, ui::RectCornerTopLeft | ui::RectCornerBottomLeft);
}
