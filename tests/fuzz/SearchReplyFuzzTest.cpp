// The search page fed the corpus of broken replies through the stand-in server, each asked for as
// a user asks: the hot words by opening the page, the suggestions by typing, the results of each
// sort by a pull or a load-more that must end. Nothing may crash, the spinner and the pulls end
// every time, and a blank word from a broken reply neither searches nor enters the history.

#include "ReplyCorpus.h"
#include "community/CommunityFixture.h"

#include "common/NetActivityIndicator.h"
#include "community/GreatVideosViewControllerNew.h"
#include "community/search/SearchPageViewController.h"
#include "db/DBManager.h"
#include "net/RequestCodes.h"
#include "ui/NavigationController.h"
#include "ui/RefreshFooter.h"
#include "ui/RefreshHeader.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kAssociatePath = "/home/search/associate.html";
constexpr const char* kHotWordsPath = "/home/Search/keyWordListNew.html";
constexpr const char* kSearchPath = "/home/search/searchVideo.html";

class SearchReplyFuzzTest : public CommunityTest {
protected:
    void SetUp() override {
        CommunityTest::SetUp();
        community = page<GreatVideosViewControllerNew>();
        ASSERT_TRUE(community);
        settleNetwork();
    }
    void TearDown() override {
        server.clearFaults();
        CommunityTest::TearDown();
    }

    static DBManager& db() { return DBManager::instance().initWithDBName("myDATABASE"); }
    static size_t historyRows() { return db().doQueryWithSql(DBManager::kSearchHistoryNewestFirst).size(); }

    // The page as the community tab's search field opens it.
    std::shared_ptr<SearchPageViewController> open() {
        ui::Button sender;
        community->searchAction(sender);
        advance(1);
        settleNetwork();
        return std::dynamic_pointer_cast<SearchPageViewController>(community->navigationController()->topViewController());
    }
    void close() {
        community->navigationController()->popViewController(false);
        driver.settle();
    }

    // Answers `path` with each line and runs `send`, which must make the page ask once; `check`
    // then looks at what the reply left.
    void feed(const char* path, const std::vector<std::string>& lines, const std::function<void()>& send,
              const std::function<void(const std::string& line)>& check) {
        ASSERT_GT(lines.size(), 50u);
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE("reply " + std::to_string(i + 1) + ": " + fuzz::shown(lines[i]));
            // An empty body would give the path its own answers back: send one blank instead.
            server.setReplyBody(path, lines[i].empty() ? std::string(" ") : lines[i]);
            const size_t asked = server.requestsTo(path).size();
            send();
            // A pull asks once its header has come into view.
            advance(0.5);
            settleNetwork();
            ASSERT_GT(server.requestsTo(path).size(), asked) << "the page did not ask";
            EXPECT_FALSE(spinning()) << "the spinner is left turning";
            check(lines[i]);
            if (HasFatalFailure()) return;
        }
    }

    // Taps the first word of a panel or a list that a reply filled: a blank one searches nothing and
    // stores nothing, any other is searched and, once the server answers the search, kept in the
    // history.
    void tapFirstWord(const std::function<void()>& tap, const std::string& word) {
        server.setReplyBody(kSearchPath, R"({"result": true, "data": {"list": []}})");
        const size_t before = historyRows();
        const size_t searched = server.requestsTo(kSearchPath).size();
        tap();
        settleNetwork();
        const bool blank = word.find_first_not_of(" \t\r\n") == std::string::npos;
        // A word too long for an address is refused by the server before it is logged: it was
        // never searched, so it is not kept either.
        const bool answered = server.requestsTo(kSearchPath).size() > searched;
        EXPECT_EQ(historyRows(), before + (!blank && answered ? 1 : 0)) << "word \"" << fuzz::shown(word) << "\"";
        if (blank) {
            EXPECT_EQ(server.requestsTo(kSearchPath).size(), searched) << "a blank word was searched";
        }
        EXPECT_FALSE(spinning());
    }

    // A search with the stand-in's own results, so that both result grids show.
    std::shared_ptr<SearchPageViewController> openWithResults() {
        auto search = open();
        search->SPHistoryViewClickWithTag(*search->hotSearchView(), 0);
        settleNetwork();
        EXPECT_FALSE(search->newData().empty());
        return search;
    }
    void feedResults(int code, int32_t sort, bool pull) {
        auto search = openWithResults();
        ASSERT_TRUE(search);
        auto& grid = *(sort == SearchPageViewController::kByFlower ? search->hotVideosView() : search->newVideosView());
        auto& list = *grid.collectionView();
        feed(kSearchPath, fuzz::repliesFor(fuzz::codeFile(code)),
             [&] {
                 if (pull) ui::RefreshHeader::of(list)->beginRefreshing();
                 else ui::RefreshFooter::of(list)->beginRefreshing();
             },
             [&](const std::string&) {
                 EXPECT_FALSE(ui::RefreshHeader::of(list)->isRefreshing()) << "the pull never ended";
                 EXPECT_FALSE(ui::RefreshFooter::of(list)->isRefreshing()) << "the load-more never ended";
                 const auto& data = sort == SearchPageViewController::kByFlower ? search->hotData() : search->newData();
                 EXPECT_EQ(grid.dataArray().size(), data.size()) << "the grid shows another list than the page holds";
                 EXPECT_EQ(server.requestsTo(kSearchPath).back().queryValue("sort"),
                           sort == SearchPageViewController::kByFlower ? "flower" : "time");
             });
    }

    std::shared_ptr<GreatVideosViewControllerNew> community;
};

