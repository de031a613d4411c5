// The paging rule of every paged server list: which page a request asks for, what its reply does
// to the list, and what late replies and failures may not do; and the list a page keeps on it:
// what each reply and failure shows, tips and ends.
#include "common/ListPaging.h"

#include "common/TipService.h"
#include "net/HttpClient.h"
#include "ui/RefreshFooter.h"
#include "ui/RefreshHeader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Reply = ListPaging::Reply;

// One step of a scripted session: begin a request of `kind`, then answer it with `count` items
// (or fail it when count < 0).
struct Step {
    // kind is passed to begin and must come back as the request's rfType. askedPage is the page
    // that request must carry, and pageAfter is page() once the reply or failure has been handed
    // back.
    int32_t kind;
    int count;
    int32_t askedPage;
    Reply reply;        // unused for failures
    int32_t pageAfter;
};

// Pages advance only on a reply that holds items. An empty load-more asks page 4, but page() drops
// back to 3, so the next load-more asks page 4 again. A failure steps back the same way. A refresh
// always asks page 1 and always gets Replace, and the page never drops below 1.
TEST(ListPagingTest, KindsSetThePageAndTheReplyTellsWhatToDoWithTheList) {
    const Step steps[] = {
        {ListPaging::kFirstLoad, 10, 1, Reply::Replace, 1},
        {ListPaging::kLoadMore, 10, 2, Reply::Append, 2},
        {ListPaging::kLoadMore, 3, 3, Reply::Append, 3},
        {ListPaging::kLoadMore, 0, 4, Reply::NoMore, 3},   // empty: back to the last page that had videos
        {ListPaging::kLoadMore, 0, 4, Reply::NoMore, 3},   // the next asks for the same page again
        {ListPaging::kLoadMore, -1, 4, Reply::Append, 3},  // a failure steps back too
        {ListPaging::kLoadMore, 2, 4, Reply::Append, 4},   // so the page after a failure is not skipped
        {ListPaging::kRefresh, 0, 1, Reply::Replace, 1},   // a refresh replaces even with nothing
        {ListPaging::kRefresh, -1, 1, Reply::Replace, 1},  // a failed refresh stays at page 1
        {ListPaging::kLoadMore, 0, 2, Reply::NoMore, 1},
        {ListPaging::kLoadMore, -1, 2, Reply::Append, 1},  // never below 1
    };
    // A single ListPaging carries through every step, so each row's askedPage depends on the rows
    // above it.
    ListPaging paging;
    int index = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        auto request = paging.begin(step.kind);
        // begin can refuse and return a falsy value. ASSERT stops the step before the dereferences
        // below.
        ASSERT_TRUE(request);
        EXPECT_EQ(request->page, step.askedPage);
        EXPECT_EQ(request->rfType, step.kind);
        EXPECT_EQ(paging.rfType(), step.kind);
        EXPECT_TRUE(paging.isLoading());
        if (step.count < 0) {
            // fail returns true here because the request is still the current one.
            EXPECT_TRUE(paging.fail(*request));
        } else {
            // finish takes the item count of the reply and answers what the caller should do with
            // its list.
            EXPECT_EQ(paging.finish(*request, size_t(step.count)), step.reply);
        }
        EXPECT_EQ(paging.page(), step.pageAfter);
        // Every step settles its own request, so the next begin is never refused because one is
        // still in flight.
        EXPECT_FALSE(paging.isLoading());
    }
}

// A refresh may begin while a load-more is in flight. From then on, the load-more's reply is
// Superseded and its failure returns false, and neither moves the page back or changes rfType.
TEST(ListPagingTest, ARefreshSupersedesALoadMoreWhoseLateReplyAndFailureChangeNothing) {
    ListPaging paging;
    auto first = paging.begin(ListPaging::kFirstLoad);
    ASSERT_EQ(paging.finish(*first, 10), Reply::Replace);

    auto more = paging.begin(ListPaging::kLoadMore);
    ASSERT_EQ(more->page, 2);
    auto refresh = paging.begin(ListPaging::kRefresh);
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->page, 1);

    // Page 2 arriving now would be appended to a list the refresh is about to replace.
    EXPECT_EQ(paging.finish(*more, 10), Reply::Superseded);
    // A failure of a superseded request does not step the page back the way a current failure
    // does.
    EXPECT_FALSE(paging.fail(*more));
    EXPECT_EQ(paging.page(), 1);
    EXPECT_EQ(paging.rfType(), ListPaging::kRefresh);
    EXPECT_EQ(paging.finish(*refresh, 10), Reply::Replace);
    // A reply handed over twice counts once.
    EXPECT_EQ(paging.finish(*refresh, 10), Reply::Superseded);
}

