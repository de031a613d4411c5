/*
 * Draws the end thumb with the shared thumb drawing, passing only the right corners.
 */
#include "library/editor/KZSliderRight.h"

#include "library/editor/SliderThumbDrawing.h"

void KZSliderRight::drawRect(ui::GraphicsContext& context, const ui::Rect& rect) const {
    slider_thumb::draw(context, rect, ui::RectCornerTopRight | ui::RectCornerBottomRight);
}
