/*
 * Builds and shows a toast. The constructor styles a translucent rounded box that holds a wrapped,
 * centred white label. makeToast sizes the box to the text, places it over the view, fades it in
 * through an implicit animation, and schedules a run-loop callback that fades it out and removes
 * it. The delayed callbacks hold the toast only weakly, so a toast that has already been released
 * is skipped.
 */
#include "ui/Toast.h"

#include "base/RunLoop.h"
#include "ui/Animation.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
constexpr double kPadding = 10;  // inside the box, and between the box and the view's edge
constexpr double kMaxWidthFraction = 0.8;
}  // namespace

Toast::Toast(const std::string& text) {
    setBackgroundColor(Color::black().withAlpha(0.8));
    layer().setCornerRadius(10);
    // Touches reach the views beneath it, because hitTest returns null for a view without user
    // interaction.
    setUserInteractionEnabled(false);
    label_ = std::make_shared<Label>();
    label_->setText(text);
    label_->setFont(Font::systemFont(14));
    label_->setTextColor(Color::whiteColor());
    label_->setTextAlignment(TextAlignment::Center);
    label_->setNumberOfLines(0);
    label_->setLineBreakMode(LineBreakMode::WordWrap);
    addSubview(label_);
}

std::shared_ptr<Toast> Toast::makeToast(View& view, const std::string& text, double duration,
                                        ToastPosition position) {
    auto toast = std::make_shared<Toast>(text);
    Rect area = view.bounds();
    // Example: a view 400 wide allows 400 × 0.8 − 20 = 300 points of text width; the box is then
    // 20 wider and 20 taller than the text.
    Size textSize = toast->label_->sizeThatFits({area.width() * kMaxWidthFraction - 2 * kPadding, 0});
    Size box{textSize.width + 2 * kPadding, textSize.height + 2 * kPadding};
    toast->label_->setFrame({kPadding, kPadding, textSize.width, textSize.height});
    // Top and Bottom keep kPadding between the box and the view's edge; Center places the box at
    // mid-height.
    double y = position == ToastPosition::Top      ? area.minY() + kPadding + box.height / 2
               : position == ToastPosition::Center ? area.midY()
                                                   : area.maxY() - kPadding - box.height / 2;
    toast->setBounds({0, 0, box.width, box.height});
    toast->setCenter({area.midX(), y});
    // Starting transparent lets the animate block below record a fade from 0 to 1.
    toast->setAlpha(0);
    view.addSubview(toast);

    std::weak_ptr<View> weak = toast;
    Animation::animate(kFadeDuration, [&] { toast->setAlpha(1); });
    base::dispatchAfter(
        kFadeDuration + std::max(0.0, duration),
        [weak] {
            auto shown = weak.lock();
            if (!shown) return;
            Animation::animate(kFadeDuration, [&] { shown->setAlpha(0); },
                               [weak](bool) {
                                   if (auto gone = weak.lock()) gone->removeFromSuperview();
                               });
        },
        weak);
    return toast;
}

}  // namespace ui
