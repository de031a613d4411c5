/*
 * Moves requests one at a time from waiting_ to running_; each running request's queue hook calls
 * requestDone, which clears running_ and starts the next. Nothing starts before go().
 */
#include "net/RequestQueue.h"

#include "base/WeakBind.h"

namespace net {

std::shared_ptr<RequestQueue> RequestQueue::create() {
    return std::make_shared<RequestQueue>();
}

void RequestQueue::addOperation(std::shared_ptr<HttpRequest> request) {
    // A null or already started request is ignored.
    if (!request || request->isStarted()) return;
    waiting_.push_back(std::move(request));
    startNext();
}

void RequestQueue::go() {
    going_ = true;
    startNext();
}

void RequestQueue::startNext() {
    if (!going_ || running_ || waiting_.empty()) return;
    running_ = std::move(waiting_.front());
    waiting_.pop_front();
    running_->setQueueHook(base::weakBind(this, &RequestQueue::requestDone));
    running_->startAsynchronous();
}

void RequestQueue::requestDone(bool failed) {
    running_ = nullptr;
    if (failed && cancelOnFailure_) cancelWaiting();
    startNext();
}

void RequestQueue::cancelWaiting() {
    // Moved out first, so a cancelled request's handler that adds a request adds it to the emptied
    // queue rather than to the list being walked.
    auto cancelled = std::move(waiting_);
    waiting_.clear();
    for (auto& request : cancelled) request->cancel();
}

void RequestQueue::cancelAllOperations() {
    cancelWaiting();
    if (running_) running_->cancel();
}

}  // namespace net
