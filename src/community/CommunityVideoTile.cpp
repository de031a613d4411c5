/*
 * Creates, places, fills and resets the views of one video tile inside a host view. build must run
 * first, because it creates the shared members that layout, show and clear then use. A host cell
 * calls layout on each layout pass, show when it binds a video, and clear before reuse. The cover
 * image and the cover button share one frame. The dark strip and its two labels lie over the
 * cover's bottom edge, and the title sits just under the cover.
 */
#include "community/CommunityVideoTile.h"

#include "common/ToolKit.h"
#include "community/CommunityColors.h"
#include "net/ImageLoader.h"
#include "ui/Font.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr const char* kCoverPlaceholder = "kz_play_bg.png";
// Inset on every side of the tile's rect; layout also takes the title's height out of the cover's
// height.
constexpr double kMargin = 5;
constexpr double kTitleHeight = 20;
constexpr double kStripHeight = 18;

std::shared_ptr<ui::Label> makeLabel(double size, const ui::Color& color) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::systemFont(size));
    label->setTextColor(color);
    return label;
}

}  // namespace

// Returns null when the placeholder cannot be loaded, and show then sets null as the button's
// pressed and selected backgrounds.
std::shared_ptr<ui::Image> CommunityVideoTile::makeHighLightedImage() {
    auto image = ui::Image::named(kCoverPlaceholder);
    if (!image) return nullptr;
    // The caps are half the image's width and height, so the stretch comes from the image's
    // centre.
    return image->stretchable(int(image->size().width / 2), int(image->size().height / 2));
}

long CommunityVideoTile::wholeSeconds(float seconds) {
    // Lengths come from the server: NaN, negative or huge values must not reach a cast.
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    // Half of the int32 maximum, worked out in integers and then turned into a float, so the cast
    // fits even where long is 32 bits. For example, 3725.9 becomes 3725 because the cast
    // truncates, and a huge value is cut to kMax.
    constexpr float kMax = float(std::numeric_limits<int32_t>::max() / 2);
    return long(std::min(seconds, kMax));
}

// The order of addSubview sets the stacking: the cover at the bottom, then the strip, labels and
// title, and the cover button last so it lies over the cover.
void CommunityVideoTile::build(ui::View& parent) {
    coverImg = std::make_shared<ui::ImageView>();
    coverImg->setContentMode(ui::ContentMode::ScaleAspectFill);
    coverImg->setClipsToBounds(true);
    coverImg->setBackgroundColor(ui::Color::rgb(230, 230, 230));
    parent.addSubview(coverImg);

    strip_ = std::make_shared<ui::View>();
    strip_->setBackgroundColor(ui::Color::rgb(0, 0, 0, 0.45));
    parent.addSubview(strip_);
    clickCount = makeLabel(10, ui::Color::whiteColor());
    parent.addSubview(clickCount);
    length = makeLabel(10, ui::Color::whiteColor());
    length->setTextAlignment(ui::TextAlignment::Right);
    parent.addSubview(length);

    title = makeLabel(13, community::kTitleColor);
    parent.addSubview(title);

    coverBtn = std::make_shared<ui::Button>();
    coverBtn->setAccessibilityIdentifier("coverBtn");
    coverBtn->layer().setBorderWidth(0.5);
    coverBtn->layer().setBorderColor(community::kCoverBorderColor);
    parent.addSubview(coverBtn);
}

// Example: a 160 × 120 rect gives width 150 and cover height 120 − 10 − 20 = 90, so the cover is
// (5, 5, 150, 90). The strip and labels start at y = 77, and the title at y = 95. A rect smaller
// than the margins gets zero sizes.
void CommunityVideoTile::layout(const ui::Rect& rect) {
    const double width = std::max(0.0, rect.size.width - 2 * kMargin);
    const double coverHeight = std::max(0.0, rect.size.height - 2 * kMargin - kTitleHeight);
    const ui::Rect cover{rect.origin.x + kMargin, rect.origin.y + kMargin, width, coverHeight};
    coverImg->setFrame(cover);
    coverBtn->setFrame(cover);
    strip_->setFrame({cover.origin.x, cover.maxY() - kStripHeight, width, kStripHeight});
    // The count takes the left half after a 5 pt inset. The length takes the right half and is
    // right-aligned, and its width ends 5 pt short of the cover's right edge.
    clickCount->setFrame({cover.origin.x + 5, cover.maxY() - kStripHeight, width / 2 - 5, kStripHeight});
    length->setFrame({cover.origin.x + width / 2, cover.maxY() - kStripHeight, width / 2 - 5, kStripHeight});
    title->setFrame({cover.origin.x, cover.maxY(), width, kTitleHeight});
}

void CommunityVideoTile::show(const BaseVideoModel& video, int index,
                              const std::shared_ptr<ui::Image>& highLightedImg) {
    title->setText(video.name);
    clickCount->setText(video.view_count);
    length->setText(ToolKit::convertTimeWithSeconds(wholeSeconds(video.time_length)));
    net::setImageWithURL(coverImg, video.flagPath, ui::Image::named(kCoverPlaceholder));
    // The tag is the video's index in the owner's list, and the owner's play action reads it back.
    coverBtn->setTag(index);
    // One shared image serves as the background for both the highlighted and the selected state,
    // so a tapped cover that is toggled to selected keeps the pressed look.
    coverBtn->setBackgroundImage(highLightedImg, ui::ControlStateHighlighted);
    coverBtn->setBackgroundImage(highLightedImg, ui::ControlStateSelected);
}

void CommunityVideoTile::clear() {
    title->setText({});
    // Restores the normal colour, because a tap on the cover tints the title.
    title->setTextColor(community::kTitleColor);
    clickCount->setText({});
    length->setText({});
    // Cancels any load still running for the old cover, so a late reply cannot paint the previous
    // video onto a reused cell.
    net::ImageLoader::shared().cancel(*coverImg);
    coverImg->setImage(nullptr);
    coverBtn->setSelected(false);
    coverBtn->setHighlighted(false);
}
