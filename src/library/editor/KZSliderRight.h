#pragma once
// The trim slider's end thumb: the start thumb's twin, rounded on its right corners.

#include "ui/View.h"

class KZSliderRight : public ui::View {
public:
    using ui::View::View;
    std::string className() const override { return "KZSliderRight"; }
    void drawRect(ui::GraphicsContext& context, const ui::Rect& rect) const override;
};
