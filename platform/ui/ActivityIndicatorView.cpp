/*
 * Draws and drives a twelve-spoke spinner. startAnimating schedules a repeating timer that
 * advances step_ by one, modulo 12, and asks for a redraw. drawRect then shades each spoke by how
 * far it trails step_. stopAnimating and the destructor invalidate the timer, and the timer's
 * callback also stops itself once the view is gone.
 */
#include "ui/ActivityIndicatorView.h"

#include "ui/Drawing.h"

#include <cmath>

namespace ui {

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style) : style_(style) {
    // The size comes from the style alone: 37 for WhiteLarge and 20 otherwise. Starting hidden
    // matches hidesWhenStopped_, which starts true.
    setSize(sizeThatFits({}));
    setUserInteractionEnabled(false);
    setHidden(true);
}

ActivityIndicatorView::~ActivityIndicatorView() {
    if (timer_) timer_->invalidate();
}

Size ActivityIndicatorView::sizeThatFits(Size) const {
    return style_ == ActivityIndicatorViewStyle::WhiteLarge ? Size{37, 37} : Size{20, 20};
}

void ActivityIndicatorView::startAnimating() {
    if (animating_) return;
    animating_ = true;
    setHidden(false);
    std::weak_ptr<View> weak = weak_from_this();
    // The weak pointer is checked before the callback touches step_ through this. Once the view
    // has gone, the timer invalidates itself instead of stepping.
    timer_ = base::Timer::schedule(kStepInterval, true, [weak, this](base::Timer& timer) {
        if (!weak.lock()) return timer.invalidate();
        step_ = (step_ + 1) % 12;
        setNeedsDisplay();
    });
}

void ActivityIndicatorView::stopAnimating() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // While animating, the new flag only takes effect at the next stopAnimating.
    if (!animating_) setHidden(hides);
}

void ActivityIndicatorView::drawRect(GraphicsContext& context, const Rect& rect) const {
    const Point centre{rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2};
    const double outer = std::min(rect.size.width, rect.size.height) / 2;
    const double inner = outer * 0.5;
    const double base = style_ == ActivityIndicatorViewStyle::Gray ? 0.35 : 1.0;
    for (int spoke = 0; spoke < 12; ++spoke) {
        // Spoke 0 sits at angle -π/2, and each next spoke turns π/6 (30°) further.
        const double angle = spoke * M_PI / 6 - M_PI / 2;
        // The spoke the turn has reached is darkest; the ones behind it fade.
        const int age = (step_ - spoke + 12) % 12;
        // With step_ 3, spoke 3 has age 0 and alpha 1. Spoke 4 has age (3-4+12)%12 = 11 and alpha
        // 1-11/13 ≈ 0.15, so even the faintest spoke stays visible.
        const double alpha = 1.0 - age / 13.0;
        BezierPath path;
        path.moveTo({centre.x + inner * std::cos(angle), centre.y + inner * std::sin(angle)});
        path.lineTo({centre.x + outer * std::cos(angle), centre.y + outer * std::sin(angle)});
        context.stroke(path, Color::white(base, alpha), outer * 0.18);
    }
}

std::string ActivityIndicatorView::dumpAttributes() const { return animating_ ? " animating" : ""; }

}  // namespace ui
