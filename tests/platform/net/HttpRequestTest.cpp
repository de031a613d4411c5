/*
 * Drives HttpRequest, RequestQueue and mimeTypeForPath against the dev server fixture, whose
 * faults delay, drop, trickle or inflate replies, and against one HTTPS server set up in the last
 * test. send() builds a request with a time-out and attaches watch() but does not start it.
 * runToEnd() starts the request, waits for either handler and drains the main loop, then requires
 * exactly one handler call, made on the main thread. The tests cover encoding of queries and
 * forms, multipart files, status delivery, unreadable files, transport failures, diagnostic
 * logging, schemes, cancelling, the concurrency cap, synchronous start, queue order and
 * cancel-on-failure.
 */
#include "net/HttpRequest.h"
#include "net/HttpTransport.h"
#include "net/MimeType.h"
#include "net/RequestQueue.h"

#include "base/AppIdentity.h"
#include "base/Json.h"
#include "base/URL.h"
#include "devserver/ServerFixture.h"
#include "TestSupport.h"

#include <httplib.h>

#include <thread>

#include <fstream>

namespace {

using devserver::Fault;
using net::ErrorCode;
using net::HttpRequest;

// The dev server answers this path with a JSON body and status 200, and several tests rely on
// that.
const char* const kPath = "home/search/associate.html";

// Records what a request reported, and on which thread.
struct Outcome {
    bool finished = false;
    bool failed = false;
    // Starts true and is only ANDed afterwards, so a single handler call off the main thread
    // leaves it false for good.
    bool onMainThread = true;
    // Counts both handlers together; runToEnd expects exactly 1.
    int handlerCalls = 0;
};

void watch(const std::shared_ptr<HttpRequest>& request, Outcome& outcome) {
    request->setCompletionHandler([&outcome](const std::shared_ptr<HttpRequest>&) {
        outcome.finished = true;
        outcome.onMainThread = outcome.onMainThread && base::RunLoop::isMainThread();
        ++outcome.handlerCalls;
    });
    request->setFailedHandler([&outcome](const std::shared_ptr<HttpRequest>&) {
        outcome.failed = true;
        outcome.onMainThread = outcome.onMainThread && base::RunLoop::isMainThread();
        ++outcome.handlerCalls;
    });
}

class HttpRequestTest : public testsupport::ServerTest {
protected:
    // Does not start the request, so a test can still add form values, a file or a tag.
    std::shared_ptr<HttpRequest> send(const std::string& target, Outcome& outcome, double timeOut = 5) {
        auto request = HttpRequest::create(url(target));
        request->setTimeOutSeconds(timeOut);
        watch(request, outcome);
        return request;
    }
    void runToEnd(const std::shared_ptr<HttpRequest>& request, Outcome& outcome) {
        request->startAsynchronous();
        ASSERT_TRUE(waitFor([&] { return outcome.finished || outcome.failed; }));
        // Drains the main loop before counting, so a second handler call that is already queued
        // would show in handlerCalls.
        base::RunLoop::main().runUntilIdle();
        EXPECT_EQ(outcome.handlerCalls, 1);
        EXPECT_TRUE(outcome.onMainThread);
    }
    std::string writeFile(const std::string& name, const std::string& contents) {
        const std::string path = dir.file(name);
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete when its path is returned.
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    testsupport::TempDir dir;
};

TEST_F(HttpRequestTest, QueryAndFormValuesWithReservedCharactersArriveIntact) {
    // Covers query and form separators (&, =, ?, #, +, space), non-ASCII text and an empty value.
    // It also covers a literal %41, which must come back as %41 and not as A, and unreserved
    // characters that need no escaping.
    const std::vector<std::string> values = {"a&b=c", "why?#not", "1+1 = 2", "王者 荣耀&", "", "%41 stays %41", "~-._"};
    for (const auto& value : values) {
        SCOPED_TRACE(value);
        server.clearLog();
        Outcome outcome;
        auto request = send(std::string(kPath) + "?" + base::buildQuery({{"keyWord", value}, {"page", "2"}}), outcome);
        // Adding form values makes the request a POST with a url-encoded body.
        request->addPostValue("title", value);
        request->addPostValue("名字", "值");
        runToEnd(request, outcome);
        ASSERT_TRUE(outcome.finished);
        const auto logged = server.requestsTo(kPath);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].method, "POST");
        EXPECT_EQ(logged[0].query, (base::QueryItems{{"keyWord", value}, {"page", "2"}}));
        EXPECT_EQ(logged[0].formValue("title"), value);
        EXPECT_EQ(logged[0].formValue("名字"), "值");
        EXPECT_EQ(logged[0].contentType, "application/x-www-form-urlencoded; charset=utf-8");
    }
}

