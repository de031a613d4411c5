#include "UiTestSupport.h"
#include "ui/CollectionView.h"
#include "ui/ProgressView.h"
#include "ui/RefreshFooter.h"
#include "ui/RefreshHeader.h"
#include "ui/TableView.h"
#include "automation/ScriptRunner.h"

#include <cmath>
#include <sstream>

using namespace ui;

namespace {

// A paged server list: a refresh starts over, a load-more appends a page until the server has
// no more; the replies come later, as they do from the network.
struct PagedList : TableViewDataSource, TableViewDelegate {
    int rows = 0;
    int pagesLeft = 2;
    int refreshes = 0, loads = 0;
    std::shared_ptr<RefreshHeader> header;
    std::shared_ptr<RefreshFooter> footer;
    std::weak_ptr<TableView> table;

    int tableViewNumberOfRowsInSection(TableView&, int) override { return rows; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& t, IndexPath ip) override {
        auto cell = t.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Cell");
        cell->textLabel()->setText("视频" + std::to_string(ip.row));
        return cell;
    }
    void headerRefreshing() {
        ++refreshes;
        base::dispatchAfter(1, [this] {
            rows = 10;
            pagesLeft = 2;
            table.lock()->reloadData();
            header->endRefreshing();
            footer->resetNoMoreData();
        });
    }
    void footerRefreshing() {
        ++loads;
        base::dispatchAfter(1, [this] {
            if (pagesLeft == 0) {
                footer->endRefreshingWithNoMoreData();
                return;
            }
            --pagesLeft;
            rows += 10;
            table.lock()->reloadData();
            footer->endRefreshing();
        });
    }
};

class RefreshControlTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        table = add<TableView>(Rect{0, 64, 320, 440});
        table->setAccessibilityIdentifier("list");
        list->table = table;
        list->rows = 10;
        table->setDataSource(list);
        table->setDelegate(list);
        list->footer = RefreshFooter::attach(*table, [this] { list->footerRefreshing(); });
        list->header = RefreshHeader::attach(*table, [this] { list->headerRefreshing(); });
        settle();
    }
    double presentedOffset() { return table->presentation(base::Clock::monotonicNow()).bounds.origin.y; }

    std::shared_ptr<PagedList> list = std::make_shared<PagedList>();
    std::shared_ptr<TableView> table;
};

TEST_F(RefreshControlTest, APullPastTheHeaderRefreshesOnceAndTheEndGivesTheRoomBack) {
    // A short pull says what a longer one will do; past the header's height it says "let go".
    window->sendTouch(TouchPhase::Began, {160, 100}, 0);
    window->sendTouch(TouchPhase::Moved, {160, 150}, 0.1);
    window->sendTouch(TouchPhase::Moved, {160, 200}, 0.2);  // 100 points of finger, 50 of content
    EXPECT_EQ(list->header->displayedText(), RefreshHeader::kIdleText);
    window->sendTouch(TouchPhase::Moved, {160, 230}, 0.3);  // 65 of content: past the 54 of the header
    EXPECT_EQ(list->header->displayedText(), RefreshHeader::kPullingText);
    window->sendTouch(TouchPhase::Ended, {160, 230}, 0.4);
    settle();
    EXPECT_EQ(list->refreshes, 1);
    EXPECT_TRUE(list->header->isRefreshing());
    EXPECT_EQ(list->header->displayedText(), RefreshHeader::kRefreshingText);
    // It rests in view while the request runs, instead of springing back to the top.
    EXPECT_EQ(table->contentInset().top, RefreshHeader::kHeight);
    EXPECT_EQ(table->contentOffset().y, -RefreshHeader::kHeight);
    EXPECT_TRUE(driver.findByText(RefreshHeader::kRefreshingText));
    // Pulling again while it runs asks for nothing more.
    EXPECT_FALSE(driver.pullToRefresh(*table));
    EXPECT_EQ(list->refreshes, 1);

    advance(1);  // the reply
    EXPECT_FALSE(list->header->isRefreshing());
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_LT(presentedOffset(), 0);  // on screen it slides back up
    advance(1);
    EXPECT_EQ(presentedOffset(), 0);
    // Nothing turns on once it is idle (an endless animation would keep the screen redrawing).
    for (auto& part : list->header->subviews()) EXPECT_FALSE(part->layer().hasAnimations());
}

