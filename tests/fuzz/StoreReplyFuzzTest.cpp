// The resumable upload client fed the cloud store's replies broken, each kind from the corpus in
// tests/fuzz/replies (written by scripts/make-reply-corpus from tests/fuzz/seeds/store-*.json) and
// with wrong statuses, and its resume record garbled on disk. Whatever comes back, it reports
// success only for an object stored whole, and its record never names an upload the store lacks.
#include "net/CloudUploadManager.h"

#include "ReplyCorpus.h"
#include "base/Base64.h"
#include "base/FileManager.h"
#include "base/Json.h"
#include "devserver/ServerFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using devserver::StoreReplyKind;
namespace json = base::json;

constexpr uint64_t kPart = uint64_t(1) << 20;

using fuzz::repliesFor;

std::string seed(const std::string& name) {
    return base::files::readFile(std::string(VISTREL_SOURCE_DIR) + "/tests/fuzz/seeds/" + name + ".json").value_or("");
}

class StoreReplyFuzzTest : public testsupport::ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        recorder = net::UploadResumeRecorder::create(dir.file("records"));
        ASSERT_TRUE(recorder);
        // Two parts: one to resume past, one to send.
        std::string bytes(kPart + kPart / 4, '\0');
        std::mt19937 engine(7);
        for (auto& b : bytes) b = char(engine());
        ASSERT_TRUE(base::files::writeAtomically(file, bytes));
    }

    net::CloudUploadResponse upload(const std::string& key) {
        net::CloudUploadConfig config;
        config.uploadBaseURL = server.baseURL();
        config.partSize = kPart;
        config.retries = 1;
        config.timeOutSeconds = 5;
        net::CloudUploadManager manager(recorder, [](const std::string&, const std::string&) { return "record"; }, config);
        bool done = false;
        net::CloudUploadResponse response;
        manager.putFile(file, key, server.issueUploadToken(key), {}, [&](const net::CloudUploadResponse& r, const std::string&) {
            done = true;
            response = r;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return response;
    }

    bool storedWhole(const std::string& key) const {
        return base::files::readFile(server.storedObjectPath(key)) == base::files::readFile(file);
    }

    // Leaves a record of an upload whose first part the store holds; the record's members.
    base::Json partialUpload(const std::string& key) {
        server.setStoreFault(devserver::StoreFault::DropAfterParts, 1);
        const auto stopped = upload(key);
        server.setStoreFault(devserver::StoreFault::None);
        EXPECT_FALSE(stopped.ok);
        auto text = recorder->get("record");
        auto record = text ? json::parse(*text) : std::nullopt;
        EXPECT_TRUE(record && record->is_object()) << "no record after a part was stored";
        return record ? *record : base::Json::object();
    }

    // What must hold after any upload: success only for the object stored whole; a record only of
    // an upload the store holds; and nothing left behind that stops the next upload of the file.
    void expectSound(const std::string& key, const net::CloudUploadResponse& response, const std::string& what) {
        if (response.ok) {
            EXPECT_TRUE(storedWhole(key)) << "success for an object not stored whole: " << what;
        }
        if (auto text = recorder->get("record")) {
            auto record = json::parse(*text);
            ASSERT_TRUE(record) << what;
            const std::string meta = base::files::join(
                base::files::join(base::files::join(server.storeDir(), "uploads"), json::text(*record, "uploadId")),
                "meta.json");
            EXPECT_TRUE(base::files::exists(meta)) << "the record names an upload the store lacks: " << what;
            const auto again = upload(key);
            EXPECT_TRUE(again.ok && storedWhole(key)) << "the record stops the next upload: " << what << " " << again.error;
            EXPECT_FALSE(recorder->get("record")) << what;
        }
    }

    testsupport::TempDir dir;
    std::string file = dir.file("2026-12-14_10_15_00.mov");
    std::shared_ptr<net::UploadResumeRecorder> recorder;
};

struct KindCase {
    StoreReplyKind kind;
    const char* name;
};
const KindCase kKinds[] = {{StoreReplyKind::Initiate, "store-initiate"},
                           {StoreReplyKind::Part, "store-part"},
                           {StoreReplyKind::ListParts, "store-listparts"},
                           {StoreReplyKind::Complete, "store-complete"}};

class StoreReplies : public StoreReplyFuzzTest {
protected:
    // One broken reply of `kind`, for an upload that starts afresh or (for the listing) resumes.
    void feed(StoreReplyKind kind, int status, const std::string& body, const std::string& what) {
        const std::string key = "fuzz-" + std::to_string(++cases) + ".mov";
        if (kind == StoreReplyKind::ListParts) partialUpload(key);
        server.setStoreReply(kind, status, body, 1);
        const auto response = upload(key);
        server.setStoreReply(kind, 200, "", 0);
        expectSound(key, response, what);
    }
    int cases = 0;
};

TEST_F(StoreReplies, BrokenBodiesOfEveryKindNeverPassForAStoredObject) {
    for (const auto& kind : kKinds) {
        const auto lines = repliesFor(kind.name);
        ASSERT_GT(lines.size(), 40u) << kind.name;
        for (size_t i = 0; i < lines.size(); ++i) {
            feed(kind.kind, 200, lines[i], std::string(kind.name) + " line " + std::to_string(i + 1));
        }
    }
}

TEST_F(StoreReplies, WrongStatusesOfEveryKindNeverPassForAStoredObject) {
    const int statuses[] = {100, 201, 204, 299, 301, 304, 400, 401, 404, 409, 413, 500, 502, 503, 579, 612, 999};
    for (const auto& kind : kKinds) {
        for (const int status : statuses) {
            for (const std::string& body : {seed(kind.name), std::string(), std::string("<html>error</html>")}) {
                feed(kind.kind, status, body,
                     std::string(kind.name) + " status " + std::to_string(status) + " body " + body.substr(0, 20));
            }
        }
    }
}

// The record is the client's own file, but a disk, a crash or an older version may garble it: each
// member of a real record replaced by a wrong value (the rest kept true), and the corpus's bodies.
TEST_F(StoreReplyFuzzTest, AGarbledResumeRecordNeverStopsOrSpoilsAnUpload) {
    const auto seedRecord = json::parse(seed("store-record"));
    ASSERT_TRUE(seedRecord && seedRecord->is_object());
    const auto lines = repliesFor("store-record");
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string key = "record-" + std::to_string(i + 1) + ".mov";
        const base::Json real = partialUpload(key);
        std::string text = lines[i];
        if (auto garbled = json::parse(lines[i]); garbled && garbled->is_object()) {
            // Members the line leaves as the seed has them take the real record's values.
            for (auto& [name, value] : garbled->items()) {
                if (seedRecord->contains(name) && (*seedRecord)[name] == value && real.contains(name)) value = real[name];
            }
            text = garbled->dump();
        }
        ASSERT_TRUE(recorder->set("record", text));
        const auto response = upload(key);
        const std::string what = "record line " + std::to_string(i + 1) + ": " + text.substr(0, 120);
        EXPECT_TRUE(response.ok) << what << " " << response.error;
        EXPECT_TRUE(storedWhole(key)) << what;
        EXPECT_FALSE(recorder->get("record")) << what;
    }
}

}  // namespace
