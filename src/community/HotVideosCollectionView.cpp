/*
 * Wraps a collection view that shows one flat section of video tiles. Build it through
 * initWithFrame, because only that path then calls wire to set the data source and delegate. A
 * cover tap passes the video's index to the delegate. The items use a fixed size derived from the
 * screen size, with no spacing.
 */
#include "community/HotVideosCollectionView.h"

#include "community/CommunityGrid.h"
#include "community/HotVideosCollectionCell.h"

#include "base/WeakBind.h"
#include "ui/Screen.h"

std::shared_ptr<HotVideosCollectionView> HotVideosCollectionView::initWithFrame(const ui::Rect& frame) {
    auto view = std::make_shared<HotVideosCollectionView>(frame);
    view->wire();
    return view;
}

HotVideosCollectionView::HotVideosCollectionView(const ui::Rect& frame)
    : ui::View(frame), highLightedImg_(CommunityVideoTile::makeHighLightedImage()) {
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    // With zero line and item spacing and no insets, the items butt edge to edge at the size
    // CommunityGrid gives for the screen.
    layout->itemSize = CommunityGrid::itemSize(ui::Screen::bounds().size);
    layout->minimumLineSpacing = 0;
    layout->minimumInteritemSpacing = 0;
    layout->sectionInset = {0, 0, 0, 0};
    collectionView_ = std::make_shared<ui::CollectionView>(frame, layout);
    collectionView_->setBackgroundColor(ui::Color::whiteColor());
    // The static cast in the cell method depends on this registration.
    collectionView_->registerClass<HotVideosCollectionCell>(HotVideosCollectionCell::kIdentifier);
    addSubview(collectionView_);
}

void HotVideosCollectionView::wire() {
    auto self = base::sharedSelf(this);
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
}

int HotVideosCollectionView::collectionViewNumberOfItemsInSection(ui::CollectionView&, int) {
    // Every video is one item. There is no pairing as in the table page.
    return int(dataArray_.size());
}

std::shared_ptr<ui::CollectionViewCell> HotVideosCollectionView::collectionViewCellForItemAtIndexPath(
    ui::CollectionView& collectionView, ui::IndexPath indexPath) {
    auto cell = std::static_pointer_cast<HotVideosCollectionCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(HotVideosCollectionCell::kIdentifier, indexPath));
    const int index = indexPath.item();
    // An index out of range gets the cell back unfilled.
    if (index < 0 || size_t(index) >= dataArray_.size()) return cell;
    cell->tile().show(dataArray_[size_t(index)], index, highLightedImg_);
    auto& button = *cell->coverBtn();
    // Old targets of a reused cell are dropped, so one tap plays only once.
    button.removeAllTargets();
    button.addTarget(base::weakBind(this, &HotVideosCollectionView::playVideoAction), ui::ControlEventTouchUpInside);
    return cell;
}

void HotVideosCollectionView::playVideoAction(ui::Button& sender) {
    // Passes the cover's tag, the video's index, to the delegate. Nothing happens once the
    // delegate is gone.
    if (auto delegate = delegate_.lock()) delegate->hotVideosCollectionView(*this, sender.tag());
}
