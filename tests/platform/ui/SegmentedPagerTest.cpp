#include "UiTestSupport.h"
#include "ui/SegmentedPager.h"
#include "automation/ViewDump.h"

using namespace ui;

namespace {

// The video manager's two pages: local and cloud.
struct Pages : SegmentedPagerDataSource, SegmentedPagerDelegate {
    std::vector<std::shared_ptr<View>> views{std::make_shared<View>(), std::make_shared<View>()};
    std::vector<int> selected;

    int numberOfPagesInSegmentedPager(SegmentedPager&) override { return int(views.size()); }
    std::string segmentedPagerTitleForSectionAtIndex(SegmentedPager&, int i) override {
        return i == 0 ? "本地视频" : "云端视频";
    }
    std::shared_ptr<View> segmentedPagerViewForPageAtIndex(SegmentedPager&, int i) override { return views[size_t(i)]; }
    double heightForSegmentedControlInSegmentedPager(SegmentedPager&) override { return 44; }
    void segmentedPagerDidSelectViewWithIndex(SegmentedPager&, int i) override { selected.push_back(i); }
};

class SegmentedPagerTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        pager = add<SegmentedPager>(Rect{0, 64, 320, 504});
        pager->setDataSource(pages);
        pager->setDelegate(pages);
        pager->setBottomMargin(49);
        pager->pager()->setBounces(false);
        settle();
    }
    double stripeX() {
        // The stripe is the control's one view that is as high as the selection indicator.
        for (auto& v : pager->segmentedControl()->subviews())
            if (v->height() == 3) return v->frame().origin.x;
        return -1;
    }
    std::shared_ptr<Pages> pages = std::make_shared<Pages>();
    std::shared_ptr<SegmentedPager> pager;
};

TEST_F(SegmentedPagerTest, TitlesTurnPagesAndSwipesTurnTitles) {
    EXPECT_EQ(pager->segmentedControl()->frame(), (Rect{0, 0, 320, 44}));
    EXPECT_EQ(pages->views[0]->frame(), (Rect{0, 0, 320, 504 - 44 - 49}));
    EXPECT_EQ(pages->views[1]->frame(), (Rect{320, 0, 320, 504 - 44 - 49}));
    EXPECT_NE(automation::dumpView(*pager).find("titles=\"本地视频\",\"云端视频\" index=0"), std::string::npos);

    driver.tap(*driver.findByText("云端视频"));
    EXPECT_EQ(pages->selected, (std::vector<int>{1}));
    EXPECT_EQ(pager->pager()->contentOffset().x, 320);
    EXPECT_EQ(pager->segmentedControl()->selectedSegmentIndex(), 1);
    advance(1);
    EXPECT_EQ(stripeX(), 160);

    // A swipe to the right, more than half a page: back to the local page. While the finger is
    // down the stripe follows the pages; on letting go the page is selected.
    window->sendTouch(TouchPhase::Began, {250, 300}, 10);
    window->sendTouch(TouchPhase::Moved, {270, 300}, 10.1);
    window->sendTouch(TouchPhase::Moved, {450, 300}, 10.2);
    EXPECT_EQ(stripeX(), 160 * (1 - 200.0 / 320));
    EXPECT_EQ(pages->selected, (std::vector<int>{1}));
    window->sendTouch(TouchPhase::Ended, {450, 300}, 10.3);
    EXPECT_EQ(pages->selected, (std::vector<int>{1, 0}));
    advance(1);
    EXPECT_EQ(pager->pager()->contentOffset().x, 0);
    EXPECT_EQ(stripeX(), 0);
    // From code, as a page does after an import.
    pager->scrollToPage(1, false);
    EXPECT_EQ(pages->selected, (std::vector<int>{1, 0, 1}));
    pager->scrollToPage(1, true);
    EXPECT_EQ(pages->selected.size(), 3u);  // no change, no report
}

TEST_F(SegmentedPagerTest, ALockedPagerKeepsItsPageUntilCodeTurnsIt) {
    pager->setLocked(true);
    driver.tap(*driver.findByText("云端视频"));
    driver.drag({300, 300}, {20, 300});
    advance(1);
    EXPECT_EQ(pager->pager()->contentOffset().x, 0);
    EXPECT_EQ(pager->segmentedControl()->selectedSegmentIndex(), 0);
    EXPECT_TRUE(pages->selected.empty());
    // A finished upload shows the cloud page even in edit mode.
    pager->scrollToPage(1, false);
    EXPECT_EQ(pages->selected, (std::vector<int>{1}));
    pager->setLocked(false);
    driver.tap(*driver.findByText("本地视频"));
    EXPECT_EQ(pages->selected, (std::vector<int>{1, 0}));
}

}  // namespace
