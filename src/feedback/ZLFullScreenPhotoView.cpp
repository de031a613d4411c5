/*
 * Shows a photo over the whole screen. addImage puts a transparent black backdrop and the image,
 * at its thumbnail's place, into this view, then animates both to full opacity while moving the
 * image to its fitted frame. Taps are ignored until that opening animation ends. After that,
 * dismissView animates the image back to the thumbnail and fades the backdrop, then removes the
 * view and calls the dismiss callback. openFrame computes the fitted frame, deriveThumbRect turns
 * the stored thumbnail rectangle when needed, and resetViewFrame reapplies both for the current
 * screen bounds.
 */
#include "feedback/ZLFullScreenPhotoView.h"

#include "base/DeviceProfile.h"
#include "base/WeakBind.h"
#include "ui/GestureRecognizer.h"
#include "ui/Screen.h"

#include <algorithm>

ZLFullScreenPhotoView::ZLFullScreenPhotoView(const ui::Rect& frame) : ui::View(frame) {}

void ZLFullScreenPhotoView::deriveThumbRect() {
    thumbRect_ = originalThumbRect_;
    // Before iOS 8 the window did not turn with the interface: a landscape thumbnail's place is
    // given in the portrait window and turned here.
    if (base::compareVersions(base::DeviceProfile::current().systemVersion, "8.0") < 0 && isLandscape(orientation_)) {
        // For example, with a portrait width of 320 and a thumbnail at x 100, y 50, height 40, the
        // result is x 320−50−40 = 230 and y 100. Width and height are not swapped.
        thumbRect_.origin.x = ui::Screen::bounds().size.width - originalThumbRect_.origin.y - originalThumbRect_.size.height;
        thumbRect_.origin.y = originalThumbRect_.origin.x;
    }
}

void ZLFullScreenPhotoView::addImage(std::shared_ptr<ui::Image> image, const ui::Rect& thumbRect,
                                     std::function<void()> dismissCallBack) {
    setBackgroundColor(ui::Color::clear());
    colorView_ = std::make_shared<ui::View>(ui::Screen::bounds());
    colorView_->setBackgroundColor(ui::Color::black());
    colorView_->setAlpha(0);
    addSubview(colorView_);
    addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        [weak = weak_from_this(), this](ui::GestureRecognizer&) {
            if (weak.lock()) dismissView();
        }));

    originalThumbRect_ = thumbRect;
    deriveThumbRect();
    callBack_ = std::move(dismissCallBack);

    imageView_ = std::make_shared<ui::ImageView>(thumbRect_);
    imageView_->setImage(std::move(image));
    imageView_->setUserInteractionEnabled(false);
    imageView_->setAlpha(0.1);
    addSubview(imageView_);

    std::weak_ptr<ui::View> weak = weak_from_this();
    ui::Animation::animate(
        kAnimationDuration,
        [this] {
            colorView_->setAlpha(1);
            resetViewFrame();
            imageView_->setAlpha(1);
        },
        [weak, this](bool) {
            // This is set only if the view still exists. Until it is set, dismissView ignores
            // taps.
            if (weak.lock()) animationFinish_ = true;
        });
}

ui::Rect ZLFullScreenPhotoView::openFrame(ui::Size imageSize, const ui::Rect& thumbRect, ui::Size screen) {
    // An image that fits is centred at its natural size: a 200×100 image on a 320×480 screen gets
    // {60, 190, 200, 100}.
    if (imageSize.width <= screen.width && imageSize.height <= screen.height)
        return {(screen.width - imageSize.width) / 2, (screen.height - imageSize.height) / 2, imageSize.width, imageSize.height};
    // The thumbnail's proportions, unless it has none to give (a thumbnail of no size).
    ui::Size shape = thumbRect.size;
    if (!(shape.width > 0 && shape.height > 0)) shape = imageSize;
    if (!(shape.width > 0 && shape.height > 0)) return {0, 0, screen.width, screen.height};
    // The scale comes from the thumbnail's proportions, not the image's. A 100×50 thumbnail on
    // 320×480 gives factor min(9.6, 3.2) = 3.2, so 320×160 placed at y 160.
    const double factor = std::min(screen.height / shape.height, screen.width / shape.width);
    const double w = shape.width * factor, h = shape.height * factor;
    if (w >= screen.width) return {0, (screen.height - h) / 2, w, h};
    // In the taller case, a 50×100 thumbnail gives factor 4.8, so 240×480 placed at x 40.
    return {(screen.width - w) / 2, 0, w, h};
}

void ZLFullScreenPhotoView::resetViewFrame() {
    const ui::Rect screen = ui::Screen::bounds();
    setFrame(screen);
    if (colorView_) {
        colorView_->setFrame(screen);
        // Putting the backdrop back at index 0 keeps it behind the image.
        if (colorView_->superview() != this) insertSubview(colorView_, 0);
    }
    deriveThumbRect();
    if (!imageView_ || !imageView_->image()) return;
    imageView_->setFrame(openFrame(imageView_->image()->size(), thumbRect_, screen.size));
}

void ZLFullScreenPhotoView::dismissView() {
    // closing_ is never reset, so the closing animation and the callback run at most once.
    if (!animationFinish_ || closing_) return;
    closing_ = true;
    auto self = base::sharedSelf(this);
    ui::Animation::animate(
        kAnimationDuration,
        [this] {
            imageView_->setFrame(thumbRect_);
            imageView_->setAlpha(0.1);
            colorView_->setAlpha(0);
        },
        [self](bool) {
            self->removeFromSuperview();
            // The callback is moved out before it is called, which leaves callBack_ empty
            // afterwards.
            if (auto callBack = std::move(self->callBack_)) callBack();
        });
}
