// The stand-in server as a service beside the app: clients that send slowly, bodies longer than a
// path takes, its admin path, and uploads left unfinished.

#include "devserver/DevServer.h"
#include "devserver/ServerNames.h"

#include "SentBody.h"
#include "TestSupport.h"
#include "base/Base64.h"
#include "base/FileManager.h"
#include "base/Json.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace {

using base::Json;
using devserver::DevServer;

// A client that speaks bytes rather than HTTP: the slow, half-finished and unusual clients an HTTP
// client will not be.
class RawConnection {
public:
    // `from`: the loopback address it comes from (any of 127/8 on Linux), as a client elsewhere.
    explicit RawConnection(int port, const std::string& from = "127.0.0.1") : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1 ||
            ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
            return;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(fd_); }

    bool connected() const { return connected_; }
    bool send(const std::string& bytes) const {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // Reads what the server sends until it closes the connection; false when it is still open
    // after `seconds`. The bound only ends a wait for something that never comes.
    bool closedWithin(double seconds, std::string* answer = nullptr) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd fd{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&fd, 1, int(left.count())) <= 0) return false;
            char buffer[4096];
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) return true;
            if (answer) answer->append(buffer, size_t(got));
        }
    }

private:
    int fd_;
    bool connected_ = false;
};

// Waits for a condition another thread makes true; false after `seconds`.
bool eventually(const std::function<bool()>& done, double seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string statusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

httplib::Client clientOf(const DevServer& server) {
    httplib::Client c("127.0.0.1", server.port());
    c.set_read_timeout(30, 0);
    c.set_write_timeout(30, 0);
    return c;
}

const std::string kDaily = "/home/video/homeDaily.html";
constexpr int64_t kDay = 86400;

// ---- slow clients ------------------------------------------------------------------------------

TEST(DevServerClientsTest, SlowClientsDoNotKeepTheAppWaiting) {
    DevServer server;
    ASSERT_TRUE(server.start());
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 16; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(slow.back()->send("POST " + kDaily + " HTTP/1.1\r\nHo"));
    }
    ASSERT_TRUE(eventually([&] { return server.openConnections() == 16; }));
    for (int i = 0; i < 5; ++i) {
        auto res = clientOf(server).Post(kDaily + "?page=1", "", "application/x-www-form-urlencoded");
        ASSERT_TRUE(res) << "request " << i << " was not answered beside the slow clients";
        EXPECT_EQ(res->status, 200);
    }
    EXPECT_EQ(server.requestsTo(kDaily).size(), 5u);
    // stop() does not wait for the slow clients' time to run out.
}

