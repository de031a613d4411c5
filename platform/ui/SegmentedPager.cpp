/*
 * Places a SegmentedControl over a paging ScrollView and keeps them in step. ensureLoaded, run
 * from layout, reload and scrollToPage, subscribes once to the scroller and the control, then
 * rebuilds pages and titles from the data source whenever needsReload_ is set. Scrolling drives
 * the stripe through scrollViewDidScroll and selects a page once the offset rests on one, while a
 * title tap goes through scrollToPage. selected_ decides the resting offset, which layoutSubviews
 * reapplies unless the pages are being dragged or settling.
 */
#include "ui/SegmentedPager.h"

#include "base/WeakBind.h"

#include <algorithm>
#include <cmath>

namespace ui {

SegmentedPager::SegmentedPager(const Rect& frame) : View(frame) {
    control_ = std::make_shared<SegmentedControl>();
    control_->setBottomBorder(Color::rgb(76, 165, 251, 0.7), 0.5);
    addSubview(control_);
    pager_ = std::make_shared<ScrollView>();
    pager_->setPagingEnabled(true);
    pager_->setShowsHorizontalScrollIndicator(false);
    pager_->setScrollsToTop(false);
    addSubview(pager_);
}

void SegmentedPager::setDataSource(std::weak_ptr<SegmentedPagerDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    // Only marks the pages stale; the data source is asked at the next layout.
    needsReload_ = true;
    setNeedsLayout();
}

void SegmentedPager::setBottomMargin(double margin) {
    bottomMargin_ = margin;
    setNeedsLayout();
}

void SegmentedPager::reloadData() {
    needsReload_ = true;
    ensureLoaded();
}

void SegmentedPager::ensureLoaded() {
    // Done once: observing_ keeps the observer and action from being added again on later reloads.
    if (!observing_) {
        observing_ = true;
        pager_->addScrollObserver(base::sharedSelf(this));
        control_->addTarget(
            base::weakCall(base::sharedSelf(this),
                           [](SegmentedPager& self, Control& control) {
                               self.scrollToPage(static_cast<SegmentedControl&>(control).selectedSegmentIndex(), true);
                           }),
            ControlEventValueChanged);
    }
    if (!needsReload_) return;
    needsReload_ = false;
    for (auto& page : pages_) page->removeFromSuperview();
    pages_.clear();
    std::vector<std::string> titles;
    if (auto ds = dataSource_.lock()) {
        // A negative page count counts as none.
        int n = std::max(0, ds->numberOfPagesInSegmentedPager(*this));
        controlHeight_ = ds->heightForSegmentedControlInSegmentedPager(*this);
        for (int i = 0; i < n; ++i) {
            titles.push_back(ds->segmentedPagerTitleForSectionAtIndex(*this, i));
            auto page = ds->segmentedPagerViewForPageAtIndex(*this, i);
            // A missing page becomes an empty view, so page indices keep matching titles.
            if (!page) page = std::make_shared<View>();
            pager_->addSubview(page);
            pages_.push_back(page);
        }
    }
    control_->setTitles(titles);
    // Example: selected 4 and a reload gives 3 pages, so 2; with no pages, 0. The delegate is not
    // told of this change.
    selected_ = std::clamp(selected_, 0, std::max(0, numberOfPages() - 1));
    // With no pages the control shows no selection.
    control_->setSelectedSegmentIndex(pages_.empty() ? SegmentedControl::kNoSegment : selected_);
    setNeedsLayout();
}

void SegmentedPager::layoutSubviews() {
    ensureLoaded();
    double w = width();
    // Example: height 600, bar 44, margin 49 leave pages 507 high; never below 0.
    double pageHeight = std::max(0.0, height() - controlHeight_ - bottomMargin_);
    control_->setFrame({0, 0, w, controlHeight_});
    pager_->setFrame({0, controlHeight_, w, pageHeight});
    for (size_t i = 0; i < pages_.size(); ++i) pages_[i]->setFrame({double(i) * w, 0, w, pageHeight});
    // The content is one view width per page, so the scroller's paging width equals a page.
    pager_->setContentSize({w * double(pages_.size()), pageHeight});
    // While dragging or settling the scroller owns the offset; otherwise it is snapped to the
    // selected page without animation, as after a resize.
    if (!pager_->isDragging() && !pager_->isDecelerating())
        Animation::performWithoutAnimation([&] { pager_->setContentOffset({selected_ * w, 0}); });
}

void SegmentedPager::scrollToPage(int index, bool animated) {
    ensureLoaded();
    if (index < 0 || index >= numberOfPages()) return;
    // Lays out first so the width and content size are current before the offset is computed.
    layoutIfNeeded();
    pager_->setContentOffset({index * width(), 0}, animated);
    // Selects at once; the scroll's own did-scroll calls reach select again for the same index,
    // which is then a no-op.
    select(index);
}

void SegmentedPager::select(int index) {
    // Recalled even for the same index, which puts the stripe back under the page.
    control_->setSelectedSegmentIndex(index);
    if (index == selected_) return;
    selected_ = index;
    // Keeps this pager alive while the delegate runs.
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->segmentedPagerDidSelectViewWithIndex(*this, index);
}

// The stripe follows the pages as they move; a page counts as selected once they come to rest on
// it (a released drag or a wheel turn sets where they will rest at once, then animates there).
void SegmentedPager::scrollViewDidScroll(ScrollView& scrollView) {
    double w = width();
    if (w <= 0) return;
    // Example: offset 480 in a width of 320 gives 1.5, putting the stripe half way between titles
    // 1 and 2.
    double position = scrollView.contentOffset().x / w;
    control_->setIndicatorPosition(position);
    // While the finger is down, only the stripe follows.
    if (scrollView.isDragging()) return;
    double page = std::round(position);
    // Within half a point of a page boundary: 639.8 with width 320 selects page 2.
    if (std::fabs(position - page) * w < 0.5) select(int(page));
}

void SegmentedPager::setLocked(bool locked) {
    locked_ = locked;
    pager_->setScrollEnabled(!locked);
    // The wheel and pan stop through the scroller; the title bar just stops taking touches.
    control_->setUserInteractionEnabled(!locked);
}

}  // namespace ui
