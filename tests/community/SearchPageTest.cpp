// The search page in the running app against the stand-in server.

#include "CommunityFixture.h"
#include "Golden.h"
#include "community/GreatVideosViewControllerNew.h"
#include "community/search/SearchCell.h"
#include "community/search/SearchPageViewController.h"
#include "db/DBManager.h"
#include "kits/Analytics.h"
#include "render/Renderer.h"
#include "ui/MoviePlayerViewController.h"
#include "ui/NavigationController.h"
#include "ui/RefreshFooter.h"
#include "ui/Screen.h"

#include <algorithm>
#include <optional>

namespace {

using devserver::Fault;

// Paths of the three requests the page sends: suggestions for the typed text, the hot-word list,
// and the search results, which go out once per sort.
constexpr const char* kAssociatePath = "/home/search/associate.html";
constexpr const char* kHotWordsPath = "/home/Search/keyWordListNew.html";
constexpr const char* kSearchPath = "/home/search/searchVideo.html";

// Fixture for the search page. open() reaches it through the community tab's search action and
// keeps both controllers in community and search. The history helpers read and write the page's
// "searchHistory" table directly, so a test can set the stored words before open() and check them
// after a search.
class SearchPageTest : public CommunityTest {
protected:
    // Every helper calls initWithDBName on the shared instance before use, so each works on the
    // "myDATABASE" database.
    static DBManager& db() { return DBManager::instance().initWithDBName("myDATABASE"); }

    // Deletes every row first, so the table holds exactly these words. They go in in order, so the
    // last one is the newest; that is why stored w1 to w3 show as w3, w2, w1.
    static void storeHistory(const std::vector<std::string>& words) {
        db().deleteWithTable("searchHistory");
        for (const auto& word : words) db().insertWithTable("searchHistory", {{"name", word}});
    }
    // Newest first, so index 0 is the word searched last.
    static std::vector<std::string> storedHistory() {
        std::vector<std::string> words;
        for (const auto& row : db().doQueryWithSql(DBManager::kSearchHistoryNewestFirst))
            words.push_back(row.at("name"));
        return words;
    }
    // Wraps the words as {"result":true,"data":{"list":[...]}}, the shape the hot-word request is
    // answered with here.
    static std::string hotWordsBody(const std::vector<base::Json>& words) {
        return base::Json{{"result", true}, {"data", {{"list", words}}}}.dump();
    }

    // The page as the community tab's search field opens it.
    std::shared_ptr<SearchPageViewController> open() {
        // The community page is built once per test and reused, so close() and open() can cycle
        // the search page within one test.
        if (!community) {
            community = page<GreatVideosViewControllerNew>();
            settleNetwork();
        }
        // Cleared on every open, so searchesAsked() and requestsTo() report only this page's
        // requests.
        server.clearLog();
        ui::Button sender;
        // searchAction gets a throwaway button. Advancing time lets the push finish before the hot
        // words are settled and the top controller is read.
        community->searchAction(sender);
        advance(1);
        settleNetwork();
        // Null if the top controller is not a SearchPageViewController; the helpers below use
        // search without checking it.
        search =
            std::dynamic_pointer_cast<SearchPageViewController>(community->navigationController()->topViewController());
        return search;
    }
    // Pops without animation and drops search, so a test must call open() again before using the
    // helpers.
    void close() {
        community->navigationController()->popViewController(false);
        driver.settle();
        search.reset();
    }

