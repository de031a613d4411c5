#pragma once
// What a page implements to receive the replies of the requests it sends. Both messages arrive on
// the main thread; a page overrides only those it handles.

#include "base/Json.h"
#include "net/HttpRequest.h"

#include <memory>

class HttpClientDelegate {
public:
    virtual ~HttpClientDelegate() = default;

    // The request finished with any HTTP status. `data` is the reply read as JSON when it is an
    // object or an array, else null (not JSON, empty, or a bare value).
    virtual void requestFinished(const std::shared_ptr<net::HttpRequest>& request, int code, const base::Json& data) {
        (void)request, (void)code, (void)data;
    }
    // No reply: connection error, time-out, cancellation or a file that could not be read.
    // The request's tag is the request code and its error() says what went wrong.
    virtual void requestFailed(const std::shared_ptr<net::HttpRequest>& request) { (void)request; }
};
