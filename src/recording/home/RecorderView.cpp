/*
 * Builds the caption shown under a record button: a centred 16-point label filling the bounds,
 * plus a small round dot that stays hidden until the first tick of a recording.
 */
#include "recording/home/RecorderView.h"

#include "ui/Animation.h"
#include "ui/Font.h"

RecorderView::RecorderView() : RecorderView(ui::Rect{0, 0, kWidth, kHeight}) {}

RecorderView::RecorderView(const ui::Rect& frame) : ui::View(frame) {
    label_ = std::make_shared<ui::Label>(bounds());
    label_->setFont(ui::Font::systemFont(16));
    label_->setTextAlignment(ui::TextAlignment::Center);
    addSubview(label_);

    // With the default frame, x 80 equals kWidth, so the dot starts right at the label's right
    // edge; a 6-point square with corner radius 3 makes it a circle.
    redPoint_ = std::make_shared<ui::View>(ui::Rect{80, 0, 6, 6});
    redPoint_->layer().setCornerRadius(3);
    redPoint_->setBackgroundColor(ui::Color::red());
    redPoint_->setHidden(true);
    addSubview(redPoint_);
}

void RecorderView::setUpAnimationsWithRedPoint(const std::string& clockText) {
    // Unhiding the dot on every tick is harmless: only the first tick makes it visible.
    redPoint_->setHidden(false);
    ui::AnimationOptions blink;
    blink.duration = 1.0;
    blink.curve = ui::AnimationCurve::EaseInOut;
    ui::Animation::animate(blink, [this] { redPoint_->setBackgroundColor(ui::Color::rgb(0, 255, 0)); });
    ui::Animation::animate(blink, [this] { redPoint_->setBackgroundColor(ui::Color::red()); });
    label_->setText(clockText);
}