    void type(const std::string& text) {
        // Taps only when the field has no focus, so a later call adds to the text: typing 星, then
        // 海, then 守卫 leaves 星海守卫.
        if (!search->searchTextField()->isFirstResponder()) {
            ASSERT_TRUE(driver.tap(*search->searchTextField()));
        }
        ASSERT_TRUE(driver.type(text));
    }
    void back() {
        // Calls the page's back handler directly, while
        // BackStepsThroughResultsSuggestionsAndThePage taps the button instead.
        search->turnBack(*search->backBtn());
        driver.settle();
    }
    // Checks that the panel exists and the index is in range before tapping, so a missing word
    // fails the test rather than reading past the buttons. The settle lets any search the tap
    // sends finish.
    void tapWord(const std::shared_ptr<SPHistoryView>& panel, size_t i) {
        ASSERT_TRUE(panel);
        ASSERT_LT(i, panel->wordButtons().size());
        ASSERT_TRUE(driver.tap(*panel->wordButtons()[i]));
        settleNetwork();
    }
    // The suggestion table and the results pager are told apart by their visibility alone.
    bool suggesting() { return !search->searchTabelView()->isHidden(); }
    bool showingResults() { return !search->segmentedPager()->isHidden(); }
    // "sort page" of every search request, in the order sent.
    std::vector<std::string> searchesAsked() {
        std::vector<std::string> asked;
        for (const auto& r : server.requestsTo(kSearchPath))
            asked.push_back(r.queryValue("sort") + " " + r.queryValue("page"));
        return asked;
    }
    // Holds the next reply of `path` back until the request has reached the server, so that a
    // request sent after it is answered first.
    template <class Send>
    void sendHeldBack(const char* path, Send send) {
        // The log count taken before sending lets waitFor tell when this request has arrived. Only
        // then are faults cleared, so the delay falls on the held request and not on the one sent
        // next.
        const size_t before = server.requestsTo(path).size();
        server.setFault(path, Fault::Delay, 1);
        send();
        ASSERT_TRUE(waitFor([&] { return server.requestsTo(path).size() > before; }));
        server.clearFaults();
    }

