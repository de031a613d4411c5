/*
 * Hosts one video tile in a grid cell's content view. The tile is built once in the constructor,
 * laid out to the content bounds on each layout pass, and cleared on reuse.
 */
#include "community/HotVideosCollectionCell.h"

HotVideosCollectionCell::HotVideosCollectionCell(const ui::Rect& frame) : ui::CollectionViewCell(frame) {
    setBackgroundColor(ui::Color::whiteColor());
    tile_.build(*contentView());
}

void HotVideosCollectionCell::setSelected(bool selected) {
    ui::CollectionViewCell::setSelected(selected);
    if (selected) setBackgroundColor(ui::Color::clear());
}

void HotVideosCollectionCell::prepareForReuse() {
    ui::CollectionViewCell::prepareForReuse();
    tile_.clear();
}

void HotVideosCollectionCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    tile_.layout(contentView()->bounds());
}