TEST_F(HttpRequestTest, ReplyIsDeliveredWhateverTheStatus) {
    struct Case {
        std::string path;
        int status;
        bool json;
    };
    for (const Case& c : {Case{kPath, 200, true}, Case{"no/such/page.html", 404, false}}) {
        SCOPED_TRACE(c.path);
        Outcome outcome;
        auto request = send(c.path, outcome);
        runToEnd(request, outcome);
        ASSERT_TRUE(outcome.finished);
        // A 404 still counts as a finished request with no error; the status code is passed on for
        // the caller to judge.
        EXPECT_FALSE(request->error());
        EXPECT_EQ(request->responseStatusCode(), c.status);
        // Only the 200 reply at kPath carries a JSON body.
        EXPECT_EQ(base::json::parse(request->responseString()).has_value(), c.json);
    }
}

TEST_F(HttpRequestTest, EmptyPostSendsNoFields) {
    Outcome outcome;
    auto request = send(kPath, outcome);
    runToEnd(request, outcome);
    const auto logged = server.requestsTo(kPath);
    ASSERT_EQ(logged.size(), 1u);
    // With no values added, the request carries no fields, no files and a body of zero bytes.
    EXPECT_TRUE(logged[0].form.empty());
    EXPECT_TRUE(logged[0].files.empty());
    EXPECT_EQ(logged[0].bodySize, 0u);
}

TEST_F(HttpRequestTest, MultipartCarriesFieldsAndTheFileWithItsNameAndType) {
    struct Case {
        std::string fileName;
        std::string contentType;
    };
    const std::vector<Case> cases = {{"cover.png", "image/png"},
                                     {"photo.JPG", "image/jpeg"},
                                     {"clip.mov", "video/quicktime"},
                                     {"notes", "application/octet-stream"},
                                     {"data.unknownext", "application/octet-stream"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        server.clearLog();
        // Every case's contents begin with the PNG signature bytes, so the checked type can only
        // come from the file name. photo.JPG maps to image/jpeg despite the upper case, and a
        // missing or unknown extension gives application/octet-stream.
        const std::string contents = "\x89PNG\r\n\x1a\n" + std::string(3000, 'x') + c.fileName;
        Outcome outcome;
        auto request = send("home/member/uploadAvatar.html", outcome);
        request->addPostValue("id", "1001");
        request->addPostValue("nickname", "星海 & 老司机");
        request->setFile(writeFile(c.fileName, contents), "files");
        runToEnd(request, outcome);
        ASSERT_TRUE(outcome.finished);
        const auto logged = server.requestsTo("home/member/uploadAvatar.html");
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].contentType.rfind("multipart/form-data", 0), 0u);
        EXPECT_EQ(logged[0].formValue("id"), "1001");
        EXPECT_EQ(logged[0].formValue("nickname"), "星海 & 老司机");
        ASSERT_EQ(logged[0].files.size(), 1u);
        EXPECT_EQ(logged[0].files[0].name, "files");
        EXPECT_EQ(logged[0].files[0].fileName, c.fileName);
        EXPECT_EQ(logged[0].files[0].contentType, c.contentType);
        EXPECT_EQ(logged[0].files[0].size, contents.size());
    }
}

TEST_F(HttpRequestTest, AFileThatCannotBeReadFailsWithoutSending) {
    // A missing file and a directory: neither can be read as a file.
    const std::vector<std::string> paths = {dir.file("gone.png"), dir.path()};
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        Outcome outcome;
        auto request = send("home/member/uploadAvatar.html", outcome);
        request->addPostValue("id", "1001");
        request->setFile(path, "files");
        runToEnd(request, outcome);
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(request->error().code, ErrorCode::UnableToCreateRequest);
    }
    // Checked after both cases: neither of them produced any request.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpRequestTest, TransportFailures) {
    struct Case {
        const char* name;
        Fault fault;
        double amount;  // seconds, or MiB for an oversized reply
        ErrorCode code;
        // Form requests get half a second unless a case sets its own time-out.
        double timeOut = 0.5;
    };
    // Replies held back or spread out far longer than any wait: only the time-out ends them.
    for (const Case& c : {Case{"time-out", Fault::Delay, 120, ErrorCode::TimedOut},
                          Case{"dropped connection", Fault::DropConnection, 0, ErrorCode::ConnectionFailure},
                          // Bytes keep coming, but a form request's time is up 0.5 s after its start.
                          Case{"trickling reply", Fault::Trickle, 120, ErrorCode::TimedOut},
                          // Not a reply of the server: refused for its size rather than parsed on the
                          // main thread, however long it takes to arrive on a busy machine.
                          Case{"reply of 5 MiB", Fault::Oversized, 5, ErrorCode::ConnectionFailure, 60}}) {
        SCOPED_TRACE(c.name);
        // Each fault is set on kPath only and cleared at the end of the iteration, so faults from
        // different cases never stack.
        server.setFault(kPath, c.fault, c.amount);
        Outcome outcome;
        auto request = send(kPath, outcome, c.timeOut);
        // The tag set before starting must still read back after a failure.
        request->setTag(12);
        runToEnd(request, outcome);
        ASSERT_TRUE(outcome.failed);
        EXPECT_EQ(request->error().code, c.code);
        EXPECT_EQ(request->tag(), 12);
        // Only time-outs are checked for their exact message.
        if (c.code == ErrorCode::TimedOut) {
            EXPECT_EQ(request->error().message, "The request timed out");
        }
        server.clearFaults();
    }
}

