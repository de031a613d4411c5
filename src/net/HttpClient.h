#pragma once
// The one client of the maker's server. Sends RequestActions at once (several side by side) or
// through one serial queue, reads each reply as JSON and hands it, on the main thread, to the
// delegate registered for the request's code. Main thread only.

#include "net/HttpClientDelegate.h"
#include "net/HttpRequest.h"
#include "net/RequestAction.h"
#include "net/RequestQueue.h"

#include <map>
#include <memory>
#include <vector>

class HttpClient {
public:
    static constexpr double kDefaultTimeOutSeconds = 10;

    static HttpClient& instance();

    // Sends at once. The request's delegate replaces any earlier direct delegate of its code.
    // The request returned is the one its reply or failure names, so that a page with several
    // requests of one code on their way can tell which one answers.
    std::shared_ptr<net::HttpRequest> startWithRequestAction(const RequestAction& action);
    // Sends through the serial queue; a failure there cancels every request still waiting.
    void startQueueWithRequestAction(const RequestAction& action);

    // What a delegate is handed for a reply body: the parsed JSON when it is an object or an
    // array, else null (not JSON, empty, or a bare value).
    static base::Json replyJson(const std::string& body);

    // Tests shorten the time-out instead of waiting ten seconds.
    void setTimeOutSeconds(double seconds) { timeOutSeconds_ = seconds; }

    // Direct requests not yet finished.
    size_t requestsInFlight() const;
    // Requests of the serial queue not yet finished, the one being sent included.
    size_t queuedRequests() const;

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

private:
    struct State;
    std::shared_ptr<net::HttpRequest> makeRequest(const RequestAction& action) const;

    std::shared_ptr<State> state_;
    double timeOutSeconds_ = kDefaultTimeOutSeconds;
};