TEST_F(RefreshControlTest, LoadMoreAppendsPagesAndEndsInNoMoreData) {
    EXPECT_EQ(list->footer->frame().origin.y, 440);  // right after the ten rows
    ASSERT_TRUE(driver.loadMore(*table));
    EXPECT_EQ(list->loads, 1);
    EXPECT_EQ(table->contentInset().bottom, RefreshFooter::kHeight);
    EXPECT_EQ(list->footer->displayedText(), RefreshFooter::kRefreshingText);
    advance(1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 20);
    EXPECT_EQ(list->footer->frame().origin.y, 880);  // it follows the content's end
    EXPECT_EQ(table->contentInset().bottom, 0);

    // Through a script, as a demo drives it: the last page, then nothing more.
    std::ostringstream out, err;
    automation::ScriptRunner runner(driver, out, err);
    ASSERT_EQ(runner.runText("loadmore #list\nadvance 1\nloadmore\nadvance 1\nexpect \"没有更多了\"\n"), 0)
        << err.str();
    EXPECT_EQ(list->loads, 3);
    EXPECT_EQ(table->numberOfRowsInSection(0), 30);
    EXPECT_EQ(list->footer->state(), RefreshView::State::NoMoreData);
    // It stays at the end of the list, in view, to say so.
    EXPECT_EQ(table->contentInset().bottom, RefreshFooter::kHeight);

    // No more means no more: a pull up does nothing, until a refresh starts the list over.
    EXPECT_FALSE(driver.loadMore(*table));
    EXPECT_EQ(list->loads, 3);
    ASSERT_EQ(runner.runText("pull #list\nadvance 1\n"), 0) << err.str();
    EXPECT_EQ(table->numberOfRowsInSection(0), 10);
    EXPECT_EQ(list->footer->displayedText(), RefreshFooter::kIdleText);
    EXPECT_EQ(table->contentInset().bottom, 0);
    EXPECT_TRUE(driver.loadMore(*table));
    EXPECT_EQ(list->loads, 4);
}

// A page that runs under see-through bars: the list's edges lie under them, which take the
// touches there, and its insets keep its ends clear of them.
TEST_F(RefreshControlTest, PullsStartPastBarsLaidOverTheListsEdges) {
    table->setContentInset({44, 0, 49, 0});
    add<View>(Rect{0, 64, 320, 44});
    add<View>(Rect{0, 64 + 440 - 49, 320, 49});
    settle();

    EXPECT_TRUE(driver.loadMore(*table));
    EXPECT_EQ(list->loads, 1);
    advance(1);
    EXPECT_TRUE(driver.pullToRefresh(*table));
    EXPECT_EQ(list->refreshes, 1);
    advance(1);

    // The script verbs say when a pull started nothing, rather than going on as if it had.
    std::ostringstream out, err;
    automation::ScriptRunner runner(driver, out, err);
    ASSERT_EQ(runner.runText("loadmore #list\nadvance 1\nloadmore #list\nadvance 1\nloadmore #list\nadvance 1\n"), 0)
        << err.str();
    EXPECT_EQ(list->loads, 4);
    ASSERT_EQ(list->footer->state(), RefreshView::State::NoMoreData);
    EXPECT_NE(runner.runText("loadmore #list\n"), 0) << "a footer with no more loads nothing";
    EXPECT_NE(err.str().find("the pull started no load-more"), std::string::npos) << err.str();
    EXPECT_EQ(list->loads, 4);

    // A bar over the whole list leaves no place for the finger.
    add<View>(Rect{0, 64, 320, 440});
    settle();
    EXPECT_FALSE(driver.pullToRefresh(*table));
    EXPECT_NE(runner.runText("pull #list\n"), 0);
    EXPECT_EQ(list->refreshes, 1);
}

TEST_F(RefreshControlTest, AShortListStillPullsAndHidesItsFooterBelowTheEdge) {
    list->rows = 2;
    table->reloadData();
    settle();
    EXPECT_EQ(list->footer->frame().origin.y, 440);  // below the bottom edge, not under the rows
    EXPECT_TRUE(driver.loadMore(*table));
    EXPECT_EQ(list->loads, 1);
    EXPECT_TRUE(driver.pullToRefresh(*table));
    EXPECT_EQ(list->refreshes, 1);
    // A grid takes the same strips.
    auto grid = add<CollectionView>(Rect{0, 0, 320, 300});
    int pulls = 0;
    auto header = RefreshHeader::attach(*grid, [&] { ++pulls; });
    settle();
    EXPECT_TRUE(driver.pullToRefresh(*grid));
    EXPECT_EQ(pulls, 1);
    header->endRefreshing();
    EXPECT_EQ(grid->contentInset().top, 0);
}

TEST(ProgressViewTest, ShowsWholePercentsNeverRoundedUp) {
    struct Case {
        double progress;
        const char* text;
    } cases[] = {{0, "0%"},     {0.456, "45%"}, {0.999, "99%"}, {1, "100%"},
                 {0.29, "29%"}, {1.7, "100%"},  {-0.5, "0%"},   {std::nan(""), "0%"}};
    for (const auto& c : cases) EXPECT_EQ(ProgressView::percentText(c.progress), c.text) << c.progress;
}

TEST_F(RefreshControlTest, ProgressFillsFromTheLeftWithItsPercentage) {
    auto bar = add<ProgressView>(Rect{0, 200, 320, 24});
    bar->setProgressTintColor(Color::rgb(110, 194, 241));
    settle();
    EXPECT_EQ(bar->displayedText(), "0%");
    bar->setProgress(0.25);
    settle();
    auto fill = bar->subviews().front();
    EXPECT_EQ(fill->frame(), (Rect{0, 0, 80, 24}));
    bar->setProgress(0.75, true);
    EXPECT_EQ(bar->displayedText(), "75%");
    double mid = fill->presentation(base::Clock::monotonicNow() + 0.12).bounds.size.width;
    EXPECT_GT(mid, 80);
    EXPECT_LT(mid, 240);
    EXPECT_TRUE(driver.findByText("75%"));
    bar->setShowsText(false);
    EXPECT_FALSE(driver.findByText("75%"));
}

}  // namespace
