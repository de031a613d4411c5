#include "recording/home/RecorderView.h"

#include "base/Date.h"
#include "ui/Animation.h"
#include "ui/Font.h"

RecorderView::RecorderView() : RecorderView(ui::Rect{0, 0, kWidth, kHeight}) {}

RecorderView::RecorderView(const ui::Rect& frame) : ui::View(frame) {
    label_ = std::make_shared<ui::Label>(bounds());
    label_->setFont(ui::Font::systemFont(16));
    label_->setTextAlignment(ui::TextAlignment::Center);
    addSubview(label_);

    redPoint_ = std::make_shared<ui::View>(ui::Rect{80, 0, 6, 6});
    redPoint_->layer().setCornerRadius(3);
    redPoint_->setBackgroundColor(ui::Color::red());
    redPoint_->setHidden(true);
    addSubview(redPoint_);
}

void RecorderView::setUpAnimationsWithRedPoint(double seconds) {
    redPoint_->setHidden(false);
    ui::AnimationOptions blink;
    blink.duration = 1.0;
    blink.curve = ui::AnimationCurve::EaseInOut;
    ui::Animation::animate(blink, [this] { redPoint_->setBackgroundColor(ui::Color::rgb(0, 255, 0)); });
    ui::Animation::animate(blink, [this] { redPoint_->setBackgroundColor(ui::Color::red()); });
    // The seconds read as a moment after 1970-01-01 00:00 GMT give the elapsed time of day.
    static const base::DateFormatter clock("HH:mm:ss", base::TimeZone::gmt());
    label_->setText(clock.format(seconds));
}
