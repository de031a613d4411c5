/*
 * An image view holds a shared image and a dimmed flag, and computes where that image lands inside
 * given bounds for the view's content mode. Changing the image or the dimmed state marks the view
 * for redraw. Scaled modes centre the image, fit modes keep it whole, and fill modes may overflow
 * the bounds.
 */
#include "ui/ImageView.h"

#include <algorithm>

namespace ui {

ImageView::ImageView() { setUserInteractionEnabled(false); }

ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

// A view built from an image takes the image's own size as its frame at the origin; a null image
// leaves the frame as the base view sets it.
ImageView::ImageView(std::shared_ptr<Image> image) : image_(std::move(image)) {
    setUserInteractionEnabled(false);
    if (image_) setFrame({{0, 0}, image_->size()});
}

void ImageView::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setDimmed(bool dimmed) {
    // An unchanged flag returns early, so repeated calls trigger no redraw.
    if (dimmed_ == dimmed) return;
    dimmed_ = dimmed;
    setNeedsDisplay();
}

Size ImageView::sizeThatFits(Size) const { return image_ ? image_->size() : Size{}; }

Rect ImageView::imageRectForBounds(const Rect& b) const {
    if (!image_) return {};
    Size s = image_->size();
    // A zero or negative image size yields an empty rect, which also keeps the scale divisions
    // below from dividing by zero.
    if (s.width <= 0 || s.height <= 0) return {};
    switch (contentMode()) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw: return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        double sx = b.size.width / s.width, sy = b.size.height / s.height;
        // Example: bounds 200x100 at the origin and a 50x50 image give sx 4 and sy 2; fit picks 2
        // for a rect of {50, 0, 100, 100}, while fill picks 4 for {0, -50, 200, 200}.
        double k = contentMode() == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        double w = s.width * k, h = s.height * k;
        return {b.midX() - w / 2, b.midY() - h / 2, w, h};
    }
    case ContentMode::Center: return {b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height};
    case ContentMode::Top: return {b.midX() - s.width / 2, b.minY(), s.width, s.height};
    case ContentMode::Bottom: return {b.midX() - s.width / 2, b.maxY() - s.height, s.width, s.height};
    case ContentMode::Left: return {b.minX(), b.midY() - s.height / 2, s.width, s.height};
    case ContentMode::Right: return {b.maxX() - s.width, b.midY() - s.height / 2, s.width, s.height};
    }
    // Reached only for a content mode that the switch does not list.
    return b;
}

}  // namespace ui
