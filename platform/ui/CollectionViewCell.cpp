/*
 * Builds a collection item from stacked subviews: an optional background at the back, then an
 * optional selected background, then a content view that always fills the cell. Both the selection
 * and highlight flags feed one routine, which shows the selected background while either flag is
 * set, and reuse clears both. Layout sizes every layer to the cell.
 */
#include "ui/CollectionViewCell.h"

namespace ui {

CollectionViewCell::CollectionViewCell(const Rect& frame) : CollectionReusableView(frame) {
    contentView_ = std::make_shared<View>(Rect{{0, 0}, frame.size});
    addSubview(contentView_);
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    // Index 0 puts it behind every other subview, including the selected background and the
    // content view.
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    // Placed below the content view but above the background view, so it covers only the
    // background.
    if (selectedBackgroundView_) insertSubviewBelow(selectedBackgroundView_, contentView_);
    updateSelectedLook();
    setNeedsLayout();
}

void CollectionViewCell::setSelected(bool selected) {
    selected_ = selected;
    updateSelectedLook();
}

void CollectionViewCell::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    updateSelectedLook();
}

void CollectionViewCell::updateSelectedLook() {
    if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!(selected_ || highlighted_));
}

void CollectionViewCell::prepareForReuse() {
    selected_ = false;
    highlighted_ = false;
    updateSelectedLook();
}

void CollectionViewCell::layoutSubviews() {
    // Built from the size alone, so the layers fill the cell whatever origin its bounds have.
    Rect b{{0, 0}, bounds().size};
    contentView_->setFrame(b);
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
}

std::string CollectionViewCell::dumpAttributes() const {
    return selected_ ? " selected" : "";
}

std::vector<std::shared_ptr<View>> CollectionViewCell::dumpedSubviews() const {
    std::vector<std::shared_ptr<View>> out;
    for (const auto& child : subviews())
        if (child != contentView_ && child != selectedBackgroundView_) out.push_back(child);
    for (const auto& child : contentView_->subviews()) out.push_back(child);
    return out;
}

}  // namespace ui
