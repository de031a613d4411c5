// The community tab against the stand-in server: topics, headers, daily pages, taps and replies
// the sample data never gives.

#include "CommunityFixture.h"
#include "community/GreatVideosViewControllerNew.h"
#include "community/MoreListViewControllerNew.h"
#include "community/SecondCell.h"
#include "community/search/SearchPageViewController.h"
#include "library/player/VideoPlayerViewController.h"
#include "net/ImageLoader.h"
#include "render/Renderer.h"
#include "ui/Application.h"
#include "ui/MoviePlayerViewController.h"
#include "ui/NavigationController.h"
#include "ui/RefreshFooter.h"
#include "ui/RefreshHeader.h"
#include "ui/TabBarController.h"

#include <limits>

namespace {

using devserver::Fault;

// Compares each channel within 1e-6, since colours are held as floating-point numbers.
bool sameColor(const ui::Color& a, const ui::Color& b) {
    return std::abs(a.r - b.r) < 1e-6 && std::abs(a.g - b.g) < 1e-6 && std::abs(a.b - b.b) < 1e-6 &&
           std::abs(a.a - b.a) < 1e-6;
}

class GreatVideosTest : public CommunityTest {
protected:
    // Opens the tab and waits until its first topics load has arrived and been drawn.
    std::shared_ptr<GreatVideosViewControllerNew> openTab() {
        tab = page<GreatVideosViewControllerNew>();
        settleNetwork();
        return tab;
    }
    // queryGreatVideoList(2) asks for the next daily page, as a pull past the end does;
    // queryGreatVideoList(1) reloads the topics, as a pull-down does.
    void loadMore() {
        tab->queryGreatVideoList(2);
        settleNetwork();
    }
    ui::NavigationController& nav() { return *tab->navigationController(); }
    int sections() { return tab->numberOfSectionsInTableView(*tab->tableView()); }

    // What the header of a section shows: "topic:NAME", "app" (the sibling app), or "-" (none).
    std::string headerOf(int section) {
        auto& table = *tab->tableView();
        auto view = tab->tableViewViewForHeaderInSection(table, section);
        const double height = tab->tableViewHeightForHeaderInSection(table, section);
        // The blank view with no height means no header. A blank view that still takes room is
        // reported so it fails the comparison.
        if (view == tab->blankView()) return height == 0 ? "-" : "blank with room";
        auto header = std::dynamic_pointer_cast<GreatVideosSection>(view);
        // Any other view, or a header not exactly kHeight high, comes out as "?".
        if (!header || height != GreatVideosSection::kHeight) return "?";
        // The more button's tag must equal its section, or the tag is reported instead.
        if (header->moreBtn()->tag() != section) return "more tagged " + std::to_string(header->moreBtn()->tag());
        // Exactly one of the two content views must be visible. Both visible, or both hidden,
        // comes out as "both".
        if (header->contentView1()->isHidden() && !header->contentView2()->isHidden()) return "app";
        if (!header->contentView1()->isHidden() && header->contentView2()->isHidden())
            return "topic:" + header->title()->text();
        return "both";
    }
    std::vector<std::string> headers() {
        std::vector<std::string> out;
        for (int s = 0; s < sections(); ++s) out.push_back(headerOf(s));
        return out;
    }
    // Where the "more" of a section leads: "list:TITLE/MARK", "app:URL", or "-" (nowhere).
    std::string moreTargetOf(int section) {
        auto header = std::dynamic_pointer_cast<GreatVideosSection>(
            tab->tableViewViewForHeaderInSection(*tab->tableView(), section));
        if (!header) return "-";
        // Counts the opened URLs first, so one more after the tap means "more" left the app
        // instead of pushing a list.
        const size_t opened = ui::Application::shared().openedURLs().size();
        header->moreBtn()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        // Waits a second so the delayed push after the press has happened.
        advance(1);
        if (ui::Application::shared().openedURLs().size() > opened)
            return "app:" + ui::Application::shared().openedURLs().back();
        auto more = std::dynamic_pointer_cast<MoreListViewControllerNew>(nav().topViewController());
        if (!more) return "-";
        // Pops the list and lets its request finish, so the next section's tap starts from the tab
        // with the network quiet.
        nav().popViewController(false);
        settleNetwork();
        return "list:" + more->myTitle() + "/" + more->mark();
    }
    std::vector<std::string> moreTargets() {
        std::vector<std::string> out;
        // Only the first five sections are tried; every case's expected list has five entries.
        for (int s = 0; s < std::min(sections(), 5); ++s) out.push_back(moreTargetOf(s));
        return out;
    }
    // Scrolls the section's row to the top first, so its cell is on screen before it is asked for.
    std::shared_ptr<SecondCell> rowCell(int section) {
        tab->tableView()->scrollToRowAtIndexPath(ui::IndexPath::forRow(0, section), ui::TableViewScrollPosition::Top,
                                                 false);
        driver.settle();
        return std::dynamic_pointer_cast<SecondCell>(
            tab->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, section)));
    }
    // The "page" value of every daily request, in the order the server logged them.
    std::vector<std::string> dailyPagesAsked() {
        std::vector<std::string> pages;
        for (const auto& r : server.requestsTo(kDailyPath)) pages.push_back(r.queryValue("page"));
        return pages;
    }

    // A user's pull past the end of the list, from the middle of what shows above the tab bar.
    void pullUp(ui::ScrollView& list) {
        // Scrolls to the bottom, then drags 150 points up from the middle of the list. Afterwards
        // either the footer is loading or the load has already finished and moved the page to 2.
        list.setContentOffset({0, list.maxContentOffset().y});
        driver.settle();
        const auto r = automation::Driver::screenRect(list);
        ASSERT_TRUE(driver.drag({r.center().x, r.center().y}, {r.center().x, r.center().y - 150}));
        ASSERT_TRUE(ui::RefreshFooter::of(list)->isRefreshing() || tab->page() == 2);
    }

    std::shared_ptr<GreatVideosViewControllerNew> tab;
};

