#pragma once
// A paged server list ("rfType", "page"), kept in one place so that every paged list steps
// through its pages and reads its replies the same way.
//
// ListPaging is the page counter and request kind:
// - a first load (0) or a pull-down refresh (1) asks for page 1 and its reply replaces the list;
// - a load-more (2) asks for the page after the last one asked for and its reply is appended;
//   when it brings nothing, or fails, the counter steps back (never below 1), so the next
//   load-more asks for the same page again instead of skipping one;
// - only the latest request counts: a first load or refresh supersedes whatever is in flight,
//   and the reply or failure of a superseded request changes nothing; a load-more is not started
//   while another request is in flight, as its page would be appended to a list about to change.
//
// PagedList is a whole list of a page built on it: it sends each page through the page, tells a
// reply or failure of its own requests from any other, shows the items, tips "已经加载全部了哦" or
// the page's failure, and ends the list's pull-down header and load-more footer. A page says how
// to ask for page N and how to show the items of a reply. A page with several lists (one per
// sort, say) keeps one PagedList per list.

#include "base/Json.h"
#include "net/HttpRequest.h"
#include "net/ServerReply.h"
#include "ui/ScrollView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

class PagedList {
public:
    static inline const std::string kNoMoreTip = "已经加载全部了哦";

    // Where a reply keeps its items: "data" itself, or "data"."list".
    enum class Items { Data, DataList };

    // What a list makes of the replies that bring no list and of the failures.
    // A body that is no reply at all (no JSON object: an error page, an empty body) is always a
    // failure: reading it as an empty list would wipe what shows, or claim there is no more,
    // while the server never answered.
    struct Rules {
        Items items = Items::Data;
        // Shown for a failed request or a body that is no reply; what shows stays.
        std::string failedTip = {};
        // Shown in place of `failedTip` for a request that timed out; empty: `failedTip`.
        std::string timedOutTip = {};
        // A reply whose "data" is there and null: with a tip, the server failed to build the list,
        // and the reply is a failure shown with that tip; without, it reads as an empty list.
        std::string nullDataTip = {};
        // A first load or refresh that brings nothing says "已经加载全部了哦" too.
        bool tipsEmptyFirstPage = false;
    };

    // A reply that changes the list, for the page to show.
    struct Arrival {
        ListPaging::Reply how;  // Replace or Append
        const ListPaging::Request& asked;
        const base::Json& items;   // the reply's list; entries that are no objects are no items
        const ServerReply& reply;  // the rest of it, for a page that shows more than the items
    };

    // The page's side. Called only from within the calls below, so they may use the page freely.
    struct Page {
        // Sends the request for `asked.page`; the request that went out.
        std::function<std::shared_ptr<net::HttpRequest>(const ListPaging::Request& asked)> ask;
        // Puts the items in place of the list or after it, and shows the list.
        std::function<void(const Arrival& arrival)> show;
        // The list's scroll view, with its pull-down header and load-more footer (none yet: null).
        std::function<ui::ScrollView*()> scrollView;
    };

    PagedList(Rules rules, Page page);

    // Asks for a first load (0), a refresh (1) or a load-more (2). False when a load-more would
    // overlap the request in flight: nothing goes out, and a footer pulled meanwhile ends.
    bool ask(int32_t kind);
    // The reply to `request`, as the server client hands it over (null when it was no JSON).
    // True when it settled this list; false for a request it did not send or one a later
    // request took the place of, which change nothing.
    bool replied(const std::shared_ptr<net::HttpRequest>& request, const base::Json& data);
    // The failure of `request`; true and false as for a reply.
    bool failed(const std::shared_ptr<net::HttpRequest>& request);
    // Forgets what is on its way: late replies and failures change nothing.
    void cancel();
    // Ends the header and the footer.
    void endRefreshing();

    const ListPaging& paging() const { return paging_; }
    int32_t page() const { return paging_.page(); }
    int32_t rfType() const { return paging_.rfType(); }
    bool isLoading() const { return paging_.isLoading(); }

private:
    // The paging request `request` was sent for, forgotten from here on.
    std::optional<ListPaging::Request> take(const std::shared_ptr<net::HttpRequest>& request);
    // A request the list did not send, or no longer waits for: its own request, when one is on
    // its way, ends the header and footer when it settles.
    bool ignore();
    bool fail(const ListPaging::Request& asked, const std::string& tip);

    struct Sent {
        std::weak_ptr<net::HttpRequest> request;
        ListPaging::Request asked;
    };

    Rules rules_;
    Page page_;
    ListPaging paging_;
    std::vector<Sent> sent_;
};
