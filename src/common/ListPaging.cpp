#include "common/ListPaging.h"

#include <algorithm>
#include <limits>

std::optional<ListPaging::Request> ListPaging::begin(int32_t kind) {
    const bool loadMore = kind == kLoadMore;
    if (loadMore && inFlight_) return std::nullopt;
    rfType_ = kind;
    if (loadMore) {
        if (page_ < std::numeric_limits<int32_t>::max()) ++page_;
    } else {
        page_ = 1;
    }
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
    stepBack();
    return Reply::NoMore;
}

bool ListPaging::fail(const Request& request) {
    if (!isCurrent(request)) return false;
    inFlight_.reset();
    if (request.rfType == kLoadMore) stepBack();
    return true;
}

void ListPaging::cancel() { inFlight_.reset(); }
