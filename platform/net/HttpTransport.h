#pragma once
// Runs HTTP requests on one background thread over libcurl's multi interface: up to four at once,
// the rest waiting in start order. Outcomes go back to the main run loop. TLS peers and host names
// are always verified; only http and https are spoken. Bodies, queries and tokens are never logged.

#include "net/HttpRequest.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace net {

class HttpTransport {
public:
    static constexpr int kMaxConcurrent = 4;

    static HttpTransport& shared();

    struct Outcome {
        int status = 0;
        std::string body;
        Error error;
    };

    // Main thread: queue `request` for sending; its outcome is delivered on the main loop.
    void start(std::shared_ptr<HttpRequest> request);
    // Main thread: stop sending `request` and drop its outcome (the request reports its own
    // cancellation). Held until the worker has seen it, so that its address cannot be taken by a
    // newer request in the meantime and that one dropped in its place.
    void abandon(std::shared_ptr<const HttpRequest> request);
    // Performs one exchange on the calling thread.
    static Outcome performBlocking(const HttpRequest& request);

    // How many transfers are on the wire now (for tests of the concurrency limit).
    int activeCount() const;

    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

private:
    struct Transfer;
    HttpTransport();
    void run();
    void wake();

    mutable std::mutex mutex_;
    std::deque<std::shared_ptr<HttpRequest>> inbox_;
    std::vector<std::shared_ptr<const HttpRequest>> abandoned_;
    bool stopping_ = false;
    int active_ = 0;
    void* multi_ = nullptr;  // CURLM*, touched only by the worker (and curl_multi_wakeup)
    std::thread worker_;
};

}  // namespace net