// Slow clients cost no worker, wherever they come from: the app's request, sent whole beside them,
// is answered while they are all still within their allowance (an hour here). The bounds hold as
// connections are accepted, before any worker sees them: one address past its limit, and all the
// connections still arriving past theirs, lose their oldest arriving connection.
TEST(DevServerClientsTest, SlowClientsFromAnyNumberOfAddressesDoNotKeepTheAppWaiting) {
    struct Case {
        const char* name;
        int workers, perClient, arriving;
        int addresses, perAddress;  // slow connections from 127.0.0.2 on
        int evicted;                // the oldest slow connections closed once the app's has come
    };
    const Case cases[] = {
        {"many addresses, fewer workers than slow clients", 4, 32, 512, 6, 3, 0},
        {"one address past its limit, one worker", 1, 4, 512, 1, 5, 1},
        {"more arriving than the bound (the app's connection counts too)", 64, 32, 8, 9, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DevServer server;
        devserver::ConnectionLimits limits;
        limits.workers = c.workers;
        limits.connectionsPerClient = c.perClient;
        limits.arrivingConnections = c.arriving;
        limits.arrivalSeconds = 3600;
        server.setConnectionLimits(limits);
        ASSERT_TRUE(server.start());
        std::vector<std::unique_ptr<RawConnection>> slow;
        for (int a = 0; a < c.addresses; ++a) {
            for (int i = 0; i < c.perAddress; ++i) {
                slow.push_back(std::make_unique<RawConnection>(server.port(), "127.0.0." + std::to_string(2 + a)));
                ASSERT_TRUE(slow.back()->connected());
                ASSERT_TRUE(slow.back()->send("POST " + kDaily + " HTTP/1.1\r\nHo"));
            }
        }
        auto res = clientOf(server).Post(kDaily + "?page=1", "", "application/x-www-form-urlencoded");
        ASSERT_TRUE(res) << "the app's request was not answered beside the slow clients";
        EXPECT_EQ(res->status, 200);
        for (int i = 0; i < c.evicted; ++i) EXPECT_TRUE(slow[size_t(i)]->closedWithin(60)) << "slow connection " << i;
        const int kept = int(slow.size()) - c.evicted;
        EXPECT_TRUE(eventually([&] { return server.openConnections() == kept; }))
            << server.openConnections() << " open, " << kept << " expected";
    }
}

// A connection's allowance for its head runs from its accept, not from when a worker is free for it.
TEST(DevServerClientsTest, AHeadIsTimedFromItsAcceptWhileEveryWorkerIsBusy) {
    DevServer server;
    devserver::ConnectionLimits limits;
    limits.workers = 1;
    limits.arrivalSeconds = 0.5;
    server.setConnectionLimits(limits);
    ASSERT_TRUE(server.start());
    server.setFault(kDaily, devserver::Fault::Delay, 3600);
    RawConnection held(server.port());
    ASSERT_TRUE(held.send("POST " + kDaily + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n"));
    ASSERT_TRUE(eventually([&] { return server.requestsTo(kDaily).size() == 1; }));
    RawConnection slow(server.port(), "127.0.0.2");
    ASSERT_TRUE(slow.send("POST " + kDaily + " HTTP/1.1\r\nHo"));
    EXPECT_TRUE(slow.closedWithin(60)) << "the slow head waits for the worker instead of its allowance";
    // stop() ends the delayed answer at once.
}

// A request whose head or body takes longer than it may is cut, however steadily its bytes trickle.
TEST(DevServerClientsTest, ARequestThatDoesNotArriveInTimeIsCut) {
    struct Case {
        const char* name;
        std::string head;   // sent at once
        std::string drip;   // then a byte every tenth of a second, over and over
    };
    const std::vector<Case> cases = {
        {"request line and headers", "POST " + kDaily + " HTTP/1.1\r\n", "X"},
        {"body", "POST " + kDaily + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                 "Content-Length: 100000\r\n\r\n", "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DevServer server;
        devserver::ConnectionLimits limits;
        limits.arrivalSeconds = 0.5;
        server.setConnectionLimits(limits);
        ASSERT_TRUE(server.start());
        RawConnection client(server.port());
        ASSERT_TRUE(client.send(c.head));
        bool cut = false;
        for (int i = 0; i < 600 && !cut; ++i) cut = !client.send(c.drip) || client.closedWithin(0.1);
        EXPECT_TRUE(cut) << "the server still waits after a minute";
        EXPECT_TRUE(server.requestsTo(kDaily).empty());
    }
}

TEST(DevServerClientsTest, OneClientHoldsABoundedNumberOfConnections) {
    DevServer server;
    devserver::ConnectionLimits limits;
    limits.connectionsPerClient = 4;
    server.setConnectionLimits(limits);
    ASSERT_TRUE(server.start());

    // At its limit with requests that are still arriving, a new connection takes the place of the
    // oldest of them.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 4; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(slow.back()->send("POST " + kDaily + " HTTP/1.1\r\nHo"));
        ASSERT_TRUE(eventually([&] { return server.openConnections() == i + 1; }));
    }
    auto served = clientOf(server).Post(kDaily + "?page=1", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_TRUE(slow.front()->closedWithin(60)) << "the oldest slow connection was let go";
    slow.clear();

    // At its limit with requests all arrived and being answered, a new connection is refused.
    ASSERT_TRUE(eventually([&] { return server.openConnections() == 0; }));
    server.setFault(kDaily, devserver::Fault::Delay, 60);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(held.back()->send("POST " + kDaily + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n"));
    }
    ASSERT_TRUE(eventually([&] { return server.requestsTo(kDaily).size() == 5; }));
    RawConnection refused(server.port());
    std::string answer;
    ASSERT_TRUE(refused.closedWithin(60, &answer));
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 503 Service Unavailable");
    // stop() ends the delayed answers at once.
}

// ---- bodies ------------------------------------------------------------------------------------

// Peak resident memory of this process (server and client alike) from the last reset, in MiB.
class PeakMemory {
public:
    PeakMemory() { resettable_ = bool(std::ofstream("/proc/self/clear_refs") << "5"); }
    bool resettable() const { return resettable_; }
    static long peakMiB() {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10) / 1024;
        }
        return -1;
    }
    static long residentMiB() {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10) / 1024;
        }
        return -1;
    }

private:
    bool resettable_ = false;
};

// Half of what a 200 MB body costs when it is held whole: the sanitizer keeps freed buffers
// aside for a while, so a busy run's peak rises past what the server itself holds.
constexpr long kFlatMiB = 96;

class DevServerBodyTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }
    // What the server answers a request that announces `head` and sends no body.
    std::string answerToHead(const std::string& head) {
        RawConnection client(server.port());
        EXPECT_TRUE(client.send(head + "\r\n"));
        std::string answer;
        EXPECT_TRUE(client.closedWithin(60, &answer)) << head;
        return statusLine(answer);
    }
    // The store's upload protocol: its authorisation for `key`, then an upload started, the
    // address of its parts, and the sizes of the parts it stored.
    httplib::Headers authorisedFor(const std::string& key) const {
        return {{"Authorization", "UpToken " + server.issueUploadToken(key)}};
    }
    std::string startUpload(const httplib::Headers& authorised, const std::string& key) const {
        const std::string uploads = "/buckets/vistrel-videos/objects/" + base::base64URLEncode(key) + "/uploads";
        auto started = clientOf(server).Post(uploads, authorised, "", "text/plain");
        EXPECT_TRUE(started && started->status == 200);
        return uploads + "/" + (started ? base::json::parse(started->body).value_or(Json::object()).value("uploadId", "") : "");
    }
    std::vector<uint64_t> storedPartSizes(const httplib::Headers& authorised, const std::string& parts) const {
        auto listed = clientOf(server).Get(parts, authorised);
        EXPECT_TRUE(listed && listed->status == 200);
        std::vector<uint64_t> sizes;
        const Json list = listed ? base::json::parse(listed->body).value_or(Json::object()) : Json::object();
        for (const auto& part : list.value("parts", Json::array())) sizes.push_back(part.value("size", uint64_t(0)));
        return sizes;
    }
    DevServer server;
};

