/*
 * ListPaging gives each request a growing serial and keeps only the latest as in flight; finish
 * and fail act only on that serial. PagedList builds on it: ask starts a paging request and stores
 * the HttpRequest the page sent next to it. replied and failed find that entry by pointer before
 * consulting ListPaging, then show items or a tip and end the header and footer. cancel clears
 * both, so any late callback finds no entry and is ignored.
 */
#include "common/ListPaging.h"

#include "common/TipService.h"
#include "ui/RefreshFooter.h"
#include "ui/RefreshHeader.h"

#include <algorithm>
#include <limits>

std::optional<ListPaging::Request> ListPaging::begin(int32_t kind) {
    const bool loadMore = kind == kLoadMore;
    // Only a load-more is ever refused; a first load or refresh starts anyway and its new serial
    // supersedes the older request.
    if (loadMore && inFlight_) return std::nullopt;
    rfType_ = kind;
    if (loadMore) {
        // The page stops at int32's max instead of overflowing.
        if (page_ < std::numeric_limits<int32_t>::max()) ++page_;
    } else {
        page_ = 1;
    }
    // Serials start at 1 and only grow, so a request from before a refresh or cancel never matches
    // again.
    const uint64_t serial = nextSerial_++;
    inFlight_ = serial;
    return Request{kind, page_, serial};
}

bool ListPaging::isCurrent(const Request& request) const { return inFlight_ && *inFlight_ == request.serial; }

void ListPaging::stepBack() { page_ = std::max(1, page_ - 1); }

ListPaging::Reply ListPaging::finish(const Request& request, size_t count) {
    if (!isCurrent(request)) return Reply::Superseded;
    inFlight_.reset();
    if (request.rfType != kLoadMore) return Reply::Replace;
    if (count > 0) return Reply::Append;
    // Page 3 shown, a load-more asks for 4 and gets nothing: the counter returns to 3, so the next
    // load-more asks for 4 again.
    stepBack();
    return Reply::NoMore;
}

bool ListPaging::fail(const Request& request) {
    if (!isCurrent(request)) return false;
    inFlight_.reset();
    // A failed first load or refresh leaves the page at 1.
    if (request.rfType == kLoadMore) stepBack();
    return true;
}

void ListPaging::cancel() { inFlight_.reset(); }

// ---- PagedList -----------------------------------------------------------------------------------

namespace {

// The items a reply holds: every object entry of its list.
size_t itemCount(const base::Json& items) {
    // Non-object entries do not count, so a list of nulls gives 0 and a load-more reads as NoMore.
    return size_t(std::count_if(items.begin(), items.end(), [](const base::Json& item) { return item.is_object(); }));
}

}  // namespace

PagedList::PagedList(Rules rules, Page page) : rules_(std::move(rules)), page_(std::move(page)) {}

bool PagedList::ask(int32_t kind) {
    const auto asked = paging_.begin(kind);
    if (!asked) {
        // The pull that asked ends here; a load-more already on its way keeps its footer turning
        // until its own reply.
        if (paging_.rfType() != ListPaging::kLoadMore) {
            // begin refused before touching rfType, so this is the kind in flight; only when that
            // is not a load-more does the newly pulled footer end here.
            if (auto* list = page_.scrollView ? page_.scrollView() : nullptr) {
                if (auto footer = ui::RefreshFooter::of(*list)) footer->endRefreshing();
            }
        }
        return false;
    }
    // A request that ended without a word to us (its client went) has no reply left to wait for.
    std::erase_if(sent_, [](const Sent& s) { return s.request.expired(); });
    // Pruning expired entries before each send stops sent_ from growing with requests whose
    // objects are gone.
    if (auto request = page_.ask(*asked)) sent_.push_back({request, *asked});
    return true;
}

std::optional<ListPaging::Request> PagedList::take(const std::shared_ptr<net::HttpRequest>& request) {
    if (!request) return std::nullopt;
    // Matches by the live request's pointer; an entry whose request has gone locks to null and
    // never matches.
    auto it = std::find_if(sent_.begin(), sent_.end(), [&](const Sent& s) { return s.request.lock() == request; });
    if (it == sent_.end()) return std::nullopt;
    const auto asked = it->asked;
    sent_.erase(it);
    return asked;
}

bool PagedList::ignore() {
    // While a request of this list is still loading, the header and footer stay for its settlement
    // to end.
    if (!paging_.isLoading()) endRefreshing();
    return false;
}

bool PagedList::fail(const ListPaging::Request& asked, const std::string& tip) {
    if (!paging_.fail(asked)) return ignore();
    TipService::instance().show(tip);
    endRefreshing();
    return true;
}

bool PagedList::replied(const std::shared_ptr<net::HttpRequest>& request, const base::Json& data) {
    const auto asked = take(request);
    if (!asked) return ignore();
    // A null or non-object body is a failure: a load-more steps its page back and what shows
    // stays.
    if (!data.is_object()) return fail(*asked, rules_.failedTip);
    // Only a "data" key present and null counts; a missing one reads as an empty list.
    if (!rules_.nullDataTip.empty() && data.contains("data") && data["data"].is_null())
        return fail(*asked, rules_.nullDataTip);

    const ServerReply reply(data);
    // DataList takes the reply's list; otherwise the reply's data goes through base::json::array.
    const base::Json& items = rules_.items == Items::DataList ? reply.list() : base::json::array(reply.data());
    const size_t count = itemCount(items);
    const auto how = paging_.finish(*asked, count);
    switch (how) {
        // An entry stays in sent_ after a refresh supersedes it, so take finds it and the reply
        // ends here.
        case ListPaging::Reply::Superseded:
            return ignore();
        case ListPaging::Reply::Replace:
        case ListPaging::Reply::Append:
            page_.show({how, *asked, items, reply});
            if (how == ListPaging::Reply::Replace && count == 0 && rules_.tipsEmptyFirstPage) TipService::instance().show(kNoMoreTip);
            break;
        case ListPaging::Reply::NoMore:
            TipService::instance().show(kNoMoreTip);
            break;
    }
    endRefreshing();
    return true;
}

bool PagedList::failed(const std::shared_ptr<net::HttpRequest>& request) {
    const auto asked = take(request);
    if (!asked) return ignore();
    // Only the error message tells a timeout from any other failure.
    const bool timedOut = request->error().message == net::kTimedOutMessage;
    return fail(*asked, timedOut && !rules_.timedOutTip.empty() ? rules_.timedOutTip : rules_.failedTip);
}

void PagedList::cancel() {
    paging_.cancel();
    // With sent_ empty, take finds nothing for a late reply, which is then ignored.
    sent_.clear();
}

void PagedList::endRefreshing() {
    auto* list = page_.scrollView ? page_.scrollView() : nullptr;
    if (!list) return;
    if (auto header = ui::RefreshHeader::of(*list)) header->endRefreshing();
    if (auto footer = ui::RefreshFooter::of(*list)) footer->endRefreshing();
}