    std::shared_ptr<GreatVideosViewControllerNew> community;
    std::shared_ptr<SearchPageViewController> search;
};

// Heights by stored count: none gives no history panel and puts the hot panel at the top. One word
// gives 72, three words on two lines give 102, and six on three lines give 128. A seventh word
// drops the oldest, w1, and keeps the height.
TEST_F(SearchPageTest, PanelHeightsFollowTheNumberOfWordsAndShowTheSixNewest) {
    struct Case {
        int stored;
        double historyHeight;  // 0: no history panel
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {0, 0, {}},
        {1, 72, {"w1"}},
        {3, 102, {"w3", "w2", "w1"}},
        {6, 128, {"w6", "w5", "w4", "w3", "w2", "w1"}},
        {7, 128, {"w7", "w6", "w5", "w4", "w3", "w2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        std::vector<std::string> words;
        for (int i = 1; i <= c.stored; ++i) words.push_back("w" + std::to_string(i));
        storeHistory(words);
        open();
        ASSERT_TRUE(search->defaultDiplayView());
        // The panels' container starts 10 points in and 74 down, and is 300 wide by 568 tall.
        EXPECT_EQ(search->defaultDiplayView()->frame(), (ui::Rect{10, 74, 300, 568}));
        const auto& history = search->historyView();
        const auto& hot = search->hotSearchView();
        ASSERT_TRUE(hot);
        if (c.historyHeight == 0) {
            EXPECT_FALSE(history);
            EXPECT_EQ(hot->frame().origin.y, 0);
        } else {
            ASSERT_TRUE(history);
            EXPECT_EQ(history->frame().size.height, c.historyHeight);
            // The hot panel sits 10 points under the history panel.
            EXPECT_EQ(hot->frame().origin.y, c.historyHeight + 10);
            EXPECT_FALSE(history->rightBtn()->isHidden());
            EXPECT_EQ(history->rightBtn()->currentTitle(), "清空记录");
            std::vector<std::string> shown;
            for (const auto& word : history->wordButtons()) shown.push_back(word->currentTitle());
            EXPECT_EQ(shown, c.shown);
            // Two words to a line, 27 points apart, from the divider down.
            const auto& last = history->wordButtons().back();
            const size_t i = c.shown.size() - 1;
            EXPECT_EQ(last->frame().origin, (ui::Point{i % 2 ? 150.0 : 10.0, 45.5 + double(i / 2) * 27}));
        }
        // The stand-in's hot words: six asked for, three lines of 32 under the title line.
        EXPECT_EQ(hot->title()->text(), "热门搜索");
        EXPECT_TRUE(hot->rightBtn()->isHidden());
        EXPECT_EQ(hot->wordButtons().size(), 6u);
        EXPECT_EQ(hot->frame().size.height, 128);
        close();
    }
    // Only the first hot-word request is read; it asks for six.
    EXPECT_EQ(server.requestsTo(kHotWordsPath).at(0).queryValue("num"), "6");
}

TEST_F(SearchPageTest, TheHistoryAndHotPanelsMatchTheirGoldenPicture) {
    storeHistory({"《星海守卫》第三关无伤通关", "速通", "排位"});
    open();
    ASSERT_TRUE(search->historyView());
    auto picture = render::Renderer::renderScreen(2);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(testsupport::matchesGoldenPicture(*picture, "tests/community/golden/search_page.png"));
}

TEST_F(SearchPageTest, ALongWordStopsShortOfTheSearchIcon) {
    open();
    type("《星海守卫》第三关无伤通关的一个很长很长的搜索词");
    auto& field = *search->searchTextField();
    // Right edge of the text in screen coordinates: the field's screen left plus the maxX of its
    // text rect within its own bounds.
    const double textEnd =
        automation::Driver::screenRect(field).minX() + field.textRectForBounds(field.bounds()).maxX();
    // The icon is 20 wide, centred under its button.
    const double iconLeft = automation::Driver::screenRect(*search->searchBtn()).midX() - 10;
    // The text may reach at most the icon's left edge and must end within 10 points of it.
    EXPECT_LE(textEnd, iconLeft);
    EXPECT_GT(textEnd, iconLeft - 10) << "the text keeps the field's width up to the icon";
}

TEST_F(SearchPageTest, HistoryKeepsOneRowPerWordAndClearingMovesTheHotPanelUp) {
    storeHistory({"速通"});
    open();
    ASSERT_TRUE(search->hotSearchView());
    ASSERT_EQ(search->hotSearchView()->wordButtons()[0]->currentTitle(), "星海守卫");

    // The first search stores 星海守卫 as the newest row, ahead of 速通. The open page's history list
    // keeps its one word until the page is opened again.
    tapWord(search->hotSearchView(), 0);
    EXPECT_EQ(search->videoName(), "星海守卫");
    EXPECT_TRUE(showingResults());
    EXPECT_EQ(storedHistory(), (std::vector<std::string>{"星海守卫", "速通"}));
    EXPECT_EQ(search->historyArray().size(), 1u) << "the new word shows the next time the page opens";

    // A hot word searched again keeps its row; "速通" is a hot word too, already stored.
    back();
    tapWord(search->hotSearchView(), 0);
    back();
    tapWord(search->hotSearchView(), 1);
    back();
    // This time 速通 is taken from the history panel. With the hot-word taps before it, that makes
    // four searches of two sorts each, and still only two rows.
    tapWord(search->historyView(), 0);
    EXPECT_EQ(search->videoName(), "速通");
    EXPECT_EQ(storedHistory(), (std::vector<std::string>{"星海守卫", "速通"}));
    EXPECT_EQ(searchesAsked().size(), 8u) << "every word searched, both sorts each";
    close();

    open();
    ASSERT_TRUE(search->historyView());
    ASSERT_EQ(search->historyView()->wordButtons().size(), 2u);
    EXPECT_EQ(search->historyView()->wordButtons()[0]->currentTitle(), "星海守卫");
    // The history panel's right button clears the table, the page's array and the panel itself.
    // The hot panel then moves to the top of the same container.
    ASSERT_TRUE(driver.tap(*search->historyView()->rightBtn()));
    driver.settle();
    EXPECT_TRUE(storedHistory().empty());
    EXPECT_TRUE(search->historyArray().empty());
    EXPECT_FALSE(search->historyView());
    ASSERT_TRUE(search->hotSearchView());
    EXPECT_EQ(search->hotSearchView()->frame().origin.y, 0);
    EXPECT_EQ(search->hotSearchView()->superview(), search->defaultDiplayView().get());
}

TEST_F(SearchPageTest, ABlankWordSearchesNothingAndStoresNothing) {
    // The first hot word is a single space and the second has only an id and no name; neither may
    // search or be stored.
    server.setReplyBody(kHotWordsPath, hotWordsBody({{{"name", " "}}, {{"id", 3}}, {{"name", "攻略"}}}));
    storeHistory({});
    open();
    ASSERT_EQ(search->hotSearchView()->wordButtons().size(), 3u);
    tapWord(search->hotSearchView(), 0);
    tapWord(search->hotSearchView(), 1);
    EXPECT_TRUE(searchesAsked().empty());
    EXPECT_FALSE(showingResults());
    EXPECT_TRUE(storedHistory().empty());

    // Suggestions come back as an empty name and 攻略. Picking row 0, the empty one, must send no
    // search.
    server.setReplyBody(kAssociatePath, videosBody({{{"name", ""}}, {{"name", "攻略"}}}));
    type("攻");
    settleNetwork();
    ASSERT_EQ(search->searchArray().size(), 2u);
    search->tableViewDidSelectRowAtIndexPath(*search->searchTabelView(), ui::IndexPath::forRow(0, 0));
    settleNetwork();
    EXPECT_TRUE(searchesAsked().empty());
    EXPECT_TRUE(storedHistory().empty());

    // 攻略 sends one search per sort, each for page 1, and becomes the only stored word.
    tapWord(search->hotSearchView(), 2);
    // Both sorts are asked at once, so they may reach the server in either order.
    auto asked = searchesAsked();
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"flower 1", "time 1"}));
    EXPECT_EQ(storedHistory(), (std::vector<std::string>{"攻略"}));
}