TEST_F(HttpRequestTest, AFilePartRequestLastsAsLongAsBytesKeepMoving) {
    // The reply takes longer than the time-out in all, yet never pauses for anything near it.
    server.setFault(kPath, Fault::Trickle, 4);
    Outcome outcome;
    auto request = send(kPath, outcome, 3);
    request->setFile(writeFile("cover.png", "png"), "files");
    request->startAsynchronous();
    // The wait is far longer than the reply takes, so a wrong time-out shows up as a failure
    // rather than as a hung wait.
    ASSERT_TRUE(waitFor([&] { return outcome.finished || outcome.failed; }, 60));
    EXPECT_TRUE(outcome.finished) << request->error().message;
    EXPECT_TRUE(base::json::parse(request->responseString()));
}

TEST_F(HttpRequestTest, AReplyOfAFewMiBIsAccepted) {
    // 3 MiB is accepted while the 5 MiB case above is refused, so the size limit lies between the
    // two.
    server.setFault(kPath, Fault::Oversized, 3);
    Outcome outcome;
    auto request = send(kPath, outcome);
    runToEnd(request, outcome);
    EXPECT_TRUE(outcome.finished) << request->error().message;
    EXPECT_EQ(request->responseString().size(), size_t(3 << 20));
}

TEST_F(HttpRequestTest, DiagnosticsOnlyWhenAskedAndNeverCredentialsOrQuery) {
    server.setFault(kPath, Fault::DropConnection);
    // The address carries a credential and a query whose values are personal.
    const std::string address = "http://someone:s3cret@" + url(kPath).substr(std::string("http://").size()) +
                                "?keyWord=13800138000";
    // The environment variable that switches diagnostic logging on; its name comes from the app
    // identity.
    const std::string variable = base::appIdentity().netLogVariable;
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "asked" : "not asked");
        if (asked)
            ::setenv(variable.c_str(), "1", 1);
        else
            ::unsetenv(variable.c_str());
        Outcome outcome;
        auto request = HttpRequest::create(address);
        request->setTimeOutSeconds(5);
        request->addPostValue("password", "hunter2");
        watch(request, outcome);
        ::testing::internal::CaptureStderr();
        runToEnd(request, outcome);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(outcome.failed);
        if (!asked) {
            // Without the variable, nothing at all goes to stderr, even for a failed request.
            EXPECT_EQ(log, "");
            continue;
        }
        // With the variable set, the failed path is named. The credential, the query's name and
        // value, and the form field's name and value must all be absent.
        EXPECT_NE(log.find("/" + std::string(kPath) + " failed"), std::string::npos) << log;
        for (const char* secret : {"someone", "s3cret", "13800138000", "keyWord", "hunter2", "password"})
            EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in " << log;
    }
    ::unsetenv(variable.c_str());
}

TEST_F(HttpRequestTest, NothingListeningIsAConnectionFailure) {
    const std::string base = server.baseURL();
    // Stopping the server first leaves its address with nothing listening.
    server.stop();
    Outcome outcome;
    // Built with create() directly, so it keeps HttpRequest's default time-out.
    auto request = HttpRequest::create(base + kPath);
    watch(request, outcome);
    request->startAsynchronous();
    ASSERT_TRUE(waitFor([&] { return outcome.failed || outcome.finished; }));
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(request->error().code, ErrorCode::ConnectionFailure);
}

