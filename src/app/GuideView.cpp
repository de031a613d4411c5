/*
 * Builds the first-start guide window from three parts. A paging scroll view holds full-screen
 * pictures, a non-interactive page indicator is kept in step by the scroll delegate, and a start
 * button sits on the last page. create must be used so the window is owned before its content is
 * added, since the scroll delegate and the button target refer back to it. Tapping the button
 * hides the window once and runs the dismiss callback.
 */
#include "app/GuideView.h"

#include "base/WeakBind.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Layer.h"

#include <cmath>
#include <string>

namespace {
constexpr double kIndicatorHeight = 30;
constexpr double kButtonHeight = 32;
}  // namespace

std::shared_ptr<GuideView> GuideView::create(const ui::Rect& frame) {
    auto guide = std::make_shared<GuideView>(frame);
    guide->addGuideImageView();
    return guide;
}

GuideView::GuideView(const ui::Rect& frame) : ui::Window(frame) {
    // One level above the status bar, so the guide covers everything.
    setWindowLevel(ui::WindowLevelStatusBar + 1);
    setBackgroundColor(ui::Color::clear());
}

void GuideView::addGuideImageView() {
    const double W = frame().size.width;
    const double H = frame().size.height;

    scrollView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, W, H});
    scrollView_->setBounces(false);
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    // Content spans kPages screen widths; with paging on, each swipe stops on a whole picture.
    scrollView_->setContentSize({W * kPages, H});
    scrollView_->setDelegate(base::sharedSelf(this));
    for (int i = 0; i < kPages; ++i) {
        auto page = std::make_shared<ui::ImageView>(ui::Rect{i * W, 0, W, H});
        // Pictures are named by 1-based index, so i = 0 loads GuidePage_01.jpg.
        page->setImage(ui::Image::named("GuidePage_0" + std::to_string(i + 1) + ".jpg"));
        scrollView_->addSubview(page);
    }
    addSubview(scrollView_);

    pageControl_ = std::make_shared<ui::PageControl>(ui::Rect{0, H - 20 - kIndicatorHeight, W, kIndicatorHeight});
    pageControl_->setNumberOfPages(kPages);
    // The indicator only reports the page: swipes change it, taps do not.
    pageControl_->setUserInteractionEnabled(false);
    addSubview(pageControl_);

    // A quarter of the width into the last page, above the indicator; short screens keep less room.
    const double margin = H <= 480 ? 20 : 30;
    startButton_ = std::make_shared<ui::Button>(
        ui::Rect{W * (kPages - 1) + W * 80 / 320, H - kIndicatorHeight - margin - kButtonHeight, W / 2, kButtonHeight});
    startButton_->setBackgroundColor(ui::Color::rgb(88, 178, 255));
    startButton_->layer().setCornerRadius(kButtonHeight / 2);
    startButton_->setTitle("立即录屏", ui::ControlStateNormal);
    startButton_->setTitle("立即录屏", ui::ControlStateHighlighted);
    startButton_->titleLabel()->setFont(ui::Font::boldSystemFont(16));
    startButton_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    startButton_->setTitleColor(ui::Color::rgb(60, 60, 60), ui::ControlStateHighlighted);
    startButton_->addTarget(base::weakBind(this, &GuideView::clickUseApplication), ui::ControlEventTouchUpInside);
    scrollView_->addSubview(startButton_);
}

void GuideView::clickUseApplication(ui::Control&) {
    if (used_) return;
    used_ = true;
    setHidden(true);
    // The owner usually lets go of this window in the callback.
    if (auto block = dismissBlock_) block();
}

void GuideView::scrollViewDidScroll(ui::ScrollView& scrollView) {
    const double width = scrollView.frame().size.width;
    // Not laid out yet: no page to tell.
    if (!(width > 0)) return;
    // A partial offset counts as the earlier page: offset 600 on a 375 width gives page 1.
    pageControl_->setCurrentPage(int(std::floor(scrollView.contentOffset().x / width)));
}