// A server's list of 100,000 hot words: the panel builds the words the screen can show, and
// the page answers a tap on them at once.
TEST_F(SearchPageTest, HotWordsPastTheScreenAreNotBuilt) {
    std::vector<base::Json> words;
    for (int i = 0; i < 100000; ++i) words.push_back({{"name", "热词" + std::to_string(i)}});
    server.setReplyBody(kHotWordsPath, hotWordsBody(words));
    storeHistory({"速通", "攻略", "星海"});
    open();
    ASSERT_TRUE(search->historyView());
    auto panel = search->hotSearchView();
    ASSERT_TRUE(panel);
    const auto& built = panel->wordButtons();
    // What the panel could show without the history above it is all that is kept of the reply.
    EXPECT_GE(search->hotArray().size(), built.size());
    EXPECT_LE(search->hotArray().size(), 50u);
    const double screenBottom = ui::Screen::bounds().size.height;
    ASSERT_FALSE(built.empty());
    EXPECT_LE(built.size(), 50u);
    // Each built word keeps its place in the reply and starts above the screen's bottom edge in
    // window coordinates.
    for (size_t i = 0; i < built.size(); ++i) {
        EXPECT_EQ(built[i]->currentTitle(), "热词" + std::to_string(i));
        EXPECT_LT(built[i]->convertRectToView(built[i]->bounds(), nullptr).origin.y, screenBottom);
    }
    // The first word not built would begin below the screen's edge.
    const size_t next = built.size() + built.size() % 2;
    const double nextTop = panel->convertRectToView(panel->bounds(), nullptr).origin.y + SPHistoryView::kFirstWordTop +
                           double(next / 2) * SPHistoryView::kLineStep;
    EXPECT_GE(nextTop, screenBottom);

    // The last built word, the one nearest the bottom, must still start a search.
    tapWord(panel, built.size() - 1);
    EXPECT_EQ(search->videoName(), "热词" + std::to_string(built.size() - 1));
    EXPECT_TRUE(showingResults());
}

