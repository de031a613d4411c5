#pragma once
// The page requests of a list that are on their way, each with the paging request it stands for,
// so that a reply or failure is told to the list's paging as the request it answers.

#include "common/ListPaging.h"
#include "net/HttpRequest.h"

#include <memory>
#include <optional>
#include <vector>

class PagedRequests {
public:
    void add(const std::shared_ptr<net::HttpRequest>& request, const ListPaging::Request& page);
    // The paging request `request` was sent for, forgotten from here on; none for a request this
    // list did not send.
    std::optional<ListPaging::Request> take(const std::shared_ptr<net::HttpRequest>& request);

private:
    struct Entry {
        std::weak_ptr<net::HttpRequest> request;
        ListPaging::Request page;
    };
    std::vector<Entry> entries_;
};
