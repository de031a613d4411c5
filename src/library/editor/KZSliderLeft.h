#pragma once
// The trim slider's start thumb: a yellow grip rounded on its outer (left) corners.

#include "ui/View.h"

class KZSliderLeft : public ui::View {
public:
    using ui::View::View;
    std::string className() const override { return "KZSliderLeft"; }
    void drawRect(ui::GraphicsContext& context, const ui::Rect& rect) const override;
};