// Only a word the server answered goes into the history: not one whose address is past the
// server's limit (a thousand Chinese characters, escaped, answer 414), nor one whose search never
// got through.
TEST_F(SearchPageTest, OnlyAWordTheServerAnsweredIsKept) {
    // A thousand 长 characters, three UTF-8 bytes each and nine characters each once
    // percent-escaped, make an address of over 9000 characters.
    std::string tooLong;
    for (int i = 0; i < 1000; ++i) tooLong += "长";
    server.setReplyBody(kHotWordsPath, hotWordsBody({{{"name", tooLong}}, {{"name", "断线"}}, {{"name", "攻略"}}}));
    storeHistory({});
    open();
    // Even a search the server refuses sets videoName, yet nothing is stored.
    tapWord(search->hotSearchView(), 0);
    EXPECT_EQ(search->videoName(), tooLong) << "the search was sent";
    EXPECT_TRUE(server.requestsTo(kSearchPath).empty()) << "the server took it";
    EXPECT_TRUE(storedHistory().empty());
    back();
    // 断线 is tapped while the connection is dropped; no reply comes back, so nothing is stored.
    server.setFault(kSearchPath, Fault::DropConnection);
    tapWord(search->hotSearchView(), 1);
    EXPECT_TRUE(storedHistory().empty());
    back();
    server.clearFaults();
    // With faults cleared, the third word's search gets its answer, and it is the only word
    // stored.
    tapWord(search->hotSearchView(), 2);
    EXPECT_EQ(search->videoName(), "攻略");
    EXPECT_TRUE(showingResults());
    EXPECT_EQ(storedHistory(), (std::vector<std::string>{"攻略"}));
}

TEST_F(SearchPageTest, EachSortKeepsItsOwnPageCounter) {
    // "《" opens every name of the stand-in's 36 videos: pages of 10, 10, 10 and 6.
    server.setReplyBody(kHotWordsPath, hotWordsBody({{{"name", "没有这个"}}, {{"name", "《"}}}));
    open();
    // Every search is answered with no videos, so 没有这个 leaves both sorts empty at page 1 with
    // rfType 0.
    server.setReplyBody(kSearchPath, videosBody({}));
    tapWord(search->hotSearchView(), 0);
    EXPECT_EQ(tip(), "已经加载全部了哦");
    EXPECT_TRUE(search->newData().empty());
    for (const int32_t sort : {SearchPageViewController::kByTime, SearchPageViewController::kByFlower}) {
        EXPECT_EQ(search->paging(sort).page(), 1) << "a search without results still starts at page 1";
        EXPECT_EQ(search->paging(sort).rfType(), 0);
    }
    server.clearLog();
    // A load-more of the flower sort asks for page 2. That page comes back empty, so its counter
    // steps back to 1, and the time sort's stays at 1 throughout.
    search->queryVideos(ListPaging::kLoadMore, SearchPageViewController::kByFlower);
    settleNetwork();
    EXPECT_EQ(searchesAsked(), (std::vector<std::string>{"flower 2"}));
    EXPECT_EQ(search->paging(SearchPageViewController::kByFlower).page(), 1) << "an empty load-more steps back";
    EXPECT_EQ(search->paging(SearchPageViewController::kByTime).page(), 1);

    // With this body set, the hot word at tag 1, 《, brings 10 results to each sort.
    server.setReplyBody(kSearchPath, "");
    search->SPHistoryViewClickWithTag(*search->hotSearchView(), 1);
    settleNetwork();
    ASSERT_EQ(search->videoName(), "《");
    ASSERT_EQ(search->newData().size(), 10u);
    ASSERT_EQ(search->hotData().size(), 10u);
    server.clearLog();
    // A refresh of one sort and a load-more of the other in one turn: each reply goes to its own list.
    search->queryVideos(ListPaging::kRefresh, SearchPageViewController::kByTime);
    search->queryVideos(ListPaging::kLoadMore, SearchPageViewController::kByFlower);
    settleNetwork();
    EXPECT_EQ(searchesAsked().size(), 2u);
    EXPECT_EQ(search->newData().size(), 10u);
    EXPECT_EQ(search->hotData().size(), 20u);
    // The refresh keeps the time sort at page 1 with its 10 videos. The load-more takes the flower
    // sort to page 2, with 10 plus 10.
    EXPECT_EQ(search->paging(SearchPageViewController::kByTime).page(), 1);
    EXPECT_EQ(search->paging(SearchPageViewController::kByFlower).page(), 2);
    EXPECT_EQ(search->hotVideosView()->dataArray().size(), 20u);
    EXPECT_EQ(search->newVideosView()->dataArray().size(), 10u);

    // A failed load-more asks for the same page again.
    server.setFault(kSearchPath, Fault::DropConnection);
    // The failed load-more shows the failure tip, keeps the time sort at page 1 and stops the
    // footer. The retry then asks for time 2, and the list reaches 20.
    search->queryVideos(ListPaging::kLoadMore, SearchPageViewController::kByTime);
    settleNetwork();
    EXPECT_EQ(tip(), "获取异常");
    EXPECT_EQ(search->paging(SearchPageViewController::kByTime).page(), 1);
    EXPECT_FALSE(ui::RefreshFooter::of(*search->newVideosView()->collectionView())->isRefreshing());
    server.clearFaults();
    server.clearLog();
    search->queryVideos(ListPaging::kLoadMore, SearchPageViewController::kByTime);
    settleNetwork();
    EXPECT_EQ(searchesAsked(), (std::vector<std::string>{"time 2"}));
    EXPECT_EQ(search->newData().size(), 20u);
}

