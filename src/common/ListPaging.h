#pragma once
// The page counter and request kind of a paged server list ("rfType", "page"), kept in one place
// so that every paged list steps through its pages the same way:
// - a first load (0) or a pull-down refresh (1) asks for page 1 and its reply replaces the list;
// - a load-more (2) asks for the page after the last one asked for and its reply is appended;
//   when it brings nothing, or fails, the counter steps back (never below 1), so the next
//   load-more asks for the same page again instead of skipping one;
// - only the latest request counts: a first load or refresh supersedes whatever is in flight,
//   and the reply or failure of a superseded request changes nothing; a load-more is not started
//   while another request is in flight, as its page would be appended to a list about to change.
// A page with several lists (one per sort, say) keeps one ListPaging per list.

#include <cstdint>
#include <optional>

class ListPaging {
public:
    enum Kind : int32_t { kFirstLoad = 0, kRefresh = 1, kLoadMore = 2 };

    // What one list request asks for; handed back with its reply or failure.
    struct Request {
        int32_t rfType = kFirstLoad;
        int32_t page = 1;
        uint64_t serial = 0;
    };

    enum class Reply {
        Superseded,  // a later request took its place: leave the list alone
        Replace,     // a first load or refresh: the reply's items replace the list
        Append,      // a load-more with items: append them
        NoMore,      // a load-more that brought nothing: the counter stepped back ("已经加载全部了哦")
    };

    // Starts a request of `kind` (anything but 2 counts as a refresh). Nothing when a load-more
    // would overlap a request in flight.
    std::optional<Request> begin(int32_t kind);
    // The reply to `request`, holding `count` items.
    Reply finish(const Request& request, size_t count);
    // The failure of `request`; false when it was superseded and so changes nothing.
    bool fail(const Request& request);
    // Drops the request in flight: its reply or failure will change nothing (a list emptied on
    // sign-out must not be filled by the old user's late reply).
    void cancel();

    int32_t page() const { return page_; }
    int32_t rfType() const { return rfType_; }
    bool isLoading() const { return inFlight_.has_value(); }

private:
    bool isCurrent(const Request& request) const;
    void stepBack();

    int32_t page_ = 1;
    int32_t rfType_ = kFirstLoad;
    uint64_t nextSerial_ = 1;
    std::optional<uint64_t> inFlight_;
};
