// The resumable upload client against the stand-in cloud store over loopback: whole uploads,
// cancelling and resuming, records that no longer apply, refusals and lost connections.
#include "net/CloudUploadManager.h"

#include "base/Base64.h"
#include "base/FileManager.h"
#include "devserver/ServerFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace {

constexpr uint64_t kPart = uint64_t(1) << 20;

class CloudUploadTest : public testsupport::ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        recorder = net::UploadResumeRecorder::create(dir.file("records"));
        ASSERT_TRUE(recorder);
        writeFile(file, 3 * kPart + kPart / 2, 1);
    }

    static void writeFile(const std::string& path, uint64_t size, unsigned seed) {
        std::string bytes(size, '\0');
        std::mt19937 engine(seed);
        for (auto& b : bytes) b = char(engine());
        ASSERT_TRUE(base::files::writeAtomically(path, bytes));
    }

    net::CloudUploadManager manager() {
        net::CloudUploadConfig config;
        config.uploadBaseURL = server.baseURL();
        config.partSize = kPart;
        config.retries = 0;
        config.timeOutSeconds = 5;
        return net::CloudUploadManager(recorder, [](const std::string&, const std::string& path) {
            return base::base64URLEncode(path);
        }, config);
    }

    struct Outcome {
        bool done = false;
        bool onMain = false;
        net::CloudUploadResponse response;
    };

    // Uploads and waits for the completion; `options` may carry a cancellation query.
    Outcome upload(const std::string& key, const std::string& token, net::CloudUploadOptions options = {}) {
        Outcome outcome;
        manager().putFile(file, key, token, std::move(options), [&](const net::CloudUploadResponse& r, const std::string&) {
            outcome.done = true;
            outcome.onMain = base::RunLoop::isMainThread();
            outcome.response = r;
        });
        EXPECT_TRUE(waitFor([&] { return outcome.done; }, 20));
        return outcome;
    }

    // Part numbers the store received whole since the log was last cleared.
    std::multiset<int> partsSent() const {
        std::multiset<int> parts;
        for (const auto& r : server.requests()) {
            if (r.method != "PUT" || r.path.rfind("/buckets/", 0) != 0) continue;
            parts.insert(std::stoi(r.path.substr(r.path.rfind('/') + 1)));
        }
        return parts;
    }
    size_t partRequests() const { return partsSent().size(); }

    // A cancellation query that answers YES once the store holds `parts` parts.
    std::function<bool()> cancelAfter(size_t parts) {
        return [this, parts] { return partRequests() >= parts; };
    }

    bool storedMatchesFile(const std::string& key) const {
        return base::files::readFile(server.storedObjectPath(key)) == base::files::readFile(file);
    }
    std::string recordPath() const { return recorder->pathFor(base::base64URLEncode(file)); }

    testsupport::TempDir dir;
    std::string file = dir.file("2015-06-01_10_20_30.mov");
    std::shared_ptr<net::UploadResumeRecorder> recorder;
};

TEST_F(CloudUploadTest, UploadsEveryPartAndStoresTheFileWhole) {
    std::mutex mutex;
    std::vector<float> fractions;
    std::atomic<bool> reportedOffMain{false};
    net::CloudUploadOptions options;
    options.mimeType = "video/mp4";
    options.progressHandler = [&](const std::string& key, float fraction) {
        EXPECT_EQ(key, "vstl1.mp4");
        if (!base::RunLoop::isMainThread()) reportedOffMain = true;
        std::lock_guard lock(mutex);
        fractions.push_back(fraction);
    };
    const Outcome outcome = upload("vstl1.mp4", server.issueUploadToken("vstl1.mp4"), options);

    ASSERT_TRUE(outcome.response.ok) << outcome.response.error;
    EXPECT_TRUE(outcome.onMain);
    EXPECT_EQ(outcome.response.key, "vstl1.mp4");
    EXPECT_TRUE(storedMatchesFile("vstl1.mp4"));
    EXPECT_EQ(partsSent(), (std::multiset<int>{1, 2, 3, 4}));
    EXPECT_FALSE(base::files::exists(recordPath())) << "a finished upload keeps no record";
    EXPECT_TRUE(reportedOffMain);
    ASSERT_FALSE(fractions.empty());
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_FLOAT_EQ(fractions.back(), 1.0f);
}

TEST_F(CloudUploadTest, CancelledUploadResumesWithOnlyTheRestAndNoToken) {
    const std::string token = server.issueUploadToken("vstl2.mp4");
    net::CloudUploadOptions cancelling;
    cancelling.cancellationSignal = cancelAfter(2);
    const Outcome stopped = upload("vstl2.mp4", token, cancelling);
    EXPECT_FALSE(stopped.response.ok);
    EXPECT_TRUE(stopped.response.cancelled);
    EXPECT_FALSE(server.hasStoredObject("vstl2.mp4"));
    auto record = base::files::readFile(recordPath());
    ASSERT_TRUE(record) << "the record stays for a later resume";
    EXPECT_EQ(record->find(token), std::string::npos) << "the token is never recorded";
    EXPECT_EQ(record->find(token.substr(token.rfind(':') + 1)), std::string::npos);

    server.clearLog();
    const Outcome resumed = upload("vstl2.mp4", token);
    ASSERT_TRUE(resumed.response.ok) << resumed.response.error;
    EXPECT_EQ(partsSent(), (std::multiset<int>{3, 4}));
    EXPECT_TRUE(storedMatchesFile("vstl2.mp4"));
}

