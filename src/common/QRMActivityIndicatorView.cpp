/*
 * Builds the one spinner view: shared() hands out a single instance,
 * initWithActivityIndicatorStyle fills its two image views and sizes it, layoutSubviews centres
 * each image, and start/stopAnimating add or remove an endless rotation on the front image while
 * showing or hiding the view.
 */
#include "common/QRMActivityIndicatorView.h"

#include "ui/Image.h"
#include "ui/Layer.h"

#include <cmath>

std::shared_ptr<QRMActivityIndicatorView> QRMActivityIndicatorView::shared() {
    // A heap-held pointer that is never destroyed, so every call returns a handle to the same
    // view.
    static auto* view = new std::shared_ptr<QRMActivityIndicatorView>(std::make_shared<QRMActivityIndicatorView>());
    return *view;
}

const std::shared_ptr<ui::ImageView>& QRMActivityIndicatorView::backgroundImageView() {
    if (!backgroundImageView_) {
        // Made lazily at the current bounds and resized with the view; the first caller,
        // initWithActivityIndicatorStyle, runs just after the frame is set to zero.
        backgroundImageView_ = std::make_shared<ui::ImageView>(bounds());
        backgroundImageView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    }
    return backgroundImageView_;
}

const std::shared_ptr<ui::ImageView>& QRMActivityIndicatorView::indicatorImageView() {
    if (!indicatorImageView_) {
        indicatorImageView_ = std::make_shared<ui::ImageView>(bounds());
        indicatorImageView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    }
    return indicatorImageView_;
}

void QRMActivityIndicatorView::initWithActivityIndicatorStyle(int style) {
    setFrame({0, 0, 0, 0});
    setUserInteractionEnabled(false);
    animating_ = false;
    hidesWhenStopped_ = true;
    fullRotationDuration_ = 1.0;
    addSubview(backgroundImageView());
    addSubview(indicatorImageView());
    style_ = style;
    // Any other style leaves the images as they were, or null on a fresh view.
    if (style == 1) {
        backgroundImage_ = ui::Image::named("loading_icon");
        indicatorImage_ = ui::Image::named("loading_spinner_icon");
    }
    backgroundImageView_->setImage(backgroundImage_);
    indicatorImageView_->setImage(indicatorImage_);
    sizeToFit();
    // A spinner that was never started must not sit over the page that holds it.
    setHidden(true);
}

ui::Size QRMActivityIndicatorView::sizeThatFits(ui::Size) const {
    ui::Size a = backgroundImage_ ? backgroundImage_->size() : ui::Size{};
    ui::Size b = indicatorImage_ ? indicatorImage_->size() : ui::Size{};
    // Big enough for both images: a 40×40 background and a 30×30 spinner give a 40×40 view.
    return {std::max(a.width, b.width), std::max(a.height, b.height)};
}

void QRMActivityIndicatorView::layoutSubviews() {
    for (auto* iv : {backgroundImageView_.get(), indicatorImageView_.get()}) {
        if (!iv) continue;
        ui::Size s = iv->image() ? iv->image()->size() : ui::Size{};
        // Rounding keeps each image on whole points: in a 40-point view a 25-point image starts at
        // round(7.5) = 8.
        iv->setFrame({std::round((bounds().size.width - s.width) / 2), std::round((bounds().size.height - s.height) / 2),
                      s.width, s.height});
    }
}

void QRMActivityIndicatorView::startAnimating() {
    // Guarded so a second start adds no second rotation.
    if (animating_) return;
    animating_ = true;
    setHidden(false);
    auto spin = std::make_shared<ui::BasicAnimation>("transform.rotation.z");
    spin->fromValue = 0;
    spin->toValue = 2 * M_PI;
    spin->duration = fullRotationDuration_;
    spin->repeatCount = HUGE_VAL;
    spin->fillForwards = true;
    spin->removedOnCompletion = false;
    indicatorImageView()->layer().addAnimation(spin, "rotation");
}

void QRMActivityIndicatorView::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    indicatorImageView()->layer().removeAllAnimations();
    if (hidesWhenStopped_) setHidden(true);
}
