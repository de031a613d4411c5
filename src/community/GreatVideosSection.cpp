/*
 * Builds a section header that holds both of its looks at once. contentView1 carries the topic
 * icon and title, and contentView2 carries the promotion image and fixed text. Both fill the
 * bounds, so the caller hides one of them. The "more" button and the hairline at the foot sit
 * above both content views. Every frame is worked out again from the bounds on each layout pass.
 */
#include "community/GreatVideosSection.h"

#include "community/CommunityColors.h"
#include "ui/Font.h"

#include <algorithm>

namespace {
constexpr double kIconSize = 24;
constexpr double kMoreWidth = 56;
}  // namespace

// The header's height is always kHeight. Only the width follows the caller.
std::shared_ptr<GreatVideosSection> GreatVideosSection::create(double width) {
    return std::make_shared<GreatVideosSection>(ui::Rect{0, 0, width, kHeight});
}

GreatVideosSection::GreatVideosSection(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::whiteColor());

    contentView1_ = std::make_shared<ui::View>();
    addSubview(contentView1_);
    iconImg_ = std::make_shared<ui::ImageView>();
    contentView1_->addSubview(iconImg_);
    title_ = std::make_shared<ui::Label>();
    title_->setFont(ui::Font::boldSystemFont(15));
    title_->setTextColor(community::kTitleColor);
    contentView1_->addSubview(title_);

    contentView2_ = std::make_shared<ui::View>();
    addSubview(contentView2_);
    // The promotion image and text are fixed here. The page only switches which content view
    // shows.
    promotionImg_ = std::make_shared<ui::ImageView>(ui::Image::named("trva_promotion.png"));
    contentView2_->addSubview(promotionImg_);
    promotionText_ = std::make_shared<ui::Label>();
    promotionText_->setFont(ui::Font::boldSystemFont(15));
    promotionText_->setTextColor(community::kTitleColor);
    promotionText_->setText("Trovara · 更多精彩视频");
    contentView2_->addSubview(promotionText_);

    line_ = std::make_shared<ui::View>();
    line_->setBackgroundColor(ui::Color::rgb(235, 235, 235));
    addSubview(line_);

    moreBtn_ = std::make_shared<ui::Button>();
    moreBtn_->setTitle("更多 ›", ui::ControlStateNormal);
    moreBtn_->setTitleColor(ui::Color::rgb(150, 150, 150), ui::ControlStateNormal);
    moreBtn_->titleLabel()->setFont(ui::Font::systemFont(13));
    moreBtn_->layer().setCornerRadius(4);
    addSubview(moreBtn_);
}

void GreatVideosSection::layoutSubviews() {
    const ui::Rect b = bounds();
    contentView1_->setFrame(b);
    contentView2_->setFrame(b);
    // Example: for 320 × 48 bounds the icons sit at y = 12 and the text starts at x = 42 with
    // width 320 − 42 − 56 − 10 = 212. The "more" button lands at (258, 9, 56, 30).
    const double iconTop = (b.size.height - kIconSize) / 2;
    iconImg_->setFrame({10, iconTop, kIconSize, kIconSize});
    promotionImg_->setFrame({10, iconTop, kIconSize, kIconSize});
    const double textLeft = 10 + kIconSize + 8;
    // Clamped to zero, so a very narrow header cannot give a negative label width.
    const double textWidth = std::max(0.0, b.size.width - textLeft - kMoreWidth - 10);
    title_->setFrame({textLeft, 0, textWidth, b.size.height});
    promotionText_->setFrame({textLeft, 0, textWidth, b.size.height});
    moreBtn_->setFrame({b.size.width - kMoreWidth - 6, (b.size.height - 30) / 2, kMoreWidth, 30});
    // A 0.5 pt line along the bottom edge, drawn over both content views.
    line_->setFrame({0, b.size.height - 0.5, b.size.width, 0.5});
}
