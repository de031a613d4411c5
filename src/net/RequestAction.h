#pragma once
// One request to the maker's server, filled by the page that sends it and handed to HttpClient.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class HttpClientDelegate;

class RequestAction {
public:
    // ServiceBaseURL, the code's path and, when the request has one, "?" and the query whose
    // values the sender escaped one by one (requestQuery below). Sent exactly as given.
    std::string url;
    // 1 to 23: names the operation, tags the HTTP request and routes the reply.
    int32_t code = 0;
    // Form fields of the body; empty when the request has none.
    std::map<std::string, std::string> param;
    // The reply's receiver. Not owned by the request; the client's delegate tables hold it.
    std::weak_ptr<HttpClientDelegate> delegate;
    // Path of a file sent as a file part under the form field `uploadKey`; empty for none.
    std::string uploadFile;
    std::string uploadKey;
    // When YES the direct send blocks until the reply has been handled.
    bool isStartSynchronous = false;
};
