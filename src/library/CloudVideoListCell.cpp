/*
 * Builds a cloud list row on top of VideoRowCell: the constructor adds seven labels to the content
 * view and styles the inherited share button, and layoutSubviews stacks the labels in a column to
 * the right of the picture, with the share button at the bottom-right corner. The page's table
 * fills the labels; this file only places and styles them.
 */
#include "library/CloudVideoListCell.h"

#include <algorithm>

using ui::Color;

CloudVideoListCell::CloudVideoListCell() : VideoRowCell(kReuseIdentifier) {
    auto& content = *contentView();
    const Color grey = Color::rgb(150, 150, 150);
    const Color counts = Color::rgb(120, 120, 120);

    // The top label is the only one at 14 points, and it keeps both ends of long text by cutting
    // from the middle; every other label is 11 points, and the four count labels are a darker grey
    // than the title and time.
    dateLable = makeLabel(14, Color::rgb(51, 51, 51));
    dateLable->setLineBreakMode(ui::LineBreakMode::TruncateMiddle);
    title = makeLabel(11, grey);
    timeLable = makeLabel(11, grey);
    playCountLable = makeLabel(11, counts);
    commentCountLable = makeLabel(11, counts);
    praiseCountLable = makeLabel(11, counts);
    shareCountLable = makeLabel(11, counts);
    for (const auto& label : {dateLable, title, timeLable, playCountLable, commentCountLable, praiseCountLable,
                              shareCountLable})
        content.addSubview(label);

    shareBtn->setTitle("分享", ui::ControlStateNormal);
    shareBtn->setBackgroundColor(Color::rgb(81, 147, 255));
    // This runs after shareBtn is styled, and the inherited helper adds the share button and the
    // edit-mode mark to the row.
    addShareAndSelectMark();
}

void CloudVideoListCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const ui::Rect b = contentView()->bounds();
    // layoutPicture places the cover and returns the x at which the text column starts, so w is
    // whatever width is left up to the right margin.
    const double x = layoutPicture();
    const double w = b.size.width - x - kMargin;
    dateLable->setFrame({x, kMargin, w, 20});
    // Tight rows: the counts must end clear of the share button under them.
    title->setFrame({x, dateLable->bottom() + 2, w, 15});
    timeLable->setFrame({x, title->bottom() + 2, w, 15});
    const double half = w / 2;
    // The counts sit in two half-width columns. Measured from kMargin, the title starts at 22, the
    // time at 39, the play and comment counts at 56 and the like and share counts at 73, so the
    // column ends at kMargin + 88.
    playCountLable->setFrame({x, timeLable->bottom() + 2, half, 15});
    commentCountLable->setFrame({x + half, timeLable->bottom() + 2, half, 15});
    praiseCountLable->setFrame({x, playCountLable->bottom() + 2, half, 15});
    shareCountLable->setFrame({x + half, playCountLable->bottom() + 2, half, 15});
    // The button is at most 70 wide and shrinks to the column when that is narrower; for example,
    // w = 50 gives a 50-wide button. It is 24 high and kept kMargin from the bottom and right
    // edges.
    const double buttonWidth = std::min(70.0, w);
    shareBtn->setFrame({b.size.width - kMargin - buttonWidth, b.size.height - kMargin - 24, buttonWidth, 24});
}
