/*
 * Checks HttpRequest::download against the dev server fixture and a LocalServer serving bodies
 * built here. A body lands whole either in memory or in the destination file, and progress rises
 * to the full length. A reply outside 2xx, a cancel, an unwritable destination and an added form
 * each end in failure, and no partial file is left beside the destination. watch() wires the three
 * handlers into an Outcome; run() starts the request, waits for either handler, then drains the
 * main run loop so queued handler calls land before the checks.
 */
#include "net/HttpRequest.h"

#include "base/FileManager.h"
#include "devserver/ServerFixture.h"
#include "LocalServer.h"
#include "TestSupport.h"

namespace {

using net::ErrorCode;
using net::HttpRequest;

// progress holds (received, expected) pairs in the order the request reported them.
struct Outcome {
    bool finished = false;
    bool failed = false;
    std::vector<std::pair<int64_t, int64_t>> progress;
};

// The handlers hold the outcome by reference, so it must outlive the request's last callback.
void watch(const std::shared_ptr<HttpRequest>& request, Outcome& outcome) {
    request->setCompletionHandler([&outcome](const auto&) { outcome.finished = true; });
    request->setFailedHandler([&outcome](const auto&) { outcome.failed = true; });
    request->setDownloadProgressHandler(
        [&outcome](int64_t received, int64_t expected) { outcome.progress.emplace_back(received, expected); });
}

// Byte i is i*7 mod 251; for example, byte 36 is 252 mod 251 = 1. The pattern repeats every 251
// bytes, which is not a power of two, so a block written at the wrong offset changes the content.
std::string patterned(size_t size) {
    std::string body(size, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = char(i * 7 % 251);
    return body;
}

class DownloadTest : public testsupport::ServerTest {
protected:
    void run(const std::shared_ptr<HttpRequest>& request, Outcome& outcome) {
        watch(request, outcome);
        request->startAsynchronous();
        ASSERT_TRUE(waitFor([&] { return outcome.finished || outcome.failed; }));
        // Drains handler calls still queued on the main loop, so none of them lands after the
        // checks.
        base::RunLoop::main().runUntilIdle();
    }
    std::string staticFile(const std::string& name) const {
        return *base::files::readFile(base::files::join(server.defaultDataDir(), "static/" + name));
    }
    testsupport::TempDir dir;
};

TEST_F(DownloadTest, ToMemoryAndToAFileBothCarryTheWholeBody) {
    const std::string expected = staticFile("banner/banner01.png");
    for (const bool toFile : {false, true}) {
        SCOPED_TRACE(toFile ? "to a file" : "to memory");
        // An empty destination means the download goes into memory.
        const std::string destination = toFile ? dir.file("banner.png") : std::string();
        Outcome outcome;
        auto request = HttpRequest::download(url("static/banner/banner01.png"), destination);
        run(request, outcome);
        ASSERT_TRUE(outcome.finished) << request->error().message;
        EXPECT_EQ(request->responseStatusCode(), 200);
        EXPECT_EQ(toFile ? *base::files::readFile(destination) : request->responseString(), expected);
        if (toFile) {
            // A download into a file keeps nothing in the response string.
            EXPECT_TRUE(request->responseString().empty());
        }
        ASSERT_FALSE(outcome.progress.empty());
        // The last report is (size, size): every byte of a length known from the start.
        EXPECT_EQ(outcome.progress.back(), (std::pair<int64_t, int64_t>(int64_t(expected.size()), int64_t(expected.size()))));
        const auto logged = server.requestsTo("static/banner/banner01.png");
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(logged.back().method, "GET");
    }
    // Nothing but the finished file is left beside it.
    EXPECT_EQ(base::files::list(dir.path()), std::vector<std::string>{"banner.png"});
}

TEST_F(DownloadTest, ProgressGrowsUpToTheWholeLength) {
    // 3 MiB arrives in several progress reports, and each one must move forward from the last.
    constexpr size_t kLargeSize = 3u << 20;
    testsupport::LocalServer bodies;
    bodies.serve("/large", patterned(kLargeSize));
    Outcome outcome;
    auto request = HttpRequest::download(bodies.url("/large"), dir.file("large.bin"));
    run(request, outcome);
    ASSERT_TRUE(outcome.finished) << request->error().message;
    EXPECT_EQ(*base::files::readFile(dir.file("large.bin")), patterned(kLargeSize));
    ASSERT_FALSE(outcome.progress.empty());
    for (size_t i = 1; i < outcome.progress.size(); ++i) {
        EXPECT_GT(outcome.progress[i].first, outcome.progress[i - 1].first);
    }
    EXPECT_EQ(outcome.progress.back().first, int64_t(kLargeSize));
    EXPECT_EQ(outcome.progress.back().second, int64_t(kLargeSize));
}

// A 404 (or any other status outside 2xx) is a failed download: its body is never taken for the
// content, and a file already at the destination stays as it was.
TEST_F(DownloadTest, AReplyOutside2xxFailsAndKeepsTheOldFile) {
    testsupport::LocalServer bodies;
    // A 503 whose 100,000-byte HTML body must never be taken as the content.
    bodies.serve("/busy", std::string(100000, 'x'), "text/html", 503);
    struct Case {
        std::string url;
        int status;
    };
    for (const Case& c : {Case{url("static/covers/missing.png"), 404}, Case{bodies.url("/busy"), 503}}) {
        SCOPED_TRACE(c.url);
        for (const bool toFile : {false, true}) {
            const std::string destination = dir.file("cover.png");
            // Rewritten before each run, so the check below shows whether this request touched it;
            // in the memory case nothing may write it either.
            ASSERT_TRUE(base::files::writeAtomically(destination, "old picture"));
            Outcome outcome;
            auto request = HttpRequest::download(c.url, toFile ? destination : std::string());
            run(request, outcome);
            EXPECT_TRUE(outcome.failed);
            EXPECT_FALSE(outcome.finished);
            EXPECT_EQ(request->error().code, ErrorCode::BadStatus);
            EXPECT_EQ(request->responseStatusCode(), c.status);
            EXPECT_TRUE(request->responseString().empty());
            EXPECT_TRUE(outcome.progress.empty());
            EXPECT_EQ(*base::files::readFile(destination), "old picture");
            // Only the old file remains: no partial download was left beside it.
            EXPECT_EQ(base::files::list(dir.path()), std::vector<std::string>{"cover.png"});
        }
    }
}

TEST_F(DownloadTest, CancelMidwayFailsOnceAndLeavesNoFile) {
    testsupport::LocalServer bodies;
    // 2048 bytes of the pattern; the test waits for progress to reach 1024 before cancelling.
    bodies.serve("/stalling", patterned(2048), "application/octet-stream", 200, 1024);
    Outcome outcome;
    auto request = HttpRequest::download(bodies.url("/stalling"), dir.file("stalled.bin"));
    watch(request, outcome);
    request->startAsynchronous();
    // Half the body is in: the partial file exists beside the destination.
    ASSERT_TRUE(waitFor([&] { return !outcome.progress.empty() && outcome.progress.back().first == 1024; }));
    request->cancel();
    ASSERT_TRUE(waitFor([&] { return outcome.failed; }));
    EXPECT_FALSE(outcome.finished);
    EXPECT_EQ(request->error().code, ErrorCode::Cancelled);
    // Polled rather than checked once, since the partial file may be removed only after the
    // failure is reported.
    EXPECT_TRUE(waitFor([&] { return base::files::list(dir.path()).empty(); }));
}

TEST_F(DownloadTest, AnUnwritableDestinationFailsWithoutFetching) {
    Outcome outcome;
    // The folder does not exist, and the request fails before any GET reaches the server.
    auto request = HttpRequest::download(url("static/covers/cover02.png"), dir.file("no/such/folder/cover.png"));
    run(request, outcome);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(request->error().code, ErrorCode::FileWriteFailure);
    EXPECT_TRUE(server.requestsTo("static/covers/cover02.png").empty());
}

TEST_F(DownloadTest, ADownloadCarriesNoForm) {
    Outcome outcome;
    auto request = HttpRequest::download(url("static/covers/cover02.png"));
    // A form value makes the download a request that cannot be built, so nothing is sent.
    request->addPostValue("a", "b");
    run(request, outcome);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(request->error().code, ErrorCode::UnableToCreateRequest);
    EXPECT_TRUE(server.requestsTo("static/covers/cover02.png").empty());
}

}  // namespace