// A load-more is refused while a refresh or another load-more is in flight. The refused begin
// leaves page and rfType as the in-flight request set them.
TEST(ListPagingTest, ALoadMoreDoesNotStartWhileARequestIsInFlight) {
    ListPaging paging;
    auto refresh = paging.begin(ListPaging::kRefresh);
    EXPECT_FALSE(paging.begin(ListPaging::kLoadMore));
    EXPECT_EQ(paging.page(), 1);
    EXPECT_EQ(paging.rfType(), ListPaging::kRefresh);
    ASSERT_EQ(paging.finish(*refresh, 10), Reply::Replace);

    auto more = paging.begin(ListPaging::kLoadMore);
    ASSERT_TRUE(more);
    EXPECT_FALSE(paging.begin(ListPaging::kLoadMore));
    // page() already reads 2 while the load-more is in flight, because begin advances it before
    // any reply arrives.
    EXPECT_EQ(paging.page(), 2);
    EXPECT_EQ(paging.finish(*more, 1), Reply::Append);
}

// The first load is superseded by the refresh begun after it. isLoading stays true because the
// newer request is still out.
TEST(ListPagingTest, ARefreshSupersedesAnEarlierRefresh) {
    ListPaging paging;
    auto older = paging.begin(ListPaging::kFirstLoad);
    auto newer = paging.begin(ListPaging::kRefresh);
    EXPECT_EQ(paging.finish(*older, 10), Reply::Superseded);
    EXPECT_TRUE(paging.isLoading());
    EXPECT_EQ(paging.finish(*newer, 4), Reply::Replace);
}

// cancel ends loading at once and turns the in-flight reply into Superseded. A new load-more is
// then allowed to begin.
TEST(ListPagingTest, CancelDropsTheReplyInFlight) {
    ListPaging paging;
    auto first = paging.begin(ListPaging::kFirstLoad);
    paging.finish(*first, 10);
    auto more = paging.begin(ListPaging::kLoadMore);
    paging.cancel();
    EXPECT_FALSE(paging.isLoading());
    EXPECT_EQ(paging.finish(*more, 10), Reply::Superseded);
    EXPECT_TRUE(paging.begin(ListPaging::kLoadMore));
}

// ---- The list a page keeps ------------------------------------------------------------------------

// The tips said, in order.
struct TipsHeard : TipBanner {
    // Both ways of showing a tip are recorded alike, so a test sees a tip whichever path PagedList
    // takes.
    void showTip(const std::string& text) override { tips.push_back(text); }
    void showTipAfterStart(const std::string& text) override { tips.push_back(text); }
    // An empty string means no tip has been shown yet.
    std::string shownTip() const override { return tips.empty() ? "" : tips.back(); }
    std::vector<std::string> tips;
};

// A page with one paged list: its requests go nowhere and are answered by hand, it shows the ids of
// the items and has a header and a footer on its list.
struct ListPage {
    // itemsInList picks the reply shape for reply(). The ask hook records each request and returns
    // it, so PagedList can later match replies against the request it sent. The show hook clears
    // on Replace, then appends the id of each object item only, or 0 when an object has no id.
    explicit ListPage(PagedList::Rules rules)
        : itemsInList(rules.items == PagedList::Items::DataList),
          list(std::move(rules),
               {.ask =
                    [this](const ListPaging::Request& asked) {
                        sent.push_back(net::HttpRequest::create("http://127.0.0.1/list?page=" + std::to_string(asked.page)));
                        pagesAsked.push_back(asked.page);
                        return sent.back();
                    },
                .show =
                    [this](const PagedList::Arrival& arrival) {
                        if (arrival.how == ListPaging::Reply::Replace) shown.clear();
                        for (const auto& item : arrival.items)
                            if (item.is_object()) shown.push_back(item.value("id", 0));
                    },
                .scrollView = [this]() -> ui::ScrollView* { return scroll.get(); }}) {
        // A header and a footer are attached so the tests can check that PagedList stops each of
        // them turning once its request settles.
        ui::RefreshHeader::attach(*scroll, {});
        ui::RefreshFooter::attach(*scroll, {});
    }