// After one good search for 《 gives 10 videos per sort, every reply comes back as something other
// than JSON.
TEST_F(SearchPageTest, AnErrorPageInPlaceOfResultsKeepsThoseShownAndSaysTheSearchFailed) {
    server.setReplyBody(kHotWordsPath, hotWordsBody({{{"name", "《"}}}));
    open();
    tapWord(search->hotSearchView(), 0);
    ASSERT_EQ(search->newData().size(), 10u);
    ASSERT_EQ(search->hotData().size(), 10u);

    // Neither the refresh of one sort nor the load-more of the other reads it as no results.
    server.setFault(kSearchPath, Fault::NotJson);
    for (const int32_t kind : {ListPaging::kRefresh, ListPaging::kLoadMore}) {
        SCOPED_TRACE(kind);
        // The refresh goes to the time sort and the load-more to the flower sort, so each kind is
        // checked against a different list.
        const int32_t sort = kind == ListPaging::kRefresh ? SearchPageViewController::kByTime
                                                          : SearchPageViewController::kByFlower;
        // Cleared so that tip() shows only what this query set.
        appDelegate->label()->setText("");
        search->queryVideos(kind, sort);
        settleNetwork();
        EXPECT_EQ(tip(), "获取异常");
        EXPECT_EQ(search->newData().size(), 10u);
        EXPECT_EQ(search->hotData().size(), 10u);
        EXPECT_EQ(search->newVideosView()->dataArray().size(), 10u);
        EXPECT_EQ(search->paging(sort).page(), 1) << "the page that did not come is asked for again";
    }
}

TEST_F(SearchPageTest, RepliesToAnEarlierWordOrTextAreDropped) {
    open();
    // The results of a word replaced by another before they came.
    sendHeldBack(kSearchPath, [&] { search->SPHistoryViewClickWithTag(*search->hotSearchView(), 0); });
    search->SPHistoryViewClickWithTag(*search->hotSearchView(), 3);
    settleNetwork();
    ASSERT_EQ(search->videoName(), "新手");
    for (const auto& video : search->newData()) EXPECT_NE(video.name.find("新手"), std::string::npos) << video.name;
    for (const auto& video : search->hotData()) EXPECT_NE(video.name.find("新手"), std::string::npos) << video.name;
    EXPECT_EQ(search->newData().size(), 2u);
    back();

    // Suggestions of an earlier text.
    type("星");
    settleNetwork();
    // Suggestions for 星 arrive, the request for 星海 is held, and 守卫 follows. Only suggestions
    // containing the full text 星海守卫 may remain.
    sendHeldBack(kAssociatePath, [&] { type("海"); });
    type("守卫");
    settleNetwork();
    ASSERT_EQ(search->searchTextField()->text(), "星海守卫");
    ASSERT_FALSE(search->searchArray().empty());
    for (const auto& s : search->searchArray())
        EXPECT_NE(base::json::text(s, "name").find("星海守卫"), std::string::npos);

    // A suggestion that comes after the results showed.
    sendHeldBack(kAssociatePath, [&] { type("第"); });
    search->tableViewDidSelectRowAtIndexPath(*search->searchTabelView(), ui::IndexPath::forRow(0, 0));
    settleNetwork();
    EXPECT_TRUE(showingResults());
    EXPECT_FALSE(suggesting());

    // Typing again while the results show brings suggestions for the new text.
    type("三");
    settleNetwork();
    EXPECT_TRUE(suggesting());
    EXPECT_FALSE(showingResults());
    EXPECT_EQ(search->searchTextField()->text(), "星海守卫第三");
}

