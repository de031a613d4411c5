// The topic list against the stand-in server.

#include "CommunityFixture.h"
#include "community/GreatVideosViewControllerNew.h"
#include "community/HotVideosCollectionCell.h"
#include "community/MoreListViewControllerNew.h"
#include "kits/Analytics.h"
#include "library/player/VideoPlayerViewController.h"
#include "ui/MoviePlayerViewController.h"
#include "ui/NavigationController.h"
#include "ui/RefreshFooter.h"

namespace {

using devserver::Fault;

// Fixture for the topic list. open() pushes a MoreListViewControllerNew onto the community tab's
// navigation controller and keeps it in list, which query(), shown() and the assertions then read,
// so open() must run first in each test. pagesAsked() reads the server's request log, which open()
// clears just before the push.
class MoreListTest : public CommunityTest {
protected:
    // The community page is shown and its requests settled before the log is cleared, so the log
    // starts with the list's own first request. Title and mark are set before the push, and the
    // second settle lets the first page arrive before the caller checks anything.
    std::shared_ptr<MoreListViewControllerNew> open(const std::string& title, const std::string& mark) {
        page<GreatVideosViewControllerNew>();
        settleNetwork();
        server.clearLog();
        list = std::make_shared<MoreListViewControllerNew>();
        list->setMyTitle(title);
        list->setMark(mark);
        list->setHidesBottomBarWhenPushed(true);
        auto& main = mainController();
        // Relies on the selected tab's controller being a ui::NavigationController; the cast
        // yields null for any other kind.
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(main.selectedViewController());
        nav->pushViewController(list, false);
        settleNetwork();
        return list;
    }
    // The tests pass 1 to reload from the first page and 2 to ask for the page after list->page().
    // Settling lets the reply land before the caller asserts.
    void query(int kind) {
        list->queryMoreVideoList(kind);
        settleNetwork();
    }
    std::vector<std::string> pagesAsked() {
        std::vector<std::string> pages;
        for (const auto& r : server.requestsTo(kTopicListPath)) pages.push_back(r.queryValue("page"));
        return pages;
    }
    // Counts the items in the grid's data array, not its visible cells.
    size_t shown() const { return list->hotVideosView()->dataArray().size(); }

    std::shared_ptr<MoreListViewControllerNew> list;
};

TEST_F(MoreListTest, ATopicsVideosComePageByPageAndAnEmptyOrFailedPageIsAskedAgain) {
    open("热门推荐", "hot");
    EXPECT_EQ(list->titleLabel()->text(), "热门推荐");
    EXPECT_TRUE(list->navigationController()->isNavigationBarHidden());
    // The grid sits under a 64-point bar, and its collection view fills the rest of the 568-point
    // screen, which is 504 points.
    EXPECT_EQ(list->hotVideosView()->frame().origin.y, 64);
    EXPECT_EQ(list->hotVideosView()->collectionView()->frame().size.height, 568 - 64);
    EXPECT_EQ(shown(), 10u);
    EXPECT_EQ(list->hotVideosView()->collectionView()->numberOfItemsInSection(0), 10);

    // Page 2 brings two more videos, 12 in all. The next request is for page 3, which brings
    // nothing, so the page number stays at 2 and the grid keeps its 12.
    query(2);
    EXPECT_EQ(shown(), 12u);
    query(2);
    EXPECT_EQ(tip(), "已经加载全部了哦");
    EXPECT_EQ(list->page(), 2);
    EXPECT_EQ(shown(), 12u);

    // A dropped connection on the same page 3 leaves page, grid and footer as they were, so the
    // footer can be pulled again.
    server.setFault(kTopicListPath, Fault::DropConnection);
    query(2);
    EXPECT_EQ(tip(), "获取视频失败");
    EXPECT_EQ(list->page(), 2);
    EXPECT_EQ(shown(), 12u);
    EXPECT_FALSE(ui::RefreshFooter::of(*list->hotVideosView()->collectionView())->isRefreshing());
    server.clearFaults();
    query(2);
    query(1);
    // Page 3 appears three times because neither the empty reply nor the failed one moved the page
    // past 2. The last request is the reload from page 1.
    EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "3", "3", "3", "1"}));
    EXPECT_EQ(list->page(), 1);
    EXPECT_EQ(shown(), 10u);

    auto* nav = list->navigationController();
    ASSERT_TRUE(nav);
    advance(5);  // the last tip's banner leaves the bar
    // Counted after the wait, so only entries logged by leaving the list are compared below.
    const size_t logged = kits::Analytics::shared().entries().size();
    ASSERT_TRUE(driver.tap(*list->backBtn()));
    advance(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<GreatVideosViewControllerNew>(nav->topViewController()));
    EXPECT_FALSE(nav->isNavigationBarHidden()) << "the tab shows the bar again";
    std::vector<std::string> pageViews;
    const auto entries = kits::Analytics::shared().entries();
    for (size_t i = logged; i < entries.size(); ++i)
        pageViews.push_back(entries[i].value("kind", std::string()) + " " + entries[i].value("name", std::string()));
    // The list's page view ends before the community page's view begins.
    EXPECT_EQ(pageViews, (std::vector<std::string>{"pageEnd MoreList", "pageBegin GreatVideos"}));
}

