/*
 * Builds two video tiles in the content view, clears them when the cell is reused, and lays them
 * out as the row's left and right halves.
 */
#include "community/SecondCell.h"

SecondCell::SecondCell() : TableViewCell(ui::TableViewCellStyle::Default, kIdentifier) {
    setAccessoryType(ui::TableViewCellAccessoryType::None);
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    left_.build(*contentView());
    right_.build(*contentView());
}

void SecondCell::prepareForReuse() {
    TableViewCell::prepareForReuse();
    left_.clear();
    right_.clear();
}

void SecondCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const ui::Rect bounds = contentView()->bounds();
    // Each tile takes half the width and the full height, so on a 375-point row the right tile
    // starts at 187.5.
    const double half = bounds.size.width / 2;
    left_.layout({0, 0, half, bounds.size.height});
    right_.layout({half, 0, half, bounds.size.height});
}