// Refused from what the request says of itself, before its body is read.
TEST_F(DevServerBodyTest, ABodyLongerThanItsPathTakesIsRefusedUnread) {
    const std::string form = "Content-Type: application/x-www-form-urlencoded\r\n";
    const std::string multipart = "Content-Type: multipart/form-data; boundary=XX\r\n";
    const std::string tooLongForm = "Content-Length: " + std::to_string(64 << 20) + "\r\n";
    const std::string tooLongMultipart =
        "Content-Length: " + std::to_string(DevServer::kMaxFormBytes + DevServer::kMaxPictureBytes + 1) + "\r\n";
    struct Case {
        std::string head;
        std::string status;
    };
    const std::vector<Case> cases = {
        {"POST " + kDaily + " HTTP/1.1\r\n" + form + tooLongForm, "HTTP/1.1 413 Payload Too Large"},
        // A client that asks first hears the refusal instead of "100 Continue".
        {"POST " + kDaily + " HTTP/1.1\r\nExpect: 100-continue\r\n" + form + tooLongForm, "HTTP/1.1 413 Payload Too Large"},
        {"POST /home/member/uploadAvatar.html HTTP/1.1\r\n" + multipart + tooLongMultipart, "HTTP/1.1 413 Payload Too Large"},
        {"POST " + kDaily + " HTTP/1.1\r\nContent-Length: 12x\r\n", "HTTP/1.1 400 Bad Request"},
        {"DELETE " + kDaily + " HTTP/1.1\r\n" + tooLongForm, "HTTP/1.1 405 Method Not Allowed"},
    };
    for (const auto& c : cases) EXPECT_EQ(answerToHead(c.head), c.status) << c.head;
    EXPECT_TRUE(server.requests().empty());
}

