#include "library/LocalVideoListCell.h"

#include "ui/Font.h"

#include <algorithm>

using ui::Color;
using ui::Rect;

namespace {
std::shared_ptr<ui::Label> makeLabel(double size, const Color& color) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::systemFont(size));
    label->setTextColor(color);
    return label;
}
}  // namespace

LocalVideoListCell::LocalVideoListCell(const std::string& reuseIdentifier)
    : TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    auto& content = *contentView();

    videoImgView = std::make_shared<ui::ImageView>();
    videoImgView->setBackgroundColor(Color::rgb(30, 30, 30));
    content.addSubview(videoImgView);

    videoBtn = std::make_shared<ui::Button>();
    videoBtn->setImage(ui::Image::named("video_play.svg"), ui::ControlStateNormal);
    videoBtn->setAccessibilityIdentifier("videoBtn");
    content.addSubview(videoBtn);

    titleBg = std::make_shared<ui::View>();
    titleBg->setBackgroundColor(Color::rgb(230, 230, 230));
    titleBg->setHidden(true);
    content.addSubview(titleBg);

    title = makeLabel(14, Color::rgb(51, 51, 51));
    title->setLineBreakMode(ui::LineBreakMode::TruncateMiddle);
    content.addSubview(title);

    updateName = std::make_shared<ui::Button>();
    updateName->setImage(ui::Image::named("video_rename.svg"), ui::ControlStateNormal);
    updateName->setAccessibilityIdentifier("updateName");
    content.addSubview(updateName);

    dateLable = makeLabel(11, Color::rgb(150, 150, 150));
    content.addSubview(dateLable);
    timeLable = makeLabel(11, Color::rgb(150, 150, 150));
    content.addSubview(timeLable);
    sizeLable = makeLabel(11, Color::rgb(150, 150, 150));
    content.addSubview(sizeLable);

    editorBtn = std::make_shared<ui::Button>();
    editorBtn->setTitle("编辑", ui::ControlStateNormal);
    editorBtn->titleLabel()->setFont(ui::Font::systemFont(13));
    editorBtn->setAccessibilityIdentifier("editorBtn");
    content.addSubview(editorBtn);

    shareBtn = std::make_shared<ui::Button>();
    shareBtn->titleLabel()->setFont(ui::Font::systemFont(13));
    shareBtn->setTitleColor(Color::whiteColor(), ui::ControlStateNormal);
    shareBtn->setAccessibilityIdentifier("shareBtn");
    content.addSubview(shareBtn);

    selectBtn = std::make_shared<ui::Button>();
    selectBtn->setImage(ui::Image::named("video_select_normal.svg"), ui::ControlStateNormal);
    selectBtn->setImage(ui::Image::named("video_select_selected.svg"), ui::ControlStateSelected);
    selectBtn->setAccessibilityIdentifier("selectBtn");
    selectBtn->setHidden(true);
    content.addSubview(selectBtn);
}

void LocalVideoListCell::prepareForReuse() {
    TableViewCell::prepareForReuse();
    videoImgView->setImage(nullptr);
    titleBg->setHidden(true);
    selectBtn->setSelected(false);
}

void LocalVideoListCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const Rect b = contentView()->bounds();
    const double margin = 10;
    const double thumbHeight = b.size.height - 2 * margin;
    const double thumbWidth = std::min(thumbHeight * 16 / 11, b.size.width / 2);
    videoImgView->setFrame({margin, margin, thumbWidth, thumbHeight});
    videoBtn->setFrame(videoImgView->frame());
    selectBtn->setFrame({margin + 4, margin + 4, 26, 26});

    const double x = videoImgView->right() + margin;
    const double w = b.size.width - x - margin;
    title->setFrame({x, margin, w - 28, 22});
    titleBg->setFrame({x - 3, margin, w - 25, 22});
    updateName->setFrame({x + w - 26, margin - 1, 26, 24});
    dateLable->setFrame({x, title->bottom() + 6, w, 16});
    timeLable->setFrame({x, dateLable->bottom() + 2, w / 2 - 4, 16});
    sizeLable->setFrame({x + w / 2, dateLable->bottom() + 2, w / 2, 16});
    const double buttonWidth = (w - 8) / 2;
    editorBtn->setFrame({x, b.size.height - margin - 26, buttonWidth, 26});
    shareBtn->setFrame({editorBtn->right() + 8, b.size.height - margin - 26, buttonWidth, 26});
}
