/*
 * Builds and lays out a local list row on top of VideoRowCell. The constructor adds the title and
 * its hidden grey strip, the rename button, the three small labels and the edit button. It then
 * has the base class add the share button and select mark. layoutSubviews places everything to the
 * right of the picture that layoutPicture lays out. prepareForReuse hides the strip again, which
 * the list controller flashes when the rename button is tapped.
 */
#include "library/LocalVideoListCell.h"

#include "ui/Font.h"

#include <algorithm>

using ui::Color;
using ui::Rect;

LocalVideoListCell::LocalVideoListCell(const std::string& reuseIdentifier)
    : VideoRowCell(reuseIdentifier) {
    auto& content = *contentView();

    titleBg = std::make_shared<ui::View>();
    titleBg->setBackgroundColor(Color::rgb(230, 230, 230));
    // Stays hidden except for a short flash when the rename button is tapped.
    titleBg->setHidden(true);
    content.addSubview(titleBg);

    title = makeLabel(14, Color::rgb(51, 51, 51));
    // Long names keep their start and end and lose the middle.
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

    // This supplies shareBtn, which layoutSubviews frames beside the edit button.
    addShareAndSelectMark();
}

void LocalVideoListCell::prepareForReuse() {
    VideoRowCell::prepareForReuse();
    titleBg->setHidden(true);
}

void LocalVideoListCell::layoutSubviews() {
    // Calls TableViewCell's layout directly; the picture is then placed by layoutPicture, whose
    // return value is the x where the text column starts.
    TableViewCell::layoutSubviews();
    const Rect b = contentView()->bounds();
    const double margin = kMargin;
    const double x = layoutPicture();
    // The text column runs from x to the right margin.
    const double w = b.size.width - x - margin;
    // The title leaves 28 points for the rename button. The strip begins 3 points further left and
    // is 3 points wider. For example, with w = 200 the title is 172 wide, the strip is 175, and
    // the button sits at x + 174.
    title->setFrame({x, margin, w - 28, 22});
    titleBg->setFrame({x - 3, margin, w - 25, 22});
    updateName->setFrame({x + w - 26, margin - 1, 26, 24});
    dateLable->setFrame({x, title->bottom() + 6, w, 16});
    // Length and size share one line, split at w / 2.
    timeLable->setFrame({x, dateLable->bottom() + 2, w / 2 - 4, 16});
    sizeLable->setFrame({x + w / 2, dateLable->bottom() + 2, w / 2, 16});
    // The two bottom buttons split the column around an 8-point gap, so w = 200 gives 96 points
    // each.
    const double buttonWidth = (w - 8) / 2;
    editorBtn->setFrame({x, b.size.height - margin - 26, buttonWidth, 26});
    shareBtn->setFrame({editorBtn->right() + 8, b.size.height - margin - 26, buttonWidth, 26});
}