TEST_F(HttpRequestTest, OnlyHttpAndHttpsAreSpoken) {
    // A local file URL, an FTP URL and a string that is not a URL each fail as a request that
    // cannot be built, before anything is sent.
    for (const std::string address : {"file:///etc/passwd", "ftp://127.0.0.1/x", "not a url"}) {
        SCOPED_TRACE(address);
        Outcome outcome;
        auto request = HttpRequest::create(address);
        watch(request, outcome);
        request->startAsynchronous();
        ASSERT_TRUE(waitFor([&] { return outcome.failed || outcome.finished; }));
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(request->error().code, ErrorCode::UnableToCreateRequest);
    }
}

TEST_F(HttpRequestTest, CancelReportsOnceAndWinsOverTheReply) {
    // The 0.3 s delay keeps the reply pending while the test cancels.
    server.setFault(kPath, Fault::Delay, 0.3);
    Outcome outcome;
    auto request = send(kPath, outcome);
    request->startAsynchronous();
    // Cancels only after the server has logged the request, so the cancel meets a request already
    // in flight.
    ASSERT_TRUE(waitFor([&] { return !server.requestsTo(kPath).empty(); }));
    request->cancel();
    // A second cancel must not produce a second failure report.
    request->cancel();
    ASSERT_TRUE(waitFor([&] { return outcome.failed; }));
    EXPECT_TRUE(request->isCancelled());
    EXPECT_EQ(request->error().message, "The request was cancelled");
    // A later request on the same path still gets its reply; the cancelled one never does.
    Outcome second;
    // This request waits through the same 0.3 s delay. By the time it finishes, the cancelled
    // request's reply has also had time to arrive, yet no handler of the cancelled request runs
    // again.
    auto next = send(kPath, second);
    runToEnd(next, second);
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(outcome.handlerCalls, 1);
    EXPECT_FALSE(outcome.finished);
}

TEST_F(HttpRequestTest, AtMostFourRunAtOnce) {
    // Each request is held for 0.3 s, so seven requests started together must overlap on the
    // server.
    server.setFault(kPath, Fault::Delay, 0.3);
    std::vector<Outcome> outcomes(7);
    std::vector<std::shared_ptr<HttpRequest>> requests;
    for (auto& outcome : outcomes) {
        requests.push_back(send(kPath, outcome));
        requests.back()->startAsynchronous();
    }
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.finished; });
    }, 10));
    // The peak stays within the transport's limit, yet at least two requests ran together, so they
    // were not simply serialized.
    EXPECT_LE(server.peakConcurrentRequests(), net::HttpTransport::kMaxConcurrent);
    EXPECT_GE(server.peakConcurrentRequests(), 2);
    // All seven still reached the server: the extra requests waited instead of failing.
    EXPECT_EQ(server.requestsTo(kPath).size(), outcomes.size());
}

TEST_F(HttpRequestTest, SynchronousStartHandlesTheReplyBeforeReturning) {
    Outcome outcome;
    auto request = send(kPath, outcome);
    // No wait is needed here: the completion handler has already run when startSynchronous
    // returns.
    request->startSynchronous();
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(request->responseStatusCode(), 200);
}

// ---- serial queue -------------------------------------------------------------------------

class RequestQueueTest : public HttpRequestTest {};

TEST_F(RequestQueueTest, RunsOneAtATimeInOrder) {
    // The first is held back, so a queue that ran them side by side would log them out of order.
    server.setFault("home/member/msgRequestNew.html", Fault::Delay, 0.3);
    auto queue = net::RequestQueue::create();
    const std::vector<std::string> paths = {"home/member/msgRequestNew.html", "home/member/verifyCodeNew.html",
                                            "home/member/login.html"};
    std::vector<Outcome> outcomes(paths.size());
    // Added requests only wait in the queue; nothing is sent until go().
    for (size_t i = 0; i < paths.size(); ++i) queue->addOperation(send(paths[i], outcomes[i]));
    EXPECT_TRUE(server.requests().empty()) << "nothing is sent before go()";
    queue->go();
    // Waiting for the last request is enough, because the queue runs one request at a time.
    ASSERT_TRUE(waitFor([&] { return outcomes.back().finished; }));
    const auto logged = server.requests();
    ASSERT_EQ(logged.size(), paths.size());
    // The log order equals the order added, even though the first request is delayed.
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(logged[i].path, "/" + paths[i]);
    // A peak of 1: never two requests at once.
    EXPECT_EQ(server.peakConcurrentRequests(), 1);
    // The queue holds nothing once every request has run.
    EXPECT_EQ(queue->requestsCount(), 0u);
}