    // A user's pull: the header for a refresh, the footer for a load-more, then the ask it makes.
    bool pull(int32_t kind) {
        if (kind == ListPaging::kLoadMore) {
            // Starts the footer or header turning before asking, as a user's pull would, so the
            // test can see PagedList end it.
            ui::RefreshFooter::of(*scroll)->beginRefreshing();
        } else {
            ui::RefreshHeader::of(*scroll)->beginRefreshing();
        }
        return list.ask(kind);
    }
    // Answers the most recent request sent, whichever list asked for it.
    bool answer(const std::string& body) { return answer(sent.back(), body); }
    // A reply holding `items` where this list keeps them.
    std::string reply(const std::string& items) const {
        // Example: items [{"id":1}] become {"data":{"list":[{"id":1}]}} for a DataList list and
        // {"data":[{"id":1}]} otherwise.
        return itemsInList ? R"({"data":{"list":)" + items + "}}" : R"({"data":)" + items + "}";
    }
    bool answer(const std::shared_ptr<net::HttpRequest>& request, const std::string& body) {
        // The return value tells whether the list took the reply as an answer to its current
        // request.
        return list.replied(request, HttpClient::replyJson(body));
    }
    bool fail(net::ErrorCode code = net::ErrorCode::ConnectionFailure) { return fail(sent.back(), code); }
    bool fail(const std::shared_ptr<net::HttpRequest>& request, net::ErrorCode code = net::ErrorCode::ConnectionFailure) {
        // The request is delivered first with status 0, an empty body and the error. A time-out
        // carries net::kTimedOutMessage, and other codes carry a plain message.
        request->deliver(0, "", {code, code == net::ErrorCode::TimedOut ? net::kTimedOutMessage : "Connection failed"});
        return list.failed(request);
    }
    bool headerTurning() const { return ui::RefreshHeader::of(*scroll)->isRefreshing(); }
    bool footerTurning() const { return ui::RefreshFooter::of(*scroll)->isRefreshing(); }

    // Declared before list: members are built in declaration order, so scroll exists before list's
    // hooks can use it.
    std::shared_ptr<ui::ScrollView> scroll = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, 320, 480});
    std::vector<std::shared_ptr<net::HttpRequest>> sent;
    std::vector<int32_t> pagesAsked;
    std::vector<int> shown;
    // Declared before list, so it is set before list is built, whatever order the initializer list
    // is written in.
    const bool itemsInList;
    // Declared last, so it is built after every member its hooks reach and destroyed before them.
    PagedList list;
};

class PagedListTest : public testsupport::VirtualTimeTest {
protected:
    // Routes every tip through TipService into banner, so each test sees the tips its lists show.
    void SetUp() override {
        VirtualTimeTest::SetUp();
        TipService::instance().install(banner);
    }
    void TearDown() override {
        // Installs an empty banner, so a later test does not write into this fixture's banner.
        TipService::instance().install({});
        VirtualTimeTest::TearDown();
    }

    // Only failedTip is set; there is no time-out tip, no null-data tip and no tip for an empty
    // first page.
    static PagedList::Rules plain() { return {.failedTip = "失败"}; }
    // Items 1 and 2 on page 1, item 3 on page 2.
    void twoPagesShown(ListPage& page) {
        // Afterwards page() is 2, so a load-more asks page 3 and a refresh asks page 1.
        page.list.ask(ListPaging::kFirstLoad);
        ASSERT_TRUE(page.answer(page.reply(R"([{"id":1},{"id":2}])")));
        page.list.ask(ListPaging::kLoadMore);
        ASSERT_TRUE(page.answer(page.reply(R"([{"id":3}])")));
        ASSERT_EQ(page.shown, (std::vector<int>{1, 2, 3}));
        // Cleared so each case sees only the tips its own reply or failure shows.
        banner->tips.clear();
    }

    std::shared_ptr<TipsHeard> banner = std::make_shared<TipsHeard>();
};