// Section 0's row shows the first video's title, view count and length. The cover tags 0 and 1 are
// the videos' indexes in dataArray.
TEST_F(GreatVideosTest, TheStandInsTopicsShowUnderTheirHeadersWithTheSiblingAppOverTheFirstDailyPair) {
    openTab();
    const auto topics = server.requestsTo(kTopicsPath);
    ASSERT_EQ(topics.size(), 1u);
    EXPECT_EQ(topics[0].queryValue("page"), "1");
    EXPECT_EQ(headers(), (std::vector<std::string>{"topic:热门推荐", "topic:新手必看", "topic:爆笑集锦"}));
    EXPECT_EQ(base::json::text(tab->bannerDic(), "bannerFlag"), server.baseURL() + "static/banner/banner01.png");

    auto first = rowCell(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title()->text(), "《星海守卫》第三关无伤通关");
    EXPECT_EQ(first->clickCount()->text(), "6428");
    EXPECT_EQ(first->length()->text(), "06:06");
    EXPECT_EQ(first->coverBtn()->tag(), 0);
    EXPECT_EQ(first->coverBtn1()->tag(), 1);
    // On the app's default screen a row is 126 high, the reference item height.
    EXPECT_DOUBLE_EQ(tab->tableView()->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).size.height, 126);
    EXPECT_TRUE(waitFor([&] { return first->coverImg()->image() && first->coverImg()->image()->size().width > 100; }))
        << "the stand-in's cover picture, not the placeholder";

    // A pull at the end of the list asks for the first daily page.
    auto& table = *tab->tableView();
    pullUp(table);
    settleNetwork();
    // A first pull asks for daily page 1 and moves the counter to 2. The six topic videos plus ten
    // daily ones make 16 videos, or 8 paired sections. The sibling app's header sits on section 3,
    // the first section after the three topics.
    EXPECT_EQ(dailyPagesAsked(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(tab->page(), 2);
    ASSERT_EQ(tab->dataArray().size(), 16u);
    EXPECT_EQ(headers(), (std::vector<std::string>{"topic:热门推荐", "topic:新手必看", "topic:爆笑集锦", "app", "-",
                                                   "-", "-", "-"}));
    EXPECT_EQ(tab->titlesArray().back().name, "热门视频") << "added, though three topics leave it no section";
    EXPECT_FALSE(ui::RefreshFooter::of(table)->isRefreshing());
}

// Both pictures are rendered at scale 2 only after no picture is still loading, so covers are in
// place when compared with the golden files.
TEST_F(GreatVideosTest, TheTabAndATopicsListMatchTheirGoldenPictures) {
    openTab();
    auto picturesIn = [&] {
        driver.settle();
        EXPECT_TRUE(waitFor([] { return net::ImageLoader::shared().loadsInFlight() == 0; }));
        driver.settle();
    };
    picturesIn();
    auto tabPicture = render::Renderer::renderScreen(2);
    ASSERT_TRUE(tabPicture);
    EXPECT_TRUE(testsupport::matchesGoldenPicture(*tabPicture, "tests/community/golden/community_tab.png"));

    auto header =
        std::dynamic_pointer_cast<GreatVideosSection>(tab->tableViewViewForHeaderInSection(*tab->tableView(), 0));
    ASSERT_TRUE(header);
    header->moreBtn()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    advance(1);
    settleNetwork();
    picturesIn();
    auto listPicture = render::Renderer::renderScreen(2);
    ASSERT_TRUE(listPicture);
    EXPECT_TRUE(testsupport::matchesGoldenPicture(*listPicture, "tests/community/golden/topic_list.png"));
}

// The see-through tab bar lies over the bottom of the page: neither the last row nor the resting
// load-more strip may lie under it, with the list full or emptied by a refresh.
TEST_F(GreatVideosTest, NothingOfTheListRestsUnderTheTabBar) {
    // Runs with the full list, then with a refresh that returns no topics. Each time the list is
    // scrolled to its end, and the visible part of the load-more footer must not touch the tab
    // bar.
    openTab();
    auto& list = *tab->tableView();
    const ui::Rect bar = automation::Driver::screenRect(tab->tabBarController()->tabBar());
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty list" : "full list");
        if (empty) {
            server.setReplyBody(kTopicsPath, topicsBody({}));
            tab->queryGreatVideoList(1);
            settleNetwork();
        }
        ASSERT_EQ(tab->dataArray().empty(), empty);
        list.setContentOffset({0, list.maxContentOffset().y});
        driver.settle();
        const ui::Rect listRect = automation::Driver::screenRect(list);
        const ui::Rect strip = automation::Driver::screenRect(*ui::RefreshFooter::of(list)).intersection(listRect);
        EXPECT_TRUE(strip.intersection(bar).isEmpty()) << "the load-more strip shows through the tab bar";
        if (!empty) {
            // With a full list, the bottom of the last section's row must end at or above the top
            // of the tab bar.
            auto lastRow = list.cellForRowAtIndexPath(ui::IndexPath::forRow(0, sections() - 1));
            ASSERT_TRUE(lastRow);
            EXPECT_LE(automation::Driver::screenRect(*lastRow).maxY(), bar.minY()) << "the last row ends under the tab bar";
        }
    }
}