TEST_F(CloudUploadTest, ARecordThatNoLongerAppliesStartsFromTheFirstPart) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string& file)> change;  // returns the key of the second upload
    };
    const Case cases[] = {
        {"new key", [](const std::string&) { return std::string("vstl3-new.mp4"); }},
        {"file rewritten in place with the same size",
         [](const std::string& path) {
             writeFile(path, 3 * kPart + kPart / 2, 2);
             return std::string("vstl3.mp4");
         }},
        {"file grown",
         [](const std::string& path) {
             writeFile(path, 4 * kPart + 10, 3);
             return std::string("vstl3.mp4");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearLog();
        writeFile(file, 3 * kPart + kPart / 2, 1);
        net::CloudUploadOptions cancelling;
        cancelling.cancellationSignal = cancelAfter(2);
        ASSERT_TRUE(upload("vstl3.mp4", server.issueUploadToken("vstl3.mp4"), cancelling).response.cancelled);

        const std::string key = c.change(file);
        server.clearLog();
        const Outcome again = upload(key, server.issueUploadToken(key));
        ASSERT_TRUE(again.response.ok) << again.response.error;
        EXPECT_EQ(partsSent().count(1), 1u) << "started from the first part";
        EXPECT_TRUE(storedMatchesFile(key)) << "no old part mixed into the object";
    }
}

TEST_F(CloudUploadTest, RefusalsAndLostConnectionsFailAndKeepTheRecord) {
    const std::string token = server.issueUploadToken("vstl4.mp4");
    net::CloudUploadOptions cancelling;
    cancelling.cancellationSignal = cancelAfter(1);
    ASSERT_TRUE(upload("vstl4.mp4", token, cancelling).response.cancelled);
    ASSERT_TRUE(base::files::exists(recordPath()));

    // A token for another key, a store that refuses, a connection dropped after one more part.
    const Outcome otherKey = upload("vstl4.mp4", server.issueUploadToken("vstl-other.mp4"));
    EXPECT_FALSE(otherKey.response.ok);
    EXPECT_EQ(otherKey.response.statusCode, 403);

    server.setStoreFault(devserver::StoreFault::Refuse);
    const Outcome refused = upload("vstl4.mp4", token);
    EXPECT_FALSE(refused.response.ok);
    EXPECT_EQ(refused.response.statusCode, 401);

    // The progress shows what the store acknowledged: the part it held, the one it took, never
    // the one whose bytes went out before the connection dropped.
    server.setStoreFault(devserver::StoreFault::DropAfterParts, 1);
    std::vector<float> fractions;
    net::CloudUploadOptions watched;
    watched.progressHandler = [&](const std::string&, float fraction) { fractions.push_back(fraction); };
    const Outcome dropped = upload("vstl4.mp4", token, watched);
    EXPECT_EQ(fractions, (std::vector<float>{1 / 3.5f, 2 / 3.5f}));
    EXPECT_EQ(dropped.response.partCount, 4);
    EXPECT_EQ(dropped.response.partsHeld, 1);
    EXPECT_EQ(dropped.response.partsSent, 1);
    EXPECT_FALSE(dropped.response.ok);
    EXPECT_FALSE(dropped.response.cancelled);
    EXPECT_EQ(dropped.response.statusCode, 0);
    EXPECT_TRUE(base::files::exists(recordPath()));
    EXPECT_FALSE(server.hasStoredObject("vstl4.mp4"));

    server.setStoreFault(devserver::StoreFault::None);
    server.clearLog();
    const Outcome resumed = upload("vstl4.mp4", token);
    ASSERT_TRUE(resumed.response.ok) << resumed.response.error;
    EXPECT_EQ(partsSent(), (std::multiset<int>{3, 4}));
    EXPECT_EQ(resumed.response.partsHeld, 2);
    EXPECT_EQ(resumed.response.partsSent, 2);
    EXPECT_TRUE(storedMatchesFile("vstl4.mp4"));
}

TEST_F(CloudUploadTest, CancellingReachesAPartThatHangs) {
    server.setStoreFault(devserver::StoreFault::Stall);
    std::atomic<bool> cancel{false};
    std::atomic<int> asked{0};
    net::CloudUploadOptions options;
    // Asked before each request and again and again while one is on the wire.
    options.cancellationSignal = [&] {
        ++asked;
        return cancel.load();
    };
    options.progressHandler = [&](const std::string&, float) { ADD_FAILURE() << "the store took nothing"; };
    Outcome outcome;
    manager().putFile(file, "vstl5.mp4", server.issueUploadToken("vstl5.mp4"), options,
                      [&](const net::CloudUploadResponse& r, const std::string&) {
                          outcome.done = true;
                          outcome.response = r;
                      });
    // The upload was started (its one logged request) and the client has been asking since: its
    // first part is on its way, which the store does not take.
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 1; }, 10));
    const int started = asked.load();
    ASSERT_TRUE(waitFor([&] { return asked.load() >= started + 3; }, 10));
    cancel = true;
    ASSERT_TRUE(waitFor([&] { return outcome.done; }, 10));
    EXPECT_TRUE(outcome.response.cancelled);
    server.setStoreFault(devserver::StoreFault::None);
}

TEST_F(CloudUploadTest, ChecksummedPartsAreAcceptedAndAnUnreadableFileFails) {
    net::CloudUploadOptions options;
    options.checkCrc = true;
    const Outcome checked = upload("vstl6.mp4", server.issueUploadToken("vstl6.mp4"), options);
    ASSERT_TRUE(checked.response.ok) << checked.response.error;
    EXPECT_TRUE(storedMatchesFile("vstl6.mp4"));

    base::files::remove(file);
    server.clearLog();
    const Outcome missing = upload("vstl7.mp4", server.issueUploadToken("vstl7.mp4"));
    EXPECT_FALSE(missing.response.ok);
    EXPECT_TRUE(missing.onMain);
    EXPECT_TRUE(server.requests().empty()) << "nothing is sent for a file that cannot be read";
}

}  // namespace
