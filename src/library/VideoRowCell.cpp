/*
 * Builds what the rows of both video lists share: the picture, its play button, the share button
 * and the hidden edit-mode mark. It also lays them out from the row's height.
 */
#include "library/VideoRowCell.h"

#include "ui/Font.h"

#include <algorithm>

using ui::Color;

VideoRowCell::VideoRowCell(const std::string& reuseIdentifier)
    : TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    auto& content = *contentView();

    videoImgView = std::make_shared<ui::ImageView>();
    videoImgView->setBackgroundColor(Color::rgb(30, 30, 30));
    content.addSubview(videoImgView);

    videoBtn = std::make_shared<ui::Button>();
    videoBtn->setImage(ui::Image::named("video_play.svg"), ui::ControlStateNormal);
    videoBtn->setAccessibilityIdentifier("videoBtn");
    content.addSubview(videoBtn);

    shareBtn = std::make_shared<ui::Button>();
    shareBtn->titleLabel()->setFont(ui::Font::systemFont(13));
    shareBtn->setTitleColor(Color::whiteColor(), ui::ControlStateNormal);
    shareBtn->setAccessibilityIdentifier("shareBtn");

    selectBtn = std::make_shared<ui::Button>();
    selectBtn->setImage(ui::Image::named("video_select_normal.svg"), ui::ControlStateNormal);
    selectBtn->setImage(ui::Image::named("video_select_selected.svg"), ui::ControlStateSelected);
    selectBtn->setAccessibilityIdentifier("selectBtn");
    selectBtn->setHidden(true);
}

void VideoRowCell::addShareAndSelectMark() {
    contentView()->addSubview(shareBtn);
    contentView()->addSubview(selectBtn);
}

void VideoRowCell::prepareForReuse() {
    TableViewCell::prepareForReuse();
    // A reused row drops its old picture and selection, so a new thumbnail or select state never
    // shows the previous row's.
    videoImgView->setImage(nullptr);
    selectBtn->setSelected(false);
}

double VideoRowCell::layoutPicture() {
    const ui::Rect b = contentView()->bounds();
    const double thumbHeight = b.size.height - 2 * kMargin;
    // The width follows a 16:11 shape but never passes half the row. A 120-point-high row 375 wide
    // gives a picture 100 high and 145.5 wide.
    const double thumbWidth = std::min(thumbHeight * 16 / 11, b.size.width / 2);
    videoImgView->setFrame({kMargin, kMargin, thumbWidth, thumbHeight});
    // The play button covers the whole picture, so a tap anywhere on it hits the button. The mark
    // sits 4 points inside the picture's top-left corner.
    videoBtn->setFrame(videoImgView->frame());
    selectBtn->setFrame({kMargin + 4, kMargin + 4, 26, 26});
    // In that example the texts begin at 165.5.
    return videoImgView->right() + kMargin;
}

std::shared_ptr<ui::Label> VideoRowCell::makeLabel(double size, const Color& color) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::systemFont(size));
    label->setTextColor(color);
    return label;
}
