#pragma once
// Pages side by side under a segmented title bar: the pages scroll sideways a page at a time and
// the title bar follows them; a tap on a title turns to its page. The data source gives the pages,
// their titles and the bar's height; the delegate hears which page is selected. Locked, neither
// the pages nor the titles move (a page in edit mode keeps its place); turning a page from code
// still works.

#include "ui/ScrollView.h"
#include "ui/SegmentedControl.h"

namespace ui {

class SegmentedPager;

class SegmentedPagerDataSource {
public:
    virtual ~SegmentedPagerDataSource() = default;
    virtual int numberOfPagesInSegmentedPager(SegmentedPager&) = 0;
    virtual std::string segmentedPagerTitleForSectionAtIndex(SegmentedPager&, int) { return {}; }
    virtual std::shared_ptr<View> segmentedPagerViewForPageAtIndex(SegmentedPager&, int index) = 0;
    virtual double heightForSegmentedControlInSegmentedPager(SegmentedPager&) { return 44; }
};

class SegmentedPagerDelegate {
public:
    virtual ~SegmentedPagerDelegate() = default;
    // Whenever the selected page changes: by a swipe, a tap on a title or from code.
    virtual void segmentedPagerDidSelectViewWithIndex(SegmentedPager&, int) {}
};

class SegmentedPager : public View, public ScrollViewObserver {
public:
    SegmentedPager() : SegmentedPager(Rect{}) {}
    explicit SegmentedPager(const Rect& frame);
    std::string className() const override { return "SegmentedPager"; }

    // Held weakly: the owner (a page) keeps them alive.
    void setDataSource(std::weak_ptr<SegmentedPagerDataSource> dataSource);
    void setDelegate(std::weak_ptr<SegmentedPagerDelegate> delegate) { delegate_ = std::move(delegate); }

    // The title bar and the sideways scroller, for their look (the scroller's bounce, say).
    const std::shared_ptr<SegmentedControl>& segmentedControl() const { return control_; }
    const std::shared_ptr<ScrollView>& pager() const { return pager_; }

    // Room left free below the pages (a tab bar's height, say).
    double bottomMargin() const { return bottomMargin_; }
    void setBottomMargin(double margin);

    // Asks the data source again for the pages and titles.
    void reloadData();
    int numberOfPages() const { return int(pages_.size()); }
    const std::vector<std::shared_ptr<View>>& pages() const { return pages_; }
    int selectedPageIndex() const { return selected_; }
    void scrollToPage(int index, bool animated);

    bool isLocked() const { return locked_; }
    void setLocked(bool locked);

    void layoutSubviews() override;
    void scrollViewDidScroll(ScrollView& scrollView) override;

private:
    void ensureLoaded();
    void select(int index);

    std::weak_ptr<SegmentedPagerDataSource> dataSource_;
    std::weak_ptr<SegmentedPagerDelegate> delegate_;
    std::shared_ptr<SegmentedControl> control_;
    std::shared_ptr<ScrollView> pager_;
    std::vector<std::shared_ptr<View>> pages_;
    double controlHeight_ = 44;
    double bottomMargin_ = 0;
    int selected_ = 0;
    bool needsReload_ = true;
    bool observing_ = false;
    bool locked_ = false;
};

}  // namespace ui
