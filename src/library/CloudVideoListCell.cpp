#include "library/CloudVideoListCell.h"

#include "ui/Font.h"

#include <algorithm>

using ui::Color;

namespace {
std::shared_ptr<ui::Label> makeLabel(double size, const Color& color) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::systemFont(size));
    label->setTextColor(color);
    return label;
}
}  // namespace

CloudVideoListCell::CloudVideoListCell() : TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
    auto& content = *contentView();

    videoImgView = std::make_shared<ui::ImageView>();
    videoImgView->setBackgroundColor(Color::rgb(30, 30, 30));
    content.addSubview(videoImgView);

    videoBtn = std::make_shared<ui::Button>();
    videoBtn->setImage(ui::Image::named("video_play.svg"), ui::ControlStateNormal);
    videoBtn->setAccessibilityIdentifier("videoBtn");
    content.addSubview(videoBtn);

    dateLable = makeLabel(14, Color::rgb(51, 51, 51));
    dateLable->setLineBreakMode(ui::LineBreakMode::TruncateMiddle);
    content.addSubview(dateLable);
    title = makeLabel(11, Color::rgb(150, 150, 150));
    content.addSubview(title);
    timeLable = makeLabel(11, Color::rgb(150, 150, 150));
    content.addSubview(timeLable);

    playCountLable = makeLabel(11, Color::rgb(120, 120, 120));
    content.addSubview(playCountLable);
    commentCountLable = makeLabel(11, Color::rgb(120, 120, 120));
    content.addSubview(commentCountLable);
    praiseCountLable = makeLabel(11, Color::rgb(120, 120, 120));
    content.addSubview(praiseCountLable);
    shareCountLable = makeLabel(11, Color::rgb(120, 120, 120));
    content.addSubview(shareCountLable);

    shareBtn = std::make_shared<ui::Button>();
    shareBtn->setTitle("分享", ui::ControlStateNormal);
    shareBtn->titleLabel()->setFont(ui::Font::systemFont(13));
    shareBtn->setTitleColor(Color::whiteColor(), ui::ControlStateNormal);
    shareBtn->setBackgroundColor(Color::rgb(81, 147, 255));
    shareBtn->setAccessibilityIdentifier("shareBtn");
    content.addSubview(shareBtn);

    selectBtn = std::make_shared<ui::Button>();
    selectBtn->setImage(ui::Image::named("video_select_normal.svg"), ui::ControlStateNormal);
    selectBtn->setImage(ui::Image::named("video_select_selected.svg"), ui::ControlStateSelected);
    selectBtn->setAccessibilityIdentifier("selectBtn");
    selectBtn->setHidden(true);
    content.addSubview(selectBtn);
}

void CloudVideoListCell::prepareForReuse() {
    TableViewCell::prepareForReuse();
    videoImgView->setImage(nullptr);
    selectBtn->setSelected(false);
}

void CloudVideoListCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const ui::Rect b = contentView()->bounds();
    const double margin = 10;
    const double thumbHeight = b.size.height - 2 * margin;
    const double thumbWidth = std::min(thumbHeight * 16 / 11, b.size.width / 2);
    videoImgView->setFrame({margin, margin, thumbWidth, thumbHeight});
    videoBtn->setFrame(videoImgView->frame());
    selectBtn->setFrame({margin + 4, margin + 4, 26, 26});

    const double x = videoImgView->right() + margin;
    const double w = b.size.width - x - margin;
    dateLable->setFrame({x, margin, w, 20});
    title->setFrame({x, dateLable->bottom() + 4, w, 15});
    timeLable->setFrame({x, title->bottom() + 2, w, 15});
    const double half = w / 2;
    playCountLable->setFrame({x, timeLable->bottom() + 4, half, 15});
    commentCountLable->setFrame({x + half, timeLable->bottom() + 4, half, 15});
    praiseCountLable->setFrame({x, playCountLable->bottom() + 2, half, 15});
    shareCountLable->setFrame({x + half, playCountLable->bottom() + 2, half, 15});
    const double buttonWidth = std::min(70.0, w);
    shareBtn->setFrame({b.size.width - margin - buttonWidth, b.size.height - margin - 24, buttonWidth, 24});
}