TEST_F(SearchPageTest, BackStepsThroughResultsSuggestionsAndThePage) {
    struct Step {
        std::string action;  // "type X", "pick", "hot", "back"
        // popped means the search page is no longer on top; once it is set, the step loop stops.
        bool suggesting, results, popped;
        std::string field;
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
    };
    // In the last case the hot word is searched with 没有这个 still typed. Back from those results
    // goes to the plain page with the text kept, not to suggestions, and the next back leaves the
    // page.
    const std::vector<Case> cases = {
        {"nothing shows", {{"back", false, false, true, ""}}},
        {"suggestions",
         {{"type 星海", true, false, false, "星海"},
          {"back", false, false, false, ""},
          {"back", false, false, true, ""}}},
        {"results from a suggestion",
         {{"type 星海", true, false, false, "星海"},
          {"pick", false, true, false, "星海"},
          {"back", true, false, false, "星海"},
          {"back", false, false, false, ""},
          {"back", false, false, true, ""}}},
        {"results with a word left in the field",
         {{"type 没有这个", true, false, false, "没有这个"},
          {"hot", false, true, false, "没有这个"},
          {"back", false, false, false, "没有这个"},
          {"back", false, false, true, "没有这个"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        auto* nav = community->navigationController();
        for (const auto& step : c.steps) {
            SCOPED_TRACE(step.action);
            if (step.action.rfind("type ", 0) == 0) {
                type(step.action.substr(5));
                settleNetwork();
            } else if (step.action == "pick") {
                ASSERT_TRUE(driver.tap(*search->searchTabelView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0))));
                settleNetwork();
            } else if (step.action == "hot") {
                search->SPHistoryViewClickWithTag(*search->hotSearchView(), 0);
                settleNetwork();
            } else {
                ASSERT_TRUE(driver.tap(*search->backBtn()));
                // Advancing time lets the pop run before the top controller is compared.
                advance(1);
            }
            EXPECT_EQ(nav->topViewController() != search, step.popped);
            if (step.popped) break;
            EXPECT_EQ(suggesting(), step.suggesting);
            EXPECT_EQ(showingResults(), step.results);
            EXPECT_EQ(search->searchTextField()->text(), step.field);
        }
        // A case that did not pop its page closes it, so the next open() starts from the community
        // page.
        if (nav->topViewController() == search) close();
    }
}

TEST_F(SearchPageTest, TheTypedPartOfASuggestionIsColouredByCharacters) {
    struct Case {
        std::string name, typed;
        // part holds the character offset and length of the first match, or nothing when there is
        // no match.
        std::optional<ui::TextRange> part;
    };
    const std::vector<Case> cases = {
        {"《星海守卫》第三关", "星海", ui::TextRange{1, 2}},
        {"星海星海", "海", ui::TextRange{1, 1}},
        {"a星b", "b", ui::TextRange{2, 1}},
        {"《龙脉传说》", "星海", std::nullopt},
        {"《龙脉传说》", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " / " + c.typed);
        EXPECT_EQ(SearchCell::typedPart(c.name, c.typed), c.part);
        SearchCell cell;
        cell.show(c.name, c.typed, false);
        if (c.part) {
            EXPECT_EQ(
                cell.title()->coloredRanges(),
                (std::vector<ui::ColoredRange>{{c.part->location, c.part->length, ui::Color::rgb(75, 136, 248)}}));
        } else {
            EXPECT_TRUE(cell.title()->coloredRanges().empty());
        }
    }

    // In the page: the rows show the stand-in's names with the field's text coloured, the last
    // without its separator.
    open();
    // 无伤 matches three of the server's names. The table starts under the 74-point top and fills
    // the rest of the 568-point screen.
    type("无伤");
    settleNetwork();
    auto& table = *search->searchTabelView();
    ASSERT_EQ(table.numberOfRowsInSection(0), 3);
    EXPECT_EQ(table.frame(), (ui::Rect{0, 74, 320, 568 - 74}));
    for (int row = 0; row < 3; ++row) {
        auto cell = std::dynamic_pointer_cast<SearchCell>(table.cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
        ASSERT_TRUE(cell);
        const std::string name = cell->title()->text();
        EXPECT_EQ(cell->title()->coloredRanges().at(0).location, SearchCell::typedPart(name, "无伤")->location);
        // Only the last row's separator is clear.
        EXPECT_EQ(cell->line()->backgroundColor().isClear(), row == 2);
    }
}

TEST_F(SearchPageTest, WordsWithReservedCharactersArriveUnchanged) {
    // The word carries &, #, +, =, ?, /, % and a space, which a query must escape, plus Chinese.
    const std::string word = "a&b#c+d 星海=?/%";
    server.setReplyBody(kHotWordsPath, hotWordsBody({{{"name", word}}}));
    open();
    type(word);
    settleNetwork();
    const auto typed = server.requestsTo(kAssociatePath);
    ASSERT_FALSE(typed.empty());
    // The last suggestion request, sent once the whole word is typed, must carry the word
    // unchanged.
    EXPECT_EQ(typed.back().queryValue("keyWord"), word);
    back();
    tapWord(search->hotSearchView(), 0);
    const auto searched = server.requestsTo(kSearchPath);
    // One search per sort, each naming the word unchanged.
    ASSERT_EQ(searched.size(), 2u);
    for (const auto& r : searched) EXPECT_EQ(r.queryValue("name"), word);
}

TEST_F(SearchPageTest, ATappedResultPlaysFromItsOwnSortAndThePageViewIsLogged) {
    // Entries logged before the page opens are left out of the comparison below.
    const size_t logged = kits::Analytics::shared().entries().size();
    open();
    EXPECT_TRUE(community->navigationController()->isNavigationBarHidden());
    search->SPHistoryViewClickWithTag(*search->hotSearchView(), 0);
    settleNetwork();
    // A place where the two sorts hold different videos.
    size_t i = 0;
    while (i < search->hotData().size() && i < search->newData().size() &&
           search->hotData()[i].qn_key == search->newData()[i].qn_key)
        ++i;
    ASSERT_LT(i, std::min(search->hotData().size(), search->newData().size()));
    // Tapping item i of the flower grid must play that list's video, from the cdn path plus its
    // qn_key.
    search->hotVideosCollectionView(*search->hotVideosView(), int32_t(i));
    auto movie = std::dynamic_pointer_cast<ui::MoviePlayerViewController>(mainController().presentedViewController());
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->moviePlayer()->contentURL(), server.baseURL() + "cdn/" + search->hotData()[i].qn_key);
    movie->dismissViewController(false);
    driver.settle();

    // The first back leaves the results and the second pops the page. Advancing time finishes the
    // pop before the bar is checked.
    back();
    back();
    advance(1);
    EXPECT_FALSE(community->navigationController()->isNavigationBarHidden());
    std::vector<std::string> pageViews;
    const auto entries = kits::Analytics::shared().entries();
    for (size_t i = logged; i < entries.size(); ++i) {
        const std::string name = entries[i].value("name", std::string());
        if (name == "SearchPage") pageViews.push_back(entries[i].value("kind", std::string()));
    }
    // The player over the page ends its view until it goes.
    EXPECT_EQ(pageViews, (std::vector<std::string>{"pageBegin", "pageEnd", "pageBegin", "pageEnd"}));
}

}  // namespace
