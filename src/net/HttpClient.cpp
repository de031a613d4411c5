#include "net/HttpClient.h"

#include "base/Json.h"
#include "base/RunLoop.h"
#include "base/WeakBind.h"

#include <algorithm>

// Lives behind a shared pointer so that replies arriving after the client is gone find nobody.
struct HttpClient::State {
    // code -> delegate, held strongly; replaced by the next direct send of the code, never removed.
    std::map<int32_t, std::shared_ptr<HttpClientDelegate>> delegateDic;
    // code -> delegate, held strongly; serves one reply or failure of the code.
    std::map<int32_t, std::shared_ptr<HttpClientDelegate>> queueDelegateDic;
    std::shared_ptr<net::RequestQueue> queue;
    std::vector<std::shared_ptr<net::HttpRequest>> directRequests;

    // The direct table first; a queue entry is taken out as it is used. Taking it before the
    // delegate runs keeps a delegate that sends the same code again from losing its new entry.
    std::shared_ptr<HttpClientDelegate> takeDelegate(int32_t code) {
        std::shared_ptr<HttpClientDelegate> delegate;
        if (auto it = delegateDic.find(code); it != delegateDic.end()) delegate = it->second;
        auto queued = queueDelegateDic.find(code);
        if (queued != queueDelegateDic.end()) {
            if (!delegate) delegate = queued->second;
            queueDelegateDic.erase(queued);
        }
        return delegate;
    }

    void forget(const std::shared_ptr<net::HttpRequest>& request) { std::erase(directRequests, request); }

    void requestFinished(const std::shared_ptr<net::HttpRequest>& request) {
        base::Json data = replyJson(request->responseString());
        const int32_t code = request->tag();
        auto delegate = takeDelegate(code);
        forget(request);
        if (delegate) delegate->requestFinished(request, code, data);
    }

    void requestFailed(const std::shared_ptr<net::HttpRequest>& request) {
        auto delegate = takeDelegate(request->tag());
        forget(request);
        if (delegate) delegate->requestFailed(request);
    }
};

base::Json HttpClient::replyJson(const std::string& body) {
    auto parsed = base::json::parse(body);
    if (parsed && (parsed->is_object() || parsed->is_array())) return std::move(*parsed);
    return nullptr;
}

HttpClient& HttpClient::instance() {
    static HttpClient* client = new HttpClient();
    return *client;
}

HttpClient::HttpClient() : state_(std::make_shared<State>()) {}

HttpClient::~HttpClient() {
    // Replies of requests still on their way must not reach delegates of a client that is gone.
    auto state = std::move(state_);
    if (state->queue) state->queue->cancelAllOperations();
    for (auto& request : std::vector(state->directRequests)) request->cancel();
}

size_t HttpClient::requestsInFlight() const {
    return state_->directRequests.size();
}

size_t HttpClient::queuedRequests() const {
    return state_->queue ? state_->queue->requestsCount() : 0;
}

std::shared_ptr<net::HttpRequest> HttpClient::makeRequest(const RequestAction& action) const {
    auto request = net::HttpRequest::create(action.url);
    request->setTimeOutSeconds(timeOutSeconds_);
    request->setTag(action.code);
    for (const auto& [name, value] : action.param) request->addPostValue(name, value);
    if (!action.uploadFile.empty()) request->setFile(action.uploadFile, action.uploadKey);

    request->setCompletionHandler(base::weakBind(state_, &State::requestFinished));
    request->setFailedHandler(base::weakBind(state_, &State::requestFailed));
    return request;
}

std::shared_ptr<net::HttpRequest> HttpClient::startWithRequestAction(const RequestAction& action) {
    if (auto delegate = action.delegate.lock()) state_->delegateDic[action.code] = std::move(delegate);
    auto request = makeRequest(action);
    // Listed before it starts: a blocking send is handled (and unlisted) before start returns.
    state_->directRequests.push_back(request);
    if (action.isStartSynchronous) {
        request->startSynchronous();
    } else {
        request->startAsynchronous();
    }
    return request;
}

void HttpClient::startQueueWithRequestAction(const RequestAction& action) {
    if (auto delegate = action.delegate.lock()) state_->queueDelegateDic[action.code] = std::move(delegate);
    if (!state_->queue) {
        state_->queue = net::RequestQueue::create();
        state_->queue->setShouldCancelAllRequestsOnFailure(true);
    }
    state_->queue->addOperation(makeRequest(action));
    state_->queue->go();
}
