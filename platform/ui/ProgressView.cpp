/*
 * Keeps progress_ within 0..1 and derives both the fill's width and the percentage text from it.
 * setProgress and layoutSubviews both size the fill through fillFrame, so a resize keeps the fill
 * in proportion. The label covers the whole bar and, added after the fill, is drawn over it.
 */
#include "ui/ProgressView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui {

ProgressView::ProgressView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::whiteColor());
    setClipsToBounds(true);
    fill_ = std::make_shared<View>();
    fill_->setBackgroundColor(Color::rgb(110, 194, 241));
    addSubview(fill_);
    label_ = std::make_shared<Label>();
    label_->setFont(Font::systemFont(12));
    label_->setTextColor(Color::rgb(60, 60, 60));
    label_->setTextAlignment(TextAlignment::Center);
    label_->setText(percentText(0));
    addSubview(label_);
}

std::string ProgressView::percentText(double progress) {
    if (!std::isfinite(progress)) progress = 0;
    // The small epsilon stops float error from losing a percent: 0.29 * 100 is 28.999999999999996,
    // which floors to 29 rather than 28. Flooring makes 0.999 read 99%.
    int percent = int(std::floor(std::clamp(progress, 0.0, 1.0) * 100 + 1e-9));
    return std::to_string(percent) + "%";
}

void ProgressView::setProgress(double progress, bool animated) {
    // NaN or infinity becomes 0 instead of spreading into the fill's width.
    progress_ = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0;
    label_->setText(percentText(progress_));
    if (animated)
        Animation::animate(0.25, [&] { fill_->setFrame(fillFrame()); });
    else
        Animation::performWithoutAnimation([&] { fill_->setFrame(fillFrame()); });
}

void ProgressView::setBorderRadius(double radius) {
    layer().setCornerRadius(radius);
}

void ProgressView::setStroke(const Color& color, double width) {
    layer().setBorderColor(color);
    layer().setBorderWidth(width);
}

Rect ProgressView::fillFrame() const {
    return {0, 0, width() * progress_, height()};
}

void ProgressView::layoutSubviews() {
    fill_->setFrame(fillFrame());
    label_->setFrame({0, 0, width(), height()});
}

std::string ProgressView::dumpAttributes() const {
    char buf[32];
    // Three significant digits: 0.5 prints as 0.5 and 0.12345 as 0.123.
    std::snprintf(buf, sizeof buf, " progress=%.3g", progress_);
    return buf;
}

}  // namespace ui