// Every case starts from items 1, 2 and 3 on two pages. An empty load-more shows the no-more tip
// and keeps page 2. An empty refresh clears the list with no tip unless tipsEmptyFirstPage is set.
// Missing or null data reads as empty unless nullDataTip makes it a failure that keeps the list.
// HTML, an empty body and a bare array fail with failedTip. A time-out uses timedOutTip only when
// it is set. Under DataList, an array directly in data holds no items.
TEST_F(PagedListTest, EachReplyAndFailureShowsTipsAndEndsAsItsListsRulesSay) {
    const PagedList::Rules timed = {.failedTip = "失败", .timedOutTip = "超时"};
    const PagedList::Rules nullFails = {.failedTip = "失败", .nullDataTip = "后台数据异常"};
    const PagedList::Rules emptyTips = {.failedTip = "失败", .tipsEmptyFirstPage = true};
    const PagedList::Rules inList = {.items = PagedList::Items::DataList, .failedTip = "失败"};
    constexpr auto kTimedOut = net::ErrorCode::TimedOut;
    constexpr auto kDropped = net::ErrorCode::ConnectionFailure;
    struct Case {
        const char* name;
        PagedList::Rules rules;
        int32_t kind;
        std::optional<std::string> body;  // none: the request fails
        net::ErrorCode failure;
        std::vector<int> shown;
        const char* tip;
        int32_t pageAfter;
    };
    const Case cases[] = {
        {"a refresh replaces", plain(), 1, R"({"data":[{"id":7}]})", {}, {7}, "", 1},
        {"a load-more appends", plain(), 2, R"({"data":[{"id":4},{"id":5}]})", {}, {1, 2, 3, 4, 5}, "", 3},
        {"only objects are items", plain(), 2, R"({"data":[1,"a",null,{"id":4}]})", {}, {1, 2, 3, 4}, "", 3},
        {"an empty load-more", plain(), 2, R"({"data":[]})", {}, {1, 2, 3}, "已经加载全部了哦", 2},
        {"a load-more of no objects", plain(), 2, R"({"data":[1,"a"]})", {}, {1, 2, 3}, "已经加载全部了哦", 2},
        {"an empty refresh", plain(), 1, R"({"data":[]})", {}, {}, "", 1},
        {"an empty refresh that says so", emptyTips, 1, R"({"data":[]})", {}, {}, "已经加载全部了哦", 1},
        {"a reply without data", plain(), 1, R"({"result":true})", {}, {}, "", 1},
        {"a null data read as empty", plain(), 1, R"({"data":null})", {}, {}, "", 1},
        {"a null data that fails a refresh", nullFails, 1, R"({"data":null})", {}, {1, 2, 3}, "后台数据异常", 1},
        {"a null data that fails a load-more", nullFails, 2, R"({"data":null})", {}, {1, 2, 3}, "后台数据异常", 2},
        {"an error page on a refresh", plain(), 1, "<html>", {}, {1, 2, 3}, "失败", 1},
        {"an error page on a load-more", plain(), 2, "<html>", {}, {1, 2, 3}, "失败", 2},
        {"an empty body", emptyTips, 1, "", {}, {1, 2, 3}, "失败", 1},
        {"a bare list is no reply", plain(), 1, R"([{"id":7}])", {}, {1, 2, 3}, "失败", 1},
        {"a dropped refresh", plain(), 1, std::nullopt, kDropped, {1, 2, 3}, "失败", 1},
        {"a dropped load-more", plain(), 2, std::nullopt, kDropped, {1, 2, 3}, "失败", 2},
        {"a time-out with its own tip", timed, 2, std::nullopt, kTimedOut, {1, 2, 3}, "超时", 2},
        {"a time-out without", plain(), 2, std::nullopt, kTimedOut, {1, 2, 3}, "失败", 2},
        {"items under data.list", inList, 1, R"({"data":{"list":[{"id":8},{"id":9}]}})", {}, {8, 9}, "", 1},
        {"data.list is not data", inList, 2, R"({"data":[{"id":4}]})", {}, {1, 2, 3}, "已经加载全部了哦", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListPage page(c.rules);
        twoPagesShown(page);
        // An ASSERT failing inside twoPagesShown returns only from the helper, so the loop stops
        // here instead.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(page.pull(c.kind));
        EXPECT_EQ(page.pagesAsked.back(), c.kind == ListPaging::kLoadMore ? 3 : 1);
        EXPECT_TRUE(c.body ? page.answer(*c.body) : page.fail(c.failure)) << "the list's own request settles it";
        EXPECT_EQ(page.shown, c.shown);
        EXPECT_EQ(banner->shownTip(), c.tip);
        // A reply or failure shows at most one tip.
        EXPECT_LE(banner->tips.size(), 1u);
        EXPECT_EQ(page.list.page(), c.pageAfter);
        EXPECT_EQ(page.list.rfType(), c.kind);
        EXPECT_FALSE(page.list.isLoading());
        // Whatever the outcome, the header or footer that the pull started has stopped turning.
        EXPECT_FALSE(page.headerTurning());
        EXPECT_FALSE(page.footerTurning());
    }
}

// The superseded load-more must not touch the list, show a tip or stop the refresh header, whether
// it answers or fails.
TEST_F(PagedListTest, ARefreshSupersedesALoadMoreWhoseLateReplyOrFailureChangesAndEndsNothing) {
    for (const bool lateFails : {false, true}) {
        SCOPED_TRACE(lateFails ? "the load-more fails" : "the load-more answers");
        ListPage page(plain());
        twoPagesShown(page);
        ASSERT_TRUE(page.pull(ListPaging::kLoadMore));
        const auto more = page.sent.back();
        ASSERT_TRUE(page.pull(ListPaging::kRefresh));
        const auto refresh = page.sent.back();

        // Page 3 arriving now would be appended to a list the refresh is about to replace.
        EXPECT_FALSE(lateFails ? page.fail(more) : page.answer(more, R"({"data":[{"id":4}]})"));
        EXPECT_EQ(page.shown, (std::vector<int>{1, 2, 3}));
        EXPECT_TRUE(banner->tips.empty());
        EXPECT_TRUE(page.headerTurning()) << "the refresh is still on its way";
        EXPECT_TRUE(page.list.isLoading());

        // The refresh's own reply replaces the list and stops the header, and the footer that the
        // load-more's pull started has stopped as well.
        EXPECT_TRUE(page.answer(refresh, R"({"data":[{"id":7}]})"));
        EXPECT_EQ(page.shown, (std::vector<int>{7}));
        EXPECT_FALSE(page.headerTurning());
        EXPECT_FALSE(page.footerTurning());
        // A reply handed over twice counts once.
        EXPECT_FALSE(page.answer(refresh, R"({"data":[{"id":8}]})"));
        EXPECT_EQ(page.shown, (std::vector<int>{7}));
    }
}

// A load-more pulled during a refresh is refused, its footer is stopped at once, and nothing is
// sent. A second ask during an accepted load-more is also refused, but it leaves that load-more's
// footer turning until its reply arrives.
TEST_F(PagedListTest, AFooterPulledDuringARefreshEndsAtOnceButALoadMoreOnItsWayKeepsItsOwn) {
    ListPage page(plain());
    twoPagesShown(page);
    ASSERT_TRUE(page.pull(ListPaging::kRefresh));
    EXPECT_FALSE(page.pull(ListPaging::kLoadMore));
    EXPECT_FALSE(page.footerTurning());
    EXPECT_TRUE(page.headerTurning());
    // The two requests from twoPagesShown plus the refresh.
    EXPECT_EQ(page.sent.size(), 3u) << "nothing more went out";
    ASSERT_TRUE(page.answer(R"({"data":[{"id":7}]})"));

    ASSERT_TRUE(page.pull(ListPaging::kLoadMore));
    EXPECT_FALSE(page.list.ask(ListPaging::kLoadMore));
    EXPECT_TRUE(page.footerTurning()) << "its reply ends it";
    ASSERT_TRUE(page.answer(R"({"data":[{"id":8}]})"));
    EXPECT_EQ(page.shown, (std::vector<int>{7, 8}));
    EXPECT_FALSE(page.footerTurning());
}

// After cancel, the late reply and failure both return false and change nothing, and the header
// has already stopped. A new load-more is accepted at once.
TEST_F(PagedListTest, CancelledRepliesChangeNothing) {
    ListPage page(plain());
    twoPagesShown(page);
    ASSERT_TRUE(page.pull(ListPaging::kRefresh));
    const auto late = page.sent.back();
    page.list.cancel();
    EXPECT_FALSE(page.list.isLoading());
    EXPECT_FALSE(page.answer(late, R"({"data":[{"id":7}]})"));
    EXPECT_FALSE(page.fail(late));
    EXPECT_EQ(page.shown, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(banner->tips.empty());
    EXPECT_FALSE(page.headerTurning()) << "nothing of the list is on its way";
    EXPECT_TRUE(page.list.ask(ListPaging::kLoadMore));
}

TEST_F(PagedListTest, ListsOfOnePageKeepTheirOwnCountersAndReplies) {
    // A page with two sorts keeps one list per sort: loading more of one does not move the other,
    // and neither takes a reply the other asked for.
    ListPage byTime(plain()), byFlower(plain());
    twoPagesShown(byTime);
    twoPagesShown(byFlower);
    ASSERT_TRUE(byTime.list.ask(ListPaging::kLoadMore));
    EXPECT_EQ(byTime.pagesAsked.back(), 3);
    EXPECT_EQ(byFlower.list.page(), 2);

    // byFlower has no request out, so the request byTime sent is refused by it both as a reply and
    // as a failure. byTime still counts as loading because its own request never reached it.
    EXPECT_FALSE(byFlower.answer(byTime.sent.back(), R"({"data":[{"id":4}]})"));
    EXPECT_FALSE(byFlower.fail(byTime.sent.back()));
    EXPECT_EQ(byFlower.shown, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(byFlower.list.page(), 2);
    EXPECT_TRUE(banner->tips.empty());
    EXPECT_TRUE(byTime.list.isLoading());

    ASSERT_TRUE(byFlower.list.ask(ListPaging::kLoadMore));
    EXPECT_EQ(byFlower.pagesAsked.back(), 3);
}

}  // namespace
