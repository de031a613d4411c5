#pragma once
// A grid of server videos, two to a row with no gap, that tells its delegate which video's cover
// was tapped. The owner sets the list again after each change of its own and reloads the grid.

#include "common/BaseVideoModel.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/Image.h"

#include <cstdint>
#include <memory>
#include <vector>

class HotVideosCollectionView;

class HotVideosCollectionViewDelegate {
public:
    virtual ~HotVideosCollectionViewDelegate() = default;
    // `index` is the tapped video's place in the list last set on the grid.
    virtual void hotVideosCollectionView(HotVideosCollectionView& view, int32_t index) { (void)view, (void)index; }
};

class HotVideosCollectionView : public ui::View,
                                public ui::CollectionViewDataSource,
                                public ui::CollectionViewDelegate {
public:
    // The grid with its list made at the very frame given, so a grid at (0, 0) is filled by it.
    static std::shared_ptr<HotVideosCollectionView> initWithFrame(const ui::Rect& frame);

    explicit HotVideosCollectionView(const ui::Rect& frame);
    std::string className() const override { return "HotVideosCollectionView"; }

    const std::vector<BaseVideoModel>& dataArray() const { return dataArray_; }
    void setDataArray(std::vector<BaseVideoModel> dataArray) { dataArray_ = std::move(dataArray); }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    void setDelegate(std::weak_ptr<HotVideosCollectionViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<ui::Image>& highLightedImg() const { return highLightedImg_; }

    void playVideoAction(ui::Button& sender);

    int collectionViewNumberOfItemsInSection(ui::CollectionView&, int section) override;
    std::shared_ptr<ui::CollectionViewCell> collectionViewCellForItemAtIndexPath(ui::CollectionView&,
                                                                                 ui::IndexPath indexPath) override;

private:
    void wire();

    std::vector<BaseVideoModel> dataArray_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::weak_ptr<HotVideosCollectionViewDelegate> delegate_;
    std::shared_ptr<ui::Image> highLightedImg_;
};