TEST(DevServerFormTest, AFormIsTakenUpToItsLimitAndRefusedPastIt) {
    // The server's working folder goes where temporary files go: here, where the test can see it.
    testsupport::TempDir temporary;
    ::setenv("TMPDIR", temporary.path().c_str(), 1);
    DevServer server;
    ASSERT_TRUE(server.start());
    ::unsetenv("TMPDIR");

    // The feedback service's text field, the longest a form needs to carry.
    const std::string field = "content=";
    auto post = [&](size_t length) {
        return clientOf(server).Post(kDaily + "?page=1", field + std::string(length - field.size(), 'a'),
                                     "application/x-www-form-urlencoded");
    };
    auto longest = post(DevServer::kMaxFormBytes);
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->status, 200);
    ASSERT_EQ(server.requestsTo(kDaily).size(), 1u);
    EXPECT_EQ(server.requestsTo(kDaily)[0].formValue("content").size(), DevServer::kMaxFormBytes - field.size());
    auto longer = post(DevServer::kMaxFormBytes + 1);
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->status, 413);
    EXPECT_EQ(server.requestsTo(kDaily).size(), 1u);

    // A multipart form carries a picture beside its fields, and is bounded all the same.
    httplib::MultipartFormDataItems picture = {{"id", "1001", "", ""},
                                               {"files", "\xFF\xD8\xFF" + std::string(3 << 20, 'j'), "a.jpg", "image/jpeg"}};
    auto avatar = clientOf(server).Post("/home/member/uploadAvatar.html", picture);
    ASSERT_TRUE(avatar);
    EXPECT_EQ(base::json::parse(avatar->body).value_or(nullptr)["result"], true);
    const auto logged = server.requestsTo("/home/member/uploadAvatar.html");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].formValue("id"), "1001");
    ASSERT_EQ(logged[0].files.size(), 1u);
    EXPECT_EQ(logged[0].files[0].size, (3u << 20) + 3);
    httplib::MultipartFormDataItems longFields = {{"files", "\xFF\xD8\xFF", "a.jpg", "image/jpeg"},
                                                  {"id", std::string(DevServer::kMaxFormBytes + 1, '1'), "", ""}};
    auto refused = clientOf(server).Post("/home/member/uploadAvatar.html", longFields);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);
    // A file that arrived and was not kept, taken or refused, leaves nothing behind.
    const auto work = base::files::list(temporary.path());
    auto folder = std::find_if(work.begin(), work.end(), [](const std::string& name) { return name.rfind("vistrel-devserver-", 0) == 0; });
    ASSERT_NE(folder, work.end());
    EXPECT_TRUE(base::files::list(base::files::join(temporary.path(), *folder + "/incoming")).empty());
    // What the server kept (the avatar) goes when it stops, as a process killed afterwards would not.
    server.stop();
    EXPECT_FALSE(base::files::exists(base::files::join(temporary.path(), *folder)));
}