// The mark mixes characters a URL query reserves or must escape with Chinese, and the server must
// read back the same string. With this mark the first page holds no videos.
TEST_F(MoreListTest, TheMarkArrivesUnchangedAndAnEmptyFirstPageShowsAnEmptyGridWithoutATip) {
    const std::string mark = "a&b#c 热门+=?/%";
    open("T", mark);
    const auto asked = server.requestsTo(kTopicListPath);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].queryValue("mark"), mark);
    EXPECT_EQ(asked[0].queryValue("page"), "1");
    EXPECT_EQ(shown(), 0u);
    // An empty first page shows no tip, unlike the empty later page in the test above.
    EXPECT_EQ(tip(), "");
}

// Video 5 has no qn_key but has a url, so it plays in VideoPlayerViewController with that url and
// its name. Video 6 has a key, so it plays in the movie player from the server's cdn path plus
// that key.
TEST_F(MoreListTest, ATapOnTheSixthCoverPlaysTheSixthVideo) {
    std::vector<base::Json> videos;
    for (int i = 0; i < 7; ++i) videos.push_back(video("v" + std::to_string(i), "key" + std::to_string(i) + ".mp4"));
    videos[5]["qn_key"] = "";
    videos[5]["url"] = "http://example.invalid/five.mp4";
    server.setReplyBody(kTopicListPath, videosBody(videos));
    open("T", "m");
    auto& grid = *list->hotVideosView()->collectionView();
    // Scrolled down 126 points and settled, so the sixth cell is placed before it is fetched and
    // tapped.
    grid.setContentOffset({0, 126});
    driver.settle();
    auto cell =
        std::dynamic_pointer_cast<HotVideosCollectionCell>(grid.cellForItemAtIndexPath(ui::IndexPath::forItem(5, 0)));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver.tap(*cell->coverBtn()));
    auto player = std::dynamic_pointer_cast<VideoPlayerViewController>(mainController().presentedViewController());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->videoUrl(), "http://example.invalid/five.mp4");
    EXPECT_EQ(player->mytitle(), "v5");
    player->dismissViewController(false);
    driver.settle();

    // playVideo takes a zero-based index: 6 is the seventh and last video, key6.mp4.
    list->playVideo(6);
    auto movie = std::dynamic_pointer_cast<ui::MoviePlayerViewController>(mainController().presentedViewController());
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->moviePlayer()->contentURL(), server.baseURL() + "cdn/key6.mp4");
    movie->dismissViewController(false);
    driver.settle();
    // With seven videos, 7 is one past the end and -1 is before the start; neither presents a
    // player.
    list->playVideo(7);
    list->playVideo(-1);
    EXPECT_FALSE(mainController().presentedViewController()) << "no video there, nothing plays";
}

TEST_F(MoreListTest, BrokenRepliesNeverBreakTheListAndABodyThatIsNoReplyKeepsIt) {
    open("T", "hot");
    struct Case {
        const char* body;
        int videos;  // what a refresh then shows; -1: the body is no reply, and what showed stays
    };
    // Bodies that parse as an object but hold no usable list give an empty grid and no failure
    // tip. In the array case only the object entry becomes a video, despite its odd id,
    // time_length and name; 1, "a", null and [] add nothing. A top-level array or HTML counts as
    // no reply at all and leaves the ten shown.
    const Case cases[] = {
        {R"({"data":null})", 0},
        {R"({"data":"text"})", 0},
        {R"({"data":{"list":[1]}})", 0},
        {R"({"data":[1,"a",null,[],{"id":{},"time_length":"1e30","name":[2]}]})", 1},
        {R"({"result":true})", 0},
        {R"([1,2])", -1},
        {"<html>", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Each case starts from the ten-video first page, which the ASSERT checks before the
        // case's body is set.
        server.setReplyBody(kTopicListPath, "");
        query(1);
        ASSERT_EQ(shown(), 10u);
        server.setReplyBody(kTopicListPath, c.body);
        // Cleared so that tip() can only read what this case's queries show.
        appDelegate->label()->setText("");
        query(1);
        EXPECT_EQ(list->page(), 1);
        EXPECT_EQ(shown(), list->videosArray().size());
        EXPECT_EQ(shown(), c.videos < 0 ? 10u : size_t(c.videos));
        EXPECT_EQ(tip(), c.videos < 0 ? "获取视频失败" : "");
        query(2);
        // For the one-video body, query(2) gets the same body, moves to page 2 and appends it, so
        // the grid shows 2. Bodies that bring nothing keep page 1 and show the empty-page tip.
        EXPECT_EQ(list->page(), c.videos > 0 ? 2 : 1) << "a page that brought nothing is asked for again";
        EXPECT_EQ(shown(), c.videos < 0 ? 10u : size_t(2 * c.videos));
        EXPECT_EQ(tip(), c.videos < 0 ? "获取视频失败" : c.videos == 0 ? "已经加载全部了哦" : "");
        // Lays the grid out with this case's items while SCOPED_TRACE still names the body.
        list->hotVideosView()->collectionView()->layoutIfNeeded();
    }
}

}  // namespace
