// The paging rule of every paged server list: which page a request asks for, what its reply does
// to the list, and what late replies and failures may not do.
#include "common/ListPaging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Reply = ListPaging::Reply;

// One step of a scripted session: begin a request of `kind`, then answer it with `count` items
// (or fail it when count < 0).
struct Step {
    int32_t kind;
    int count;
    int32_t askedPage;
    Reply reply;        // unused for failures
    int32_t pageAfter;
};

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
    ListPaging paging;
    int index = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        auto request = paging.begin(step.kind);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->page, step.askedPage);
        EXPECT_EQ(request->rfType, step.kind);
        EXPECT_EQ(paging.rfType(), step.kind);
        EXPECT_TRUE(paging.isLoading());
        if (step.count < 0) {
            EXPECT_TRUE(paging.fail(*request));
        } else {
            EXPECT_EQ(paging.finish(*request, size_t(step.count)), step.reply);
        }
        EXPECT_EQ(paging.page(), step.pageAfter);
        EXPECT_FALSE(paging.isLoading());
    }
}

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
    EXPECT_FALSE(paging.fail(*more));
    EXPECT_EQ(paging.page(), 1);
    EXPECT_EQ(paging.rfType(), ListPaging::kRefresh);
    EXPECT_EQ(paging.finish(*refresh, 10), Reply::Replace);
    // A reply handed over twice counts once.
    EXPECT_EQ(paging.finish(*refresh, 10), Reply::Superseded);
}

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
    EXPECT_EQ(paging.page(), 2);
    EXPECT_EQ(paging.finish(*more, 1), Reply::Append);
}

TEST(ListPagingTest, ARefreshSupersedesAnEarlierRefresh) {
    ListPaging paging;
    auto older = paging.begin(ListPaging::kFirstLoad);
    auto newer = paging.begin(ListPaging::kRefresh);
    EXPECT_EQ(paging.finish(*older, 10), Reply::Superseded);
    EXPECT_TRUE(paging.isLoading());
    EXPECT_EQ(paging.finish(*newer, 4), Reply::Replace);
}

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

TEST(ListPagingTest, ListsOfOnePageKeepTheirOwnCounters) {
    // A page with two sorts keeps one rule per sort: loading more of one does not move the other.
    ListPaging byTime, byFlower;
    auto t1 = byTime.begin(ListPaging::kFirstLoad);
    auto f1 = byFlower.begin(ListPaging::kFirstLoad);
    byTime.finish(*t1, 10);
    byFlower.finish(*f1, 10);
    auto t2 = byTime.begin(ListPaging::kLoadMore);
    byTime.finish(*t2, 10);
    auto f2 = byFlower.begin(ListPaging::kLoadMore);
    EXPECT_EQ(t2->page, 2);
    EXPECT_EQ(f2->page, 2);
}

}  // namespace
