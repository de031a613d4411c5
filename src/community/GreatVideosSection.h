#pragma once
// The header over a section of the community tab, 48 points high, in one of two looks: a topic
// (its icon, its title and "more") or the promotion of the sibling viewer app. The page shows one
// of the two content views; the one "more" button serves both.

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

class GreatVideosSection : public ui::View {
public:
    static constexpr double kHeight = 48;

    // A fresh header as wide as the table.
    static std::shared_ptr<GreatVideosSection> create(double width);

    explicit GreatVideosSection(const ui::Rect& frame);
    std::string className() const override { return "GreatVideosSection"; }

    const std::shared_ptr<ui::View>& contentView1() const { return contentView1_; }
    const std::shared_ptr<ui::View>& contentView2() const { return contentView2_; }
    const std::shared_ptr<ui::ImageView>& iconImg() const { return iconImg_; }
    const std::shared_ptr<ui::Label>& title() const { return title_; }
    const std::shared_ptr<ui::Button>& moreBtn() const { return moreBtn_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<ui::View> contentView1_;
    std::shared_ptr<ui::View> contentView2_;
    std::shared_ptr<ui::ImageView> iconImg_;
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::ImageView> promotionImg_;
    std::shared_ptr<ui::Label> promotionText_;
    std::shared_ptr<ui::View> line_;
    std::shared_ptr<ui::Button> moreBtn_;
};