// A body sent in chunks says nothing of its length first: it is read up to the limit, and no
// further, whatever follows.
TEST_F(DevServerBodyTest, ALongBodyInChunksIsRefusedWithMemoryFlat) {
    PeakMemory memory;
    if (!memory.resettable()) GTEST_SKIP() << "the peak of resident memory cannot be reset here";
    const long before = PeakMemory::residentMiB();
    struct Case {
        std::string path;
        std::string contentType;
        std::string head;
    };
    const std::vector<Case> cases = {
        {kDaily, "application/x-www-form-urlencoded", "content="},
        {"/home/member/uploadAvatar.html", "multipart/form-data; boundary=XX",
         "--XX\r\nContent-Disposition: form-data; name=\"files\"; filename=\"a.jpg\"\r\n\r\n"},
    };
    for (const Case& c : cases) {
        const testsupport::SentBody body{c.head, size_t(200) << 20};
        auto res = clientOf(server).Post(
            c.path, {}, [&](size_t offset, httplib::DataSink& sink) { return body.provide(offset, sink); }, c.contentType);
        EXPECT_TRUE(!res || res->status == 413) << c.path << " answered " << (res ? res->status : 0);
        EXPECT_TRUE(server.requestsTo(c.path).empty());
    }
    EXPECT_LT(PeakMemory::peakMiB() - before, kFlatMiB);
}

TEST_F(DevServerBodyTest, AStorePartOfAnySizeStreamsToDiskWithMemoryFlat) {
    const httplib::Headers authorised = authorisedFor("vstl-large.mp4");
    const std::string parts = startUpload(authorised, "vstl-large.mp4");

    PeakMemory memory;
    if (!memory.resettable()) GTEST_SKIP() << "the peak of resident memory cannot be reset here";
    const long before = PeakMemory::residentMiB();
    const testsupport::SentBody body{"", size_t(200) << 20};
    auto stored = clientOf(server).Put(
        parts + "/1", authorised, body.total,
        [&](size_t offset, size_t, httplib::DataSink& sink) { return body.provide(offset, sink); },
        "application/octet-stream");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, 200);
    EXPECT_LT(PeakMemory::peakMiB() - before, kFlatMiB);

    EXPECT_EQ(storedPartSizes(authorised, parts), std::vector<uint64_t>{body.total});
}

// A multipart body of `count` copies of `part`, then the closing delimiter, sent in chunks.
struct RepeatedParts {
    std::string part;
    size_t count = 0;
    std::string close = "--XX--\r\n";

    bool provide(size_t offset, httplib::DataSink& sink) const {
        const size_t parts = part.size() * count;
        if (offset < parts) return sink.write(part.data() + offset % part.size(), part.size() - offset % part.size());
        if (offset < parts + close.size()) return sink.write(close.data() + (offset - parts), close.size() - (offset - parts));
        sink.done();
        return true;
    }
};

// Names, part headers and delimiters are bytes of the body like any other: a form made of them
// alone is bounded as one made of values.
TEST_F(DevServerBodyTest, EveryByteOfAMultipartBodyCounts) {
    const std::string disposition = "--XX\r\nContent-Disposition: form-data; name=\"";
    const std::string padding = "X-Pad: " + std::string(1000, 'p') + "\r\n";
    struct Case {
        const char* what;
        std::string part;
    };
    const std::vector<Case> cases = {
        {"names", disposition + std::string(1000, 'n') + "\"\r\n\r\n\r\n"},
        {"part headers", disposition + "a\"\r\n" + padding + padding + padding + "\r\n1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t longest = DevServer::kMaxFormBytes + DevServer::kMaxPictureBytes;
        const RepeatedParts body{c.part, longest / c.part.size() + 1};
        auto res = clientOf(server).Post(
            kDaily, {}, [&](size_t offset, httplib::DataSink& sink) { return body.provide(offset, sink); },
            "multipart/form-data; boundary=XX");
        EXPECT_TRUE(!res || res->status == 413) << "answered " << res->status;
        EXPECT_TRUE(server.requestsTo(kDaily).empty());
    }
}

// As a command line sends a form: text fields and files in any order, a text field last.
TEST_F(DevServerBodyTest, AFormIsAFormWhateverTheOrderOfItsParts) {
    const httplib::MultipartFormDataItems picture = {{"files", "\xFF\xD8\xFF", "a.jpg", "image/jpeg"}};
    const httplib::MultipartFormDataItems page = {{"page", "1", "", ""}};
    const httplib::MultipartFormDataItems type = {{"type", "tops", "", ""}};
    auto joined = [](std::vector<httplib::MultipartFormDataItems> lists) {
        httplib::MultipartFormDataItems all;
        for (auto& list : lists) all.insert(all.end(), list.begin(), list.end());
        return all;
    };
    const std::vector<httplib::MultipartFormDataItems> forms = {
        page, joined({page, type}), joined({picture, page}), joined({page, picture}), joined({type, picture, page})};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.back().name + " last of " + std::to_string(form.size()));
        server.clearLog();
        auto res = clientOf(server).Post(kDaily, form);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200) << res->body;
        EXPECT_TRUE(base::json::parse(res->body).has_value());
        const auto logged = server.requestsTo(kDaily);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].formValue("page"), "1");
        const bool withPicture = std::any_of(form.begin(), form.end(), [](const auto& item) { return !item.filename.empty(); });
        ASSERT_EQ(logged[0].files.size(), withPicture ? 1u : 0u);
        if (withPicture) {
            EXPECT_EQ(logged[0].files[0].size, 3u);
        }
    }
}

