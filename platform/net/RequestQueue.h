#pragma once
// A serial queue of HTTP requests: one on the wire at a time, in the order added. When one fails,
// every request still waiting is cancelled, and each reports its cancellation through its own
// failed handler. Main thread only.

#include "net/HttpRequest.h"

#include <deque>
#include <memory>

namespace net {

class RequestQueue : public std::enable_shared_from_this<RequestQueue> {
public:
    static std::shared_ptr<RequestQueue> create();

    void setShouldCancelAllRequestsOnFailure(bool cancel) { cancelOnFailure_ = cancel; }
    bool shouldCancelAllRequestsOnFailure() const { return cancelOnFailure_; }

    // Adds a request; it is sent once the queue is going and every earlier request is done.
    void addOperation(std::shared_ptr<HttpRequest> request);
    // Starts (or keeps) the queue running.
    void go();
    // Cancels the running request and every waiting one.
    void cancelAllOperations();

    // Requests added and not yet finished, the running one included.
    size_t requestsCount() const { return waiting_.size() + (running_ ? 1 : 0); }

private:
    void startNext();
    void requestDone(bool failed);
    void cancelWaiting();

    std::deque<std::shared_ptr<HttpRequest>> waiting_;
    std::shared_ptr<HttpRequest> running_;
    bool going_ = false;
    bool cancelOnFailure_ = true;
};

}  // namespace net
