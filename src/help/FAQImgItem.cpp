/*
 * Lays out one tutorial step inside its frame: the wrapped text 40 in from each side, then a fixed
 * 154 by 300 picture centred 20 below it. On a 320-wide frame the picture's x is (320 − 154) / 2 =
 * 83. The frame's height is never made to fit, so the caller places the next item from the
 * picture's bottom.
 */
#include "help/FAQImgItem.h"

#include "ui/Image.h"

namespace {
constexpr double kPictureWidth = 154;
constexpr double kPictureHeight = 300;
}  // namespace

FAQImgItem::FAQImgItem(const ui::Rect& frame, const std::string& widthTitle, const std::string& widthImg)
    : ui::View(frame) {
    // The step only shows content and takes no touches of its own.
    setUserInteractionEnabled(false);
    const double width = frame.size.width;
    title_ = std::make_shared<ui::Label>(ui::Rect{40, 0, width - 80, 60});
    title_->setNumberOfLines(0);
    title_->setFont(ui::Font::systemFont(14));
    title_->setTextColor(ui::Color::gray());
    title_->setText(widthTitle);
    // Fitted within the label's own width, so a long step wraps rather than widening the label.
    ui::Size fitted = title_->sizeThatFits({width - 80, 0});
    title_->setFrame({40, 0, std::min(fitted.width, width - 80), fitted.height});
    addSubview(title_);

    image_ = std::make_shared<ui::ImageView>(
        ui::Rect{(width - kPictureWidth) / 2, title_->bottom() + 20, kPictureWidth, kPictureHeight});
    image_->setImage(ui::Image::named(widthImg));
    addSubview(image_);
}
