#include "library/editor/SliderThumbDrawing.h"

namespace slider_thumb {

void draw(ui::GraphicsContext& context, const ui::Rect& b, unsigned roundedCorners) {
    context.saveState();
    context.clip(ui::BezierPath::withRoundedRect(b, roundedCorners, {5, 5}));
    // The last stop ends at mid-height and is not extended: the lower half stays the clip's
    // yellow fill below.
    const ui::Color yellow{0.992, 0.902, 0.004, 1};
    context.fillRect(b, yellow);
    context.drawLinearGradient({{0, ui::Color{1, 1, 1, 1}}, {0, ui::Color{0.996, 0.951, 0.502, 1}}, {0.49, yellow}},
                               {b.midX(), b.minY()}, {b.midX(), b.maxY()});
    const ui::Color brown{0.196, 0.161, 0.047, 1};
    double w = b.width(), h = b.height();
    double top = b.minY() + 0.22486 * h, bottom = b.minY() + 0.74629 * h;
    for (auto [from, to] : {std::pair{0.35577, 0.42806}, std::pair{0.59715, 0.66944}})
        context.fillRect({b.minX() + from * w, top, (to - from) * w, bottom - top}, brown);
    context.restoreState();
}

}  // namespace slider_thumb