// In these cases each topic fills as many sections as it has pairs, and the sibling app's header
// is always section 3. The "热门视频" header lands on the first section after the topics, but only
// when that is before section 3. Ten daily videos join, so 0, 6, 4 and 4 topic videos give 5, 8, 7
// and 7 sections.
TEST_F(GreatVideosTest, HeadersAndMoreFollowTheTopicsThatCameBeforeAndAfterALoadMore) {
    struct Case {
        const char* name;
        std::vector<int> topics;  // videos per topic; empty with `failFirst`: the first load fails
        bool failFirst;
        std::vector<std::string> before, after, moreAfter;
    };
    const std::string store = "app:http://127.0.0.1:8750/static/viewer.html";
    // The first row opens the tab; the others come by pull-down refreshes.
    const std::vector<Case> cases = {
        {"failed first load",
         {},
         true,
         {},
         {"topic:热门视频", "-", "-", "app", "-"},
         {"list:热门视频/", "-", "-", store, "-"}},
        {"3x2",
         {2, 2, 2},
         false,
         {"topic:T0", "topic:T1", "topic:T2"},
         {"topic:T0", "topic:T1", "topic:T2", "app", "-", "-", "-", "-"},
         {"list:T0/m0", "list:T1/m1", "list:T2/m2", store, "-"}},
        {"2x2",
         {2, 2},
         false,
         {"topic:T0", "topic:T1"},
         {"topic:T0", "topic:T1", "topic:热门视频", "app", "-", "-", "-"},
         {"list:T0/m0", "list:T1/m1", "list:热门视频/", store, "-"}},
        {"1x4",
         {4},
         false,
         {"topic:T0", "-"},
         {"topic:T0", "topic:热门视频", "-", "app", "-", "-", "-"},
         {"list:T0/m0", "list:热门视频/", "-", store, "-"}},
        {"none", {}, false, {}, {"topic:热门视频", "-", "-", "app", "-"}, {"list:热门视频/", "-", "-", store, "-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears faults and the request log for each case, so the single "1" in dailyPagesAsked
        // shows each refresh sends daily paging back to page 1.
        server.clearFaults();
        server.clearLog();
        if (c.failFirst)
            server.setFault(kTopicsPath, Fault::DropConnection);
        else
            server.setReplyBody(kTopicsPath, topicsBody(c.topics));
        // The address the app header's "more" is expected to open in each case.
        base::Settings::shared().set("ViewerAppStoreURL", "http://127.0.0.1:8750/static/viewer.html");
        // The first case opens the tab; later ones refresh the one already open.
        if (!tab) {
            openTab();
        } else {
            tab->queryGreatVideoList(1);
            settleNetwork();
        }
        EXPECT_EQ(headers(), c.before);
        loadMore();
        EXPECT_EQ(dailyPagesAsked(), (std::vector<std::string>{"1"}));
        EXPECT_EQ(headers(), c.after);
        EXPECT_EQ(moreTargets(), c.moreAfter);
        // Every row of every section can be made.
        for (int s = 0; s < sections(); ++s) EXPECT_TRUE(rowCell(s)) << s;
    }
}

// Seven videos make 7 / 2 = 3 full sections, leaving the seventh (index 6) unpaired. After a load
// more it is paired in section 3 with dataArray[7], the first daily video, and the cover tags
// carry those two indexes.
TEST_F(GreatVideosTest, SevenVideosMakeThreeSectionsAndTheSeventhPairsWithTheFirstDailyVideo) {
    server.setReplyBody(kTopicsPath, topicsBody({7}));
    openTab();
    EXPECT_EQ(sections(), 3);
    loadMore();
    auto pair = rowCell(3);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->title()->text(), "T0v6");
    EXPECT_EQ(pair->title1()->text(), tab->dataArray()[7].name);
    EXPECT_EQ(pair->coverBtn()->tag(), 6);
    EXPECT_EQ(pair->coverBtn1()->tag(), 7);
}

TEST_F(GreatVideosTest, DailyPagesStepBackWhenEmptyOrFailedAndALateReplyAfterARefreshIsDropped) {
    openTab();
    ASSERT_EQ(tab->dataArray().size(), 6u);

    // An empty page: the tip, and the same page is asked for next time.
    server.setReplyBody(kDailyPath, videosBody({}));
    // An empty daily page adds no "热门视频" title and leaves the counter at 1.
    loadMore();
    EXPECT_EQ(tip(), "已经加载全部了哦");
    EXPECT_EQ(tab->page(), 1);
    EXPECT_EQ(tab->titlesArray().size(), 3u);

    // A failed page: the lists stay, the counter steps back.
    server.setReplyBody(kDailyPath, "");
    server.setFault(kDailyPath, Fault::DropConnection);
    // After a dropped connection neither the footer nor the header may stay spinning.
    loadMore();
    EXPECT_EQ(tip(), "获取精彩视频失败");
    EXPECT_EQ(tab->page(), 1);
    EXPECT_EQ(tab->dataArray().size(), 6u);
    EXPECT_FALSE(ui::RefreshFooter::of(*tab->tableView())->isRefreshing());
    EXPECT_FALSE(ui::RefreshHeader::of(*tab->tableView())->isRefreshing());

    // So the page missed is asked for again, and its "热门视频" header comes with it.
    server.clearFaults();
    loadMore();
    loadMore();
    // The requests are for pages 1 (empty), 1 (failed), 1 (retried) and 2. The two good pages add
    // 10 + 10 to the first six, giving 26, and add the "热门视频" title once.
    EXPECT_EQ(dailyPagesAsked(), (std::vector<std::string>{"1", "1", "1", "2"}));
    EXPECT_EQ(tab->page(), 3);
    EXPECT_EQ(tab->dataArray().size(), 26u);
    EXPECT_EQ(tab->titlesArray().back().name, "热门视频");
    EXPECT_EQ(tab->titlesArray().size(), 4u);

    // A load-more whose reply comes after a refresh has started adds nothing.
    tab->queryGreatVideoList(2);
    tab->queryGreatVideoList(1);
    settleNetwork();
    EXPECT_EQ(dailyPagesAsked().back(), "3") << "the load-more did go out";
    EXPECT_EQ(tab->page(), 1);
    EXPECT_EQ(tab->dataArray().size(), 6u);
    EXPECT_EQ(tab->titlesArray().size(), 3u);
    EXPECT_EQ(sections(), 3);

    // And the daily pages start again from 1.
    loadMore();
    EXPECT_EQ(dailyPagesAsked().back(), "1");
}

TEST_F(GreatVideosTest, ANullDataOrATimeOutTipsAndChangesNothing) {
    openTab();
    // A reply whose "data" is null shows the tip and keeps what was already loaded.
    server.setReplyBody(kTopicsPath, R"({"result":true,"data":null})");
    tab->queryGreatVideoList(1);
    settleNetwork();
    EXPECT_EQ(tip(), "后台数据异常");
    EXPECT_EQ(tab->dataArray().size(), 6u);

    server.setReplyBody(kDailyPath, R"({"result":true,"data":null})");
    loadMore();
    EXPECT_EQ(tip(), "后台数据异常");
    EXPECT_EQ(tab->page(), 1) << "nothing came, so the page is asked again";
    EXPECT_EQ(tab->dataArray().size(), 6u);

    server.clearFaults();
    // The server holds the reply back past the client's 0.3 s limit, so the time-out tip shows.
    // The fixture's TearDown restores the default limit.
    HttpClient::instance().setTimeOutSeconds(0.3);
    server.setFault(kDailyPath, Fault::Delay, 30);
    loadMore();
    EXPECT_EQ(tip(), "请求超时,请稍后重试");
    EXPECT_EQ(tab->page(), 1);
}

TEST_F(GreatVideosTest, AVideoPlaysByItsKeyAndItsTapLookIsRestoredEvenAfterItsRowWent) {
    auto keyless = video("无键", "");
    keyless["url"] = "http://example.invalid/a.mp4";
    auto missing = video("缺键");
    missing.erase("qn_key");
    missing["url"] = "http://example.invalid/b.mp4";
    const auto keyed = video("有键", "dir/视频 1.mp4");
    base::Json topics = base::Json::array();
    topics.push_back({{"name", "T"}, {"topicList", {keyless, missing, keyed, video("x")}}});
    // The reply has no "result" key, and its topic has only a name and a list, yet the four videos
    // still make two sections.
    server.setReplyBody(kTopicsPath, base::Json{{"data", topics}}.dump());
    openTab();
    ASSERT_EQ(sections(), 2);

    struct Case {
        int index;
        std::string webPageVideo;  // "" for the movie player
    };
    // Empty and missing keys both play the video's url in the app's player under the video's name.
    // The keyed video streams from the CDN in the movie player.
    const Case cases[] = {{0, "http://example.invalid/a.mp4"}, {1, "http://example.invalid/b.mp4"}, {2, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Index / 2 is the section, and tileFor picks the left or right tile of that row.
        auto cell = rowCell(c.index / 2);
        ASSERT_TRUE(cell);
        auto& tile = cell->tileFor(c.index);
        tile.coverBtn->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        EXPECT_TRUE(tile.coverBtn->isSelected());
        EXPECT_TRUE(sameColor(tile.title->textColor(), ui::Color::rgb(81, 147, 255)));

        auto presented = mainController().presentedViewController();
        if (c.webPageVideo.empty()) {
            auto player = std::dynamic_pointer_cast<ui::MoviePlayerViewController>(presented);
            ASSERT_TRUE(player);
            // The key is one segment of the address: its "/" names no folder of the CDN's.
            EXPECT_EQ(player->moviePlayer()->contentURL(), server.baseURL() + "cdn/dir%2F%E8%A7%86%E9%A2%91%201.mp4");
        } else {
            auto player = std::dynamic_pointer_cast<VideoPlayerViewController>(presented);
            ASSERT_TRUE(player);
            EXPECT_EQ(player->videoUrl(), c.webPageVideo);
            EXPECT_EQ(player->mytitle(), tab->dataArray()[size_t(c.index)].name);
        }
        // A quarter second after the tap, the cover is no longer selected and the title has its
        // resting colour again.
        advance(0.25);
        EXPECT_FALSE(tile.coverBtn->isSelected());
        EXPECT_TRUE(sameColor(tile.title->textColor(), ui::Color::rgb(37, 37, 37)));
        // Closes whatever the tap presented, so the next tap starts from the tab.
        if (mainController().presentedViewController()) mainController().dismissViewController(false);
        driver.settle();
    }

    // A tap whose row is gone by the time its look is restored: nothing else is touched.
    auto cell = rowCell(1);
    auto button = cell->coverBtn1();
    server.setReplyBody(kTopicsPath, topicsBody({}));
    button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(button->isSelected());
    if (mainController().presentedViewController()) mainController().dismissViewController(false);
    tab->queryGreatVideoList(1);
    settleNetwork();
    ASSERT_EQ(sections(), 0);
    advance(0.25);
    EXPECT_FALSE(button->isSelected());
}

// Pressing "more" turns its background light grey for a quarter second. The list is pushed after
// that and hides the tab bar.
TEST_F(GreatVideosTest, MoreShowsItsPressAndTheBannerAndSearchLeadOn) {
    openTab();
    auto& app = ui::Application::shared();
    const std::string scheme = base::Settings::shared().get("ViewerAppURLScheme");
    const std::string storeURL = base::Settings::shared().get("ViewerAppStoreURL");
    ASSERT_FALSE(scheme.empty());

    auto header =
        std::dynamic_pointer_cast<GreatVideosSection>(tab->tableViewViewForHeaderInSection(*tab->tableView(), 0));
    ASSERT_TRUE(header);
    header->moreBtn()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_TRUE(sameColor(header->moreBtn()->backgroundColor(), ui::Color::rgb(245, 245, 245)));
    advance(0.25);
    EXPECT_TRUE(sameColor(header->moreBtn()->backgroundColor(), ui::Color::clear()));
    advance(1);
    auto more = std::dynamic_pointer_cast<MoreListViewControllerNew>(nav().topViewController());
    ASSERT_TRUE(more);
    EXPECT_TRUE(more->hidesBottomBarWhenPushed());
    nav().popViewController(false);
    settleNetwork();

    // With no schemes installed the banner opens the store address. With the scheme installed (the
    // part before ':') it opens the scheme URL itself.
    app.setInstalledSchemes({});
    ASSERT_TRUE(driver.tap(*driver.findByAccessibilityId("bannerBtn")));
    EXPECT_EQ(app.openedURLs().back(), storeURL);
    app.setInstalledSchemes({scheme.substr(0, scheme.find(':'))});
    ASSERT_TRUE(driver.tap(*driver.findByAccessibilityId("bannerBtn")));
    EXPECT_EQ(app.openedURLs().back(), scheme);

    // Search pushes the search page, which also hides the tab bar.
    ASSERT_TRUE(driver.tap(*driver.findByAccessibilityId("searchBtn")));
    advance(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<SearchPageViewController>(nav().topViewController()));
    EXPECT_TRUE(nav().topViewController()->hidesBottomBarWhenPushed());
}

// Tags come from "12abc" → 12, 1e30 → int32 maximum, and "x" or a missing id → 0. The topic's
// "1e30" string is clamped the same way.
TEST_F(GreatVideosTest, NumbersAreReadLenientlyAndBrokenRepliesNeverBreakTheTab) {
    base::Json odd = base::Json::array();
    odd.push_back({{"id", "12abc"}, {"name", 5}, {"time_length", "NaN"}, {"view_count", 7}});
    odd.push_back({{"id", 1e30}, {"time_length", 1e30}});
    odd.push_back({{"id", "x"}, {"time_length", -5}, {"name", nullptr}});
    odd.push_back({{"time_length", "61.9"}, {"qn_key", 3}});
    base::Json topics = base::Json::array();
    topics.push_back({{"id", "1e30"}, {"name", "T"}, {"topicList", odd}});
    server.setReplyBody(kTopicsPath, base::Json{{"result", true}, {"data", topics}}.dump());
    openTab();
    ASSERT_EQ(tab->dataArray().size(), 4u);
    std::vector<int32_t> tags;
    for (const auto& v : tab->dataArray()) tags.push_back(v.tag);
    EXPECT_EQ(tags, (std::vector<int32_t>{12, std::numeric_limits<int32_t>::max(), 0, 0}));
    EXPECT_EQ(tab->titlesArray().at(0).tag, std::numeric_limits<int32_t>::max());
    // The name 5 and the count 7 show as text. "NaN" and -5 show as "00:00", 1e30 still gives some
    // length, and "61.9" shows as "01:01".
    auto first = rowCell(0), second = rowCell(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->title()->text(), "5");
    EXPECT_EQ(first->clickCount()->text(), "7");
    EXPECT_EQ(first->length()->text(), "00:00");
    EXPECT_FALSE(first->length1()->text().empty());
    EXPECT_EQ(second->length()->text(), "00:00");
    EXPECT_EQ(second->length1()->text(), "01:01");

    // Replies of every wrong shape, to the topics and to a daily page.
    const std::vector<std::string> bodies = {
        R"({"data":"text"})",
        R"({"data":{"topicList":3}})",
        R"({"data":[1,"a",null,[],{"topicList":"x"},{"topicList":{"a":1}},{"name":[1],"topicList":[null,2,{"id":{}}]}],"data1":[]})",
        R"({"data":[{"topicList":[{"time_length":true,"id":[],"flagPath":{}}]}],"data1":"x"})",
        R"([1,2,3])",
        R"("plain")",
        R"(null)",
        "<html>not json</html>",
        R"({"result":true})",
    };
    // After every malformed reply the counter stays at 1, and the table shows exactly half as many
    // sections as there are videos. Each row cell and each header must still be made; the header's
    // text is not checked.
    for (const auto& body : bodies) {
        SCOPED_TRACE(body);
        server.setReplyBody(kTopicsPath, body);
        tab->queryGreatVideoList(1);
        settleNetwork();
        EXPECT_EQ(tab->page(), 1);
        EXPECT_EQ(sections(), int(tab->dataArray().size() / 2));
        server.setReplyBody(kDailyPath, body);
        loadMore();
        EXPECT_EQ(sections(), int(tab->dataArray().size() / 2));
        for (int s = 0; s < sections(); ++s) {
            EXPECT_TRUE(rowCell(s));
            headerOf(s);
        }
    }
}

}  // namespace