// The store keeps a part's bytes as they come: one sent packed is refused, not stored unpacked.
TEST_F(DevServerBodyTest, AStorePartIsKeptAsSentOrRefused) {
    const httplib::Headers authorised = authorisedFor("vstl-packed.mp4");
    const std::string parts = startUpload(authorised, "vstl-packed.mp4");
    const std::string bytes(1 << 20, '\0');

    auto packed = clientOf(server);
    packed.set_compress(true);
    auto refused = packed.Put(parts + "/1", authorised, bytes, "application/octet-stream");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 415);
    httplib::Headers plainly = authorised;
    plainly.emplace("Content-Encoding", "identity");
    auto stored = clientOf(server).Put(parts + "/1", plainly, bytes, "application/octet-stream");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, 200);

    EXPECT_EQ(storedPartSizes(authorised, parts), std::vector<uint64_t>{bytes.size()});
}

// ---- the request log ---------------------------------------------------------------------------

TEST(DevServerLogTest, TheLogKeepsTheNewestRequestsWithinItsBounds) {
    DevServer server;
    ASSERT_TRUE(server.start());
    auto post = [&](int page, size_t contentBytes) {
        auto res = clientOf(server).Post(kDaily + "?page=" + std::to_string(page),
                                         "content=" + std::string(contentBytes, 'c'), "application/x-www-form-urlencoded");
        ASSERT_TRUE(res && res->status == 200);
    };
    auto pagesLogged = [&] {
        std::vector<std::string> pages;
        for (const auto& request : server.requests()) pages.push_back(request.queryValue("page"));
        return pages;
    };

    server.setRequestLogLimits(3, DevServer::kLogBytes);
    for (int page = 1; page <= 5; ++page) post(page, 10);
    EXPECT_EQ(pagesLogged(), (std::vector<std::string>{"3", "4", "5"}));

    // Long forms take their room: no more of them than the bytes allow, but always the newest.
    server.setRequestLogLimits(DevServer::kLogEntries, 100 << 10);
    for (int page = 6; page <= 8; ++page) post(page, 40 << 10);
    EXPECT_EQ(pagesLogged(), (std::vector<std::string>{"7", "8"}));
    server.setRequestLogLimits(DevServer::kLogEntries, 1);
    EXPECT_EQ(pagesLogged(), (std::vector<std::string>{"8"}));

    // The program keeps none.
    server.setRequestLogLimits(0, 0);
    post(9, 10);
    EXPECT_TRUE(server.requests().empty());
}

// ---- the admin path ----------------------------------------------------------------------------