TEST_F(RequestQueueTest, AFailureCancelsEveryWaitingRequest) {
    server.setFault("home/member/login.html", Fault::DropConnection);
    auto queue = net::RequestQueue::create();
    std::vector<Outcome> outcomes(3);
    std::vector<std::shared_ptr<HttpRequest>> requests = {send("home/member/login.html", outcomes[0]),
                                                          send("home/member/msgRequestNew.html", outcomes[1]),
                                                          send("home/member/verifyCodeNew.html", outcomes[2])};
    for (auto& r : requests) queue->addOperation(r);
    queue->go();
    // Waits on the two cancelled requests; runUntilIdle then lets the first request's failure
    // handler land before the checks.
    ASSERT_TRUE(waitFor([&] { return outcomes[1].failed && outcomes[2].failed; }));
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(requests[0]->error().code, ErrorCode::ConnectionFailure);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(requests[i]->error().code, ErrorCode::Cancelled);
        EXPECT_EQ(outcomes[i].handlerCalls, 1);
    }
    // Only login.html reached the server.
    EXPECT_EQ(server.requests().size(), 1u) << "cancelled requests are never sent";

    // The queue keeps working for requests added afterwards.
    Outcome later;
    // Added after the failure, with no second go(), and it still runs to a finish.
    queue->addOperation(send("home/member/msgRequestNew.html", later));
    ASSERT_TRUE(waitFor([&] { return later.finished || later.failed; }));
    EXPECT_TRUE(later.finished);
}

TEST_F(RequestQueueTest, WithoutCancelOnFailureTheRestStillRun) {
    server.setFault("home/member/login.html", Fault::DropConnection);
    auto queue = net::RequestQueue::create();
    // With this switched off, the first request's failure does not stop the second.
    queue->setShouldCancelAllRequestsOnFailure(false);
    Outcome first, second;
    queue->addOperation(send("home/member/login.html", first));
    queue->addOperation(send("home/member/msgRequestNew.html", second));
    queue->go();
    ASSERT_TRUE(waitFor([&] { return second.finished || second.failed; }));
    EXPECT_TRUE(first.failed);
    EXPECT_TRUE(second.finished);
}

TEST(MimeTypeTest, ExtensionsMapToRegisteredTypes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a/b/cover.png", "image/png"},     {"x.JPEG", "image/jpeg"},          {"movie.mp4", "video/mp4"},
        {"voice.caf", "audio/x-caf"},        {"/dir.d/noext", "application/octet-stream"},
        {".hidden", "application/octet-stream"}, {"trailing.", "application/octet-stream"}};
    // Extensions match regardless of case (x.JPEG). A dot in a folder name, a leading dot and a
    // trailing dot all count as no extension, so they give application/octet-stream.
    for (const auto& [path, type] : cases) EXPECT_EQ(net::mimeTypeForPath(path), type) << path;
}

}  // namespace

namespace {

// A local HTTPS server whose certificate no trusted authority signed.
TEST(HttpsTest, AnUntrustedCertificateIsRefused) {
    // Runs outside the fixture, so this test resets the main run loop itself before using it.
    base::RunLoop::resetMain();
    const std::string data = std::string(VISTREL_SOURCE_DIR) + "/tests/platform/net/data/";
    // The certificate and key are read from the test data in the source tree.
    httplib::SSLServer server((data + "untrusted-cert.pem").c_str(), (data + "untrusted-key.pem").c_str());
    ASSERT_TRUE(server.is_valid());
    bool answered = false;
    server.Post(".*", [&answered](const httplib::Request&, httplib::Response& res) {
        answered = true;
        res.set_content("{\"result\":true}", "application/json");
    });
    // Binds to a free port on loopback; a port of 0 or below means the bind failed.
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread listener([&server] { server.listen_after_bind(); });

    Outcome outcome;
    auto request = HttpRequest::create("https://127.0.0.1:" + std::to_string(port) + "/home/index/launchImage.html");
    watch(request, outcome);
    request->startAsynchronous();
    // Drives the main loop directly, with a limit of 5, because no fixture helper is available
    // here.
    EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return outcome.failed || outcome.finished; }, 5));
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(request->error().code, ErrorCode::ConnectionFailure);
    // The error message must name the certificate as the reason.
    EXPECT_NE(request->error().message.find("certificate"), std::string::npos) << request->error().message;
    // The handshake fails before any request is read, so the handler never runs.
    EXPECT_FALSE(answered);

    while (!server.is_running()) std::this_thread::yield();
    // The loop above waits until listen_after_bind is running, so this stop reaches a listening
    // server and join() can return.
    server.stop();
    listener.join();
}

}  // namespace
