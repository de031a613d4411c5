#pragma once
// One row of the community tab: two videos side by side, the left one (even index) and the right
// one (odd index) of a pair.

#include "community/CommunityVideoTile.h"
#include "ui/TableViewCell.h"

class SecondCell : public ui::TableViewCell {
public:
    static inline const std::string kIdentifier = "SecondCell";

    SecondCell();
    std::string className() const override { return "SecondCell"; }

    // The tile of a video: the left one for an even index, the right one for an odd index.
    CommunityVideoTile& tileFor(int index) { return index % 2 == 0 ? left_ : right_; }

    // Left video.
    const std::shared_ptr<ui::ImageView>& coverImg() const { return left_.coverImg; }
    const std::shared_ptr<ui::Button>& coverBtn() const { return left_.coverBtn; }
    const std::shared_ptr<ui::Label>& title() const { return left_.title; }
    const std::shared_ptr<ui::Label>& clickCount() const { return left_.clickCount; }
    const std::shared_ptr<ui::Label>& length() const { return left_.length; }
    // Right video.
    const std::shared_ptr<ui::ImageView>& coverImg1() const { return right_.coverImg; }
    const std::shared_ptr<ui::Button>& coverBtn1() const { return right_.coverBtn; }
    const std::shared_ptr<ui::Label>& title1() const { return right_.title; }
    const std::shared_ptr<ui::Label>& clickCount1() const { return right_.clickCount; }
    const std::shared_ptr<ui::Label>& length1() const { return right_.length; }

    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    CommunityVideoTile left_;
    CommunityVideoTile right_;
};
