#include "community/PagedRequests.h"

#include <algorithm>

void PagedRequests::add(const std::shared_ptr<net::HttpRequest>& request, const ListPaging::Request& page) {
    // A request that ended without a word to us (its client went) has no reply left to wait for.
    std::erase_if(entries_, [](const Entry& e) { return e.request.expired(); });
    if (request) entries_.push_back({request, page});
}

std::optional<ListPaging::Request> PagedRequests::take(const std::shared_ptr<net::HttpRequest>& request) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return request && e.request.lock() == request; });
    if (it == entries_.end()) return std::nullopt;
    auto page = it->page;
    entries_.erase(it);
    return page;
}