TEST_F(SearchReplyFuzzTest, BrokenHotWordsBuildThePanelAndABlankWordSearchesNothing) {
    std::shared_ptr<SearchPageViewController> search;
    feed(kHotWordsPath, fuzz::repliesFor(fuzz::codeFile(kRequestHotKeywords)),
         [&] {
             db().deleteWithTable("searchHistory");
             search = open();
         },
         [&](const std::string&) {
             ASSERT_TRUE(search);
             ASSERT_TRUE(search->hotSearchView()) << "the hot panel was not built";
             const auto& words = search->hotSearchView()->wordButtons();
             ASSERT_EQ(words.size(), search->hotArray().size());
             if (!words.empty()) {
                 tapFirstWord([&] { ASSERT_TRUE(driver.tap(*words[0])); },
                              base::json::text(search->hotArray()[0], "name"));
             }
             close();
         });
}

TEST_F(SearchReplyFuzzTest, BrokenSuggestionsShowAndABlankOneSearchesNothing) {
    auto search = open();
    ASSERT_TRUE(search);
    int typed = 0;
    feed(kAssociatePath, fuzz::repliesFor(fuzz::codeFile(kRequestSearchAssociate)),
         [&] {
             db().deleteWithTable("searchHistory");
             // A new text each time, as typing gives.
             search->searchTextField()->setText("星" + std::to_string(++typed));
             search->textFieldValueChanged(*search->searchTextField());
         },
         [&](const std::string&) {
             auto& table = *search->searchTabelView();
             EXPECT_EQ(table.numberOfRowsInSection(0), int(search->searchArray().size()));
             if (!search->searchArray().empty() && !table.isHidden()) {
                 tapFirstWord([&] { search->tableViewDidSelectRowAtIndexPath(table, ui::IndexPath::forRow(0, 0)); },
                              base::json::text(search->searchArray()[0], "name"));
             }
         });
}

TEST_F(SearchReplyFuzzTest, BrokenNewestResultsEndEveryPull) {
    feedResults(kRequestSearchByTime, SearchPageViewController::kByTime, true);
}

TEST_F(SearchReplyFuzzTest, BrokenNewestResultsEndEveryLoadMore) {
    feedResults(kRequestSearchByTime, SearchPageViewController::kByTime, false);
}

TEST_F(SearchReplyFuzzTest, BrokenMostFloweredResultsEndEveryPull) {
    feedResults(kRequestSearchByFlower, SearchPageViewController::kByFlower, true);
}

TEST_F(SearchReplyFuzzTest, BrokenMostFloweredResultsEndEveryLoadMore) {
    feedResults(kRequestSearchByFlower, SearchPageViewController::kByFlower, false);
}

}  // namespace