TEST(DevServerAdminTest, TheAdminPathAnswersOnlyWhenEnabledAndNeverToAnotherSitesPage) {
    DevServer server;
    ASSERT_TRUE(server.start());
    const std::string notJson = std::string(DevServer::kAdminPath) + "?path=" + kDaily + "&fault=notjson";
    auto daily = [&] {
        auto res = clientOf(server).Post(kDaily + "?page=1", "", "application/x-www-form-urlencoded");
        return res && base::json::parse(res->body).has_value();
    };
    auto off = clientOf(server).Post(notJson, "", "text/plain");
    ASSERT_TRUE(off);
    EXPECT_EQ(off->status, 404);
    EXPECT_TRUE(daily()) << "a server started without admin takes no fault from outside";

    server.setAdminEnabled(true);
    const std::string self = "http://127.0.0.1:" + std::to_string(server.port());
    struct Case {
        httplib::Headers headers;
        int status;
    };
    const std::vector<Case> cases = {
        {{{"Origin", "http://pages.example"}}, 403},
        {{{"Origin", "null"}}, 403},
        {{{"Sec-Fetch-Site", "cross-site"}}, 403},
        {{{"Sec-Fetch-Site", "same-site"}, {"Origin", "http://localhost:3000"}}, 403},
        {{{"Origin", self}, {"Sec-Fetch-Site", "same-origin"}}, 200},
        {{}, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers.empty() ? "no page" : c.headers.begin()->second);
        clientOf(server).Post(std::string(DevServer::kAdminPath) + "?clear=1", "", "text/plain");
        auto res = clientOf(server).Post(notJson, c.headers, "", "application/x-www-form-urlencoded");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(daily(), c.status != 200);
    }

    // As the README's command line sends it: a POST with no body and no length.
    RawConnection command(server.port());
    ASSERT_TRUE(command.send("POST " + std::string(DevServer::kAdminPath) + "?clear=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "User-Agent: curl/7.88.1\r\nAccept: */*\r\n\r\n"));
    std::string answer;
    ASSERT_TRUE(command.closedWithin(60, &answer));
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK");
    EXPECT_TRUE(daily());
}

// A page of another site whose name was made to resolve to this machine reaches the server with
// its own name as the host: it is not answered, and no reply carries that name.
TEST(DevServerAdminTest, TheServerAnswersOnlyToItsOwnNames) {
    DevServer server;
    ASSERT_TRUE(server.start());
    server.setAdminEnabled(true);
    const std::string port = std::to_string(server.port());
    const std::string notJson = std::string(DevServer::kAdminPath) + "?path=" + kDaily + "&fault=notjson";
    struct Case {
        std::string host;
        int status;
    };
    const std::vector<Case> cases = {
        {"evil.test:" + port, 421},
        {"evil.test", 421},
        {"127.0.0.1.evil.test:" + port, 421},
        {"127.0.0.1:" + std::to_string(server.port() + 1), 421},
        {"127.0.0.1:" + port, 200},
        {"localhost:" + port, 200},
        {"LOCALHOST.:" + port, 200},
        {"127.0.0.2:" + port, 200},
        {"[::1]:" + port, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const httplib::Headers named = {{"Host", c.host}};
        auto daily = clientOf(server).Post(kDaily + "?page=1", named, "", "application/x-www-form-urlencoded");
        ASSERT_TRUE(daily);
        EXPECT_EQ(daily->status, c.status);
        if (c.status == 200) {
            EXPECT_NE(daily->body.find(server.baseURL()), std::string::npos) << daily->body;
        }
        EXPECT_EQ(daily->body.find("evil"), std::string::npos);
        // Under --admin, with the page's own origin, as a rebound page sends it.
        httplib::Headers page = named;
        page.emplace("Origin", "http://" + c.host);
        auto admin = clientOf(server).Post(notJson, page, "", "text/plain");
        ASSERT_TRUE(admin);
        EXPECT_EQ(admin->status, c.status);
        clientOf(server).Post(std::string(DevServer::kAdminPath) + "?clear=1", "", "text/plain");
    }
    // The server's own name, and a page of another site.
    auto foreign = clientOf(server).Post(notJson, {{"Origin", "http://evil.test:" + port}}, "", "text/plain");
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);
}

TEST(DevServerNamesTest, AServerOnEveryAddressNamesTheOneItWasReachedBy) {
    const devserver::ServerNames names("0.0.0.0", 8750);
    EXPECT_TRUE(names.isOwnHost("127.0.0.1:8750"));
    EXPECT_TRUE(names.isOwnHost("localhost"));
    EXPECT_FALSE(names.isOwnHost("evil.test:8750"));
    EXPECT_FALSE(names.isOwnHost("127.0.0.1:8750:1"));
    EXPECT_EQ(names.baseURL("localhost:8750"), "http://localhost:8750/");
    EXPECT_EQ(names.baseURL("evil.test:8750"), "http://127.0.0.1:8750/");
    EXPECT_EQ(names.baseURL(), "http://127.0.0.1:8750/");
    EXPECT_TRUE(names.isOwnOrigin("http://localhost:8750"));
    EXPECT_FALSE(names.isOwnOrigin("http://localhost"));
    EXPECT_FALSE(names.isOwnOrigin("https://localhost:8750"));

    const devserver::ServerNames v6("::1", 8750);
    EXPECT_EQ(v6.baseURL("localhost:8750"), "http://[::1]:8750/");
    EXPECT_TRUE(v6.isOwnHost("[::1]:8750"));
}

// ---- uploads left unfinished -------------------------------------------------------------------

class DevServerSweepTest : public ::testing::Test {
protected:
    void SetUp() override { now = 1700000000; }
    std::unique_ptr<DevServer> startServer() {
        auto server = std::make_unique<DevServer>(std::string(), store.path());
        server->setClock([this] { return now.load(); });
        EXPECT_TRUE(server->start());
        return server;
    }
    static std::string uploadsPath(const std::string& key) {
        return "/buckets/vistrel-videos/objects/" + base::base64URLEncode(key) + "/uploads";
    }
    // Starts an upload of `key` with one part stored; its address.
    static std::string startUpload(DevServer& server, const std::string& key, const httplib::Headers& authorised) {
        auto started = clientOf(server).Post(uploadsPath(key), authorised, "", "text/plain");
        EXPECT_TRUE(started && started->status == 200);
        const std::string id = started ? base::json::parse(started->body)->value("uploadId", "") : "";
        auto part = clientOf(server).Put(uploadsPath(key) + "/" + id + "/1", authorised, "part", "application/octet-stream");
        EXPECT_TRUE(part && part->status == 200);
        return uploadsPath(key) + "/" + id;
    }
    std::string uploadFolder(const std::string& address) const {
        return base::files::join(store.file("uploads"), base::files::lastPathComponent(address));
    }

    testsupport::TempDir store;
    std::atomic<int64_t> now{0};
};

TEST_F(DevServerSweepTest, AnUploadNotCompletedWithinADayIsForgottenAndItsPartsRemoved) {
    auto server = startServer();
    const httplib::Headers authorised = {{"Authorization", "UpToken " + server->issueUploadToken("vstl-a.mp4")}};
    const std::string upload = startUpload(*server, "vstl-a.mp4", authorised);
    ASSERT_TRUE(base::files::exists(uploadFolder(upload)));

    now += kDay - 1;
    EXPECT_EQ(clientOf(*server).Get(upload, authorised)->status, 200) << "still within its day";
    now += 1;
    EXPECT_EQ(clientOf(*server).Get(upload, authorised)->status, 612);
    EXPECT_EQ(clientOf(*server).Put(upload + "/2", authorised, "late", "application/octet-stream")->status, 612);
    const Json all = {{"parts", {{{"partNumber", 1}, {"etag", "x"}}}}};
    EXPECT_EQ(clientOf(*server).Post(upload, authorised, all.dump(), "application/json")->status, 612);

    // Starting another upload now and then removes what was abandoned.
    const httplib::Headers other = {{"Authorization", "UpToken " + server->issueUploadToken("vstl-b.mp4")}};
    const std::string fresh = startUpload(*server, "vstl-b.mp4", other);
    EXPECT_FALSE(base::files::exists(uploadFolder(upload)));
    EXPECT_TRUE(base::files::exists(uploadFolder(fresh)));

    // So does a start of the server.
    server->stop();
    server.reset();
    now += kDay;
    server = startServer();
    EXPECT_FALSE(base::files::exists(uploadFolder(fresh)));
}

}  // namespace
