#pragma once
// One video of the grid: cover, cover button, title, click count and length.

#include "community/CommunityVideoTile.h"
#include "ui/CollectionViewCell.h"

class HotVideosCollectionCell : public ui::CollectionViewCell {
public:
    static inline const std::string kIdentifier = "HotVideosCollectionCell";

    explicit HotVideosCollectionCell(const ui::Rect& frame);
    std::string className() const override { return "HotVideosCollectionCell"; }

    CommunityVideoTile& tile() { return tile_; }
    const std::shared_ptr<ui::ImageView>& coverImg() const { return tile_.coverImg; }
    const std::shared_ptr<ui::Button>& coverBtn() const { return tile_.coverBtn; }
    const std::shared_ptr<ui::Label>& title() const { return tile_.title; }
    const std::shared_ptr<ui::Label>& clickCount() const { return tile_.clickCount; }
    const std::shared_ptr<ui::Label>& length() const { return tile_.length; }

    // A tap beside the cover selects the item: it only clears the background.
    void setSelected(bool selected) override;
    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    CommunityVideoTile tile_;
};
