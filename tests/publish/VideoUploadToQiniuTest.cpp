// The shared uploader end to end against the stand-in server and store: one object for every
// creation, progress to whichever page listens now, resuming after a pause, the server requests
// and notifications after a success, and nothing but the finish notification after a failure.
#include "publish/VideoUploadToQiniu.h"

#include "base/Base64.h"
#include "base/FileManager.h"
#include "base/NotificationCenter.h"
#include "base/Sandbox.h"
#include "base/Settings.h"
#include "db/DBManager.h"
#include "devserver/ServerFixture.h"
#include "kits/Push.h"
#include "net/HttpClient.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <set>

namespace {

// With this part size, the 3.5-part movie from SetUp splits into parts 1 to 4, and the last one is
// half size.
constexpr uint64_t kPart = uint64_t(1) << 20;

// Stands in for the publish page: receives progress and the replies of codes 1 to 3.
class Page : public VideoUploadToQiniuDelegate, public HttpClientDelegate {
public:
    // Progress can arrive on the client's thread while the test thread reads progressCount, so
    // both take the mutex. onProgress runs with the lock held and so must not call progressCount.
    void updateProgress(float percent, const std::string& videoKey) override {
        std::lock_guard lock(mutex);
        progress.emplace_back(videoKey, percent);
        if (onProgress) onProgress();
    }
    // Replies are keyed by code, so a later reply with the same code replaces an earlier one.
    void requestFinished(const std::shared_ptr<net::HttpRequest>&, int code, const base::Json& data) override {
        replies[code] = data;
    }
    size_t progressCount() {
        std::lock_guard lock(mutex);
        return progress.size();
    }

    std::mutex mutex;
    std::vector<std::pair<std::string, float>> progress;
    std::function<void()> onProgress;  // on the client's thread
    std::map<int, base::Json> replies;
};

// One finish notification; any userInfo entry that is missing is stored as false or an empty
// string.
struct Finish {
    base::Value object;
    bool ok = false;
    std::string videoKey, filePath;
};

class VideoUploadToQiniuTest : public testsupport::ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        ASSERT_TRUE(base::Sandbox::setUp(home.path()));
        base::Settings::shared().reload();
        // Points the app's service requests at the test server, so the confirmation and cover
        // posts show up in server.requests().
        base::Settings::shared().set("ServiceBaseURL", server.baseURL());
        kits::Push::shared().reset();
        // The lambda reads desktopAvailable on each call, so a test can switch the desktop service
        // on or off between cases.
        kits::Push::shared().setDesktopNotifier([this](const kits::LocalNotification&) { return desktopAvailable; });
        net::CloudUploadConfig config;
        config.uploadBaseURL = server.baseURL();
        config.partSize = kPart;
        // With no retries, a single store fault ends the upload at once, which the failure cases
        // rely on.
        config.retries = 0;
        config.timeOutSeconds = 5;
        uploader().setUploadConfig(config);
        uploader().setMydelegate({});
        finishes = base::NotificationCenter::defaultCenter().addObserver(
            kuploadFinishNotification, nullptr, [this](const base::Notification& n) {
                // count() is checked before at() so that a notification without these keys records
                // defaults instead of throwing.
                finished.push_back({n.object, n.userInfo.count("ok") && n.userInfo.at("ok").toBool(),
                                    n.userInfo.count("videoKey") ? n.userInfo.at("videoKey").toString() : "",
                                    n.userInfo.count("filePath") ? n.userInfo.at("filePath").toString() : ""});
            });
        progressPosts = base::NotificationCenter::defaultCenter().addObserver(
            kuploadingNotification, nullptr, [this](const base::Notification&) { ++uploadingPosts; });
        file = base::files::join(base::Sandbox::documents(), "video/2015-06-01_10_20_30.mov");
        ASSERT_TRUE(base::files::createDirectory(base::files::deletingLastPathComponent(file)));
        // 3.5 parts of bytes from a fixed seed give the same content on every run, and a stored
        // object matches the file only if every part arrived and was joined in order.
        std::string bytes(3 * kPart + kPart / 2, '\0');
        std::mt19937 engine(7);
        for (auto& b : bytes) b = char(engine());
        ASSERT_TRUE(base::files::writeAtomically(file, bytes));
        cover = base::files::join(base::Sandbox::documents(), "Cover/cover.jpg");
        ASSERT_TRUE(base::files::createDirectory(base::files::deletingLastPathComponent(cover)));
        // The length 10 is given explicitly because the literal holds non-text bytes.
        ASSERT_TRUE(base::files::writeAtomically(cover, std::string("\xff\xd8\xff\xe0 cover", 10)));
    }
    void TearDown() override {
        // Waits until no upload and no HTTP request is left running, so nothing from this test
        // reaches the next one; then it resets the shared notifier, delegate and store fault.
        waitFor([] { return uploader().uploadsInFlight() == 0 && HttpClient::instance().requestsInFlight() == 0; });
        kits::Push::shared().setDesktopNotifier(nullptr);
        uploader().setMydelegate({});
        server.setStoreFault(devserver::StoreFault::None);
        ServerTest::TearDown();
    }

    static VideoUploadToQiniu& uploader() { return VideoUploadToQiniu::instance(); }
    static DBManager& db() { return DBManager::instance().initWithDBName("myDATABASE"); }
    // Returns the first localVideos row with this videokey, or an empty row, so callers check
    // count() before at().
    static DBRow rowOfKey(const std::string& key) {
        const DBRows rows = db().doQueryAllWithTableColumnListConditionMap("localVideos", {}, {{"videokey", key}});
        return rows.empty() ? DBRow{} : rows.front();
    }

    // Registers a recording as the publish page does (code 1) and answers its key and token.
    std::pair<std::string, std::string> register_(const std::shared_ptr<Page>& page) {
        // The page must be the delegate before the post so that the code-1 reply reaches it.
        uploader().setMydelegate(page);
        uploader().postVideoEntityBackToken("1001", "视频秀", "Race", "320", "180", "30000.000000", "1");
        EXPECT_TRUE(waitFor([&] { return page->replies.count(1) > 0; }));
        const base::Json data = page->replies[1]["data"];
        // Erasing reply 1 lets a later register_ on the same page wait for a fresh reply.
        page->replies.erase(1);
        return {data.value("videokey", ""), data.value("videouploadtoken", "")};
    }
    void start(const std::string& key, const std::string& token) {
        uploader().uploadToQiniu("1001", key, token, file, cover, "视频秀");
    }
    bool waitForFinishes(size_t count) { return waitFor([&] { return finished.size() >= count; }, 20); }

    // Takes the part number from the last path segment of each PUT under /buckets/, e.g. ".../3"
    // gives 3. It is a multiset so that a part sent twice counts twice.
    std::multiset<int> partsSent() const {
        std::multiset<int> parts;
        for (const auto& r : server.requests()) {
            if (r.method == "PUT" && r.path.rfind("/buckets/", 0) == 0) {
                parts.insert(std::stoi(r.path.substr(r.path.rfind('/') + 1)));
            }
        }
        return parts;
    }
    bool storedMatchesFile(const std::string& key) const {
        return base::files::readFile(server.storedObjectPath(key)) == base::files::readFile(file);
    }
    // The resume record is named by the base64url form of the movie's path; it must survive a
    // pause or failure and be gone after a success.
    std::string recordPath() const {
        return base::files::join(base::Sandbox::documents(), "uploadRecorder/" + base::base64URLEncode(file));
    }

    testsupport::TempDir home;
    std::string file, cover;
    bool desktopAvailable = true;
    std::vector<Finish> finished;
    std::atomic<int> uploadingPosts{0};
    base::NotificationCenter::Token finishes, progressPosts;
};

TEST_F(VideoUploadToQiniuTest, EveryCreationIsOneUploaderAndALaterPageReceivesTheProgress) {
    // instance() hands back the same object on every call.
    EXPECT_EQ(&VideoUploadToQiniu::instance(), &VideoUploadToQiniu::instance());
    auto first = std::make_shared<Page>();
    const auto [key, token] = register_(first);
    // Stalling the store keeps the upload running while the first page is released and the later
    // one is installed.
    server.setStoreFault(devserver::StoreFault::Stall);
    start(key, token);
    // The first page goes away; a later one takes over while the upload runs.
    first.reset();
    auto later = std::make_shared<Page>();
    uploader().setMydelegate(later);
    // Lifting the stall lets the upload finish, and from now on progress can only reach the later
    // page.
    server.setStoreFault(devserver::StoreFault::None);

    ASSERT_TRUE(waitForFinishes(1));
    ASSERT_GT(later->progressCount(), 0u);
    // The last progress reported is 1.0 for the registered key.
    EXPECT_EQ(later->progress.back(), std::make_pair(key, 1.0f));
    EXPECT_GT(uploadingPosts.load(), 0);
    EXPECT_TRUE(finished[0].ok);
}

TEST_F(VideoUploadToQiniuTest, PausedUploadResumesWithTheRestAndStoresTheFileWhole) {
    auto page = std::make_shared<Page>();
    const auto [key, token] = register_(page);
    // Pause once the store holds two parts (from the client's thread, like a late tap).
    page->onProgress = [this] {
        // This runs on the client's thread with the page's lock held. It can fire again after the
        // first pause, so CancleUpload may be called more than once.
        if (partsSent().size() >= 2) uploader().CancleUpload();
    };
    start(key, token);
    ASSERT_TRUE(waitForFinishes(1));
    EXPECT_FALSE(finished[0].ok);
    // A paused upload leaves no object in the store, sends no confirmation and keeps its resume
    // record.
    EXPECT_FALSE(server.hasStoredObject(key));
    EXPECT_TRUE(server.requestsTo("home/video/qiniuTokenPass202.html").empty());
    EXPECT_TRUE(base::files::exists(recordPath()));

    page->onProgress = nullptr;
    // Clearing the log makes partsSent count only the parts of the resumed upload.
    server.clearLog();
    start(key, token);
    ASSERT_TRUE(waitForFinishes(2));
    EXPECT_TRUE(finished[1].ok);
    const auto parts = partsSent();
    // Part 3 is not checked, because it may or may not have been stored before the pause took
    // effect.
    EXPECT_EQ(parts.count(1) + parts.count(2), 0u) << "the stored parts are not sent again";
    EXPECT_EQ(parts.count(4), 1u);
    EXPECT_TRUE(storedMatchesFile(key));
    EXPECT_FALSE(base::files::exists(recordPath()));
}

TEST_F(VideoUploadToQiniuTest, PauseThenQuickResumeRunsOneAfterTheOther) {
    auto page = std::make_shared<Page>();
    const auto [key, token] = register_(page);
    start(key, token);
    // Resuming right after the pause, without waiting for the finish, queues the second upload
    // behind the first.
    uploader().CancleUpload();
    start(key, token);
    EXPECT_EQ(uploader().uploadsInFlight(), 2u) << "the second waits for the first";
    EXPECT_TRUE(uploader().isCancle()) << "the running one was asked to stop";

    ASSERT_TRUE(waitForFinishes(2));
    EXPECT_FALSE(finished[0].ok) << "the paused one ends as not OK";
    EXPECT_TRUE(finished[1].ok) << "its pause does not stop the next";
    EXPECT_TRUE(storedMatchesFile(key));
}

TEST_F(VideoUploadToQiniuTest, SuccessTellsTheServerSendsTheCoverAndAnnouncesTheOutcome) {
    struct Case {
        bool withPage;
        bool desktop;
        const char* shownOn;  // where the local notification went, empty: none
    };
    // The three cases: with a page there is no local notification and the page gets replies 2 and
    // 3; without a page it is shown on the desktop when a desktop service exists and in the app
    // otherwise.
    for (const Case c : {Case{true, true, ""}, Case{false, true, "desktop"}, Case{false, false, "app"}}) {
        SCOPED_TRACE(std::string("page ") + (c.withPage ? "present" : "gone") + ", desktop " + (c.desktop ? "yes" : "no"));
        finished.clear();
        // Resetting Push empties the local notifications, so each case counts only its own.
        kits::Push::shared().reset();
        desktopAvailable = c.desktop;
        auto page = std::make_shared<Page>();
        const auto [key, token] = register_(page);
        // register_ needs a page to receive the key and token; the case without a page removes it
        // afterwards.
        if (!c.withPage) uploader().setMydelegate({});
        // The recording's row as the publish page leaves it once the store holds the movie.
        ASSERT_TRUE(db().insertWithTable("localVideos", {{"name", "clip.mov"},
                                                         {"originPath", file},
                                                         {"videokey", key},
                                                         {"token", token},
                                                         {"uploadSeccuss", std::to_string(kStoredUploadState)}}));
        // Clearing the log makes the exactly-one counts below apply to this case only.
        server.clearLog();
        start(key, token);
        ASSERT_TRUE(waitForFinishes(1));
        ASSERT_TRUE(waitFor([&] {
            return server.requestsTo("home/video/qiniuTokenPass202.html").size() == 1 &&
                   server.requestsTo("home/video/uploadPicQiniu.html").size() == 1 &&
                   HttpClient::instance().requestsInFlight() == 0;
        }));

        // Success and failure both post the finish notification with the object 0.
        EXPECT_TRUE(finished[0].object == base::Value(0));
        EXPECT_TRUE(finished[0].ok);
        EXPECT_EQ(finished[0].videoKey, key);
        EXPECT_EQ(finished[0].filePath, file);

        const auto confirm = server.requestsTo("home/video/qiniuTokenPass202.html")[0];
        EXPECT_EQ(confirm.formValue("member_id"), "1001");
        EXPECT_EQ(confirm.formValue("videokey"), key);
        EXPECT_EQ(confirm.formValue("is_success"), "1");
        const auto coverPost = server.requestsTo("home/video/uploadPicQiniu.html")[0];
        // The cover post sends the videokey only as a query item, has no form fields and has
        // exactly one file part, named "files".
        EXPECT_EQ(coverPost.query, (base::QueryItems{{"videokey", key}}));
        EXPECT_TRUE(coverPost.form.empty());
        ASSERT_EQ(coverPost.files.size(), 1u);
        EXPECT_EQ(coverPost.files[0].name, "files");

        // The server's confirmation marks the row uploaded, with or without a page to take it.
        ASSERT_TRUE(waitFor([&] { return rowOfKey(key).count("uploadSeccuss") && rowOfKey(key).at("uploadSeccuss") == "1"; }));
        EXPECT_EQ(rowOfKey(key).at("token"), "") << "a confirmed upload keeps no credential";

        const base::Json notes = kits::Push::shared().state()["localNotifications"];
        if (c.withPage) {
            // Push may report no list or an empty one when nothing was sent.
            EXPECT_TRUE(notes.is_null() || notes.empty());
            ASSERT_TRUE(waitFor([&] { return page->replies.count(2) && page->replies.count(3); }));
            EXPECT_EQ(page->replies[2].value("msg", ""), "发布视频成功");
            EXPECT_EQ(page->replies[3].value("result", false), true) << "a cover may come before the confirmation";
        } else {
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(notes[0]["alertBody"], "视频秀视频上传成功");
            EXPECT_EQ(notes[0]["soundName"], "default");
            EXPECT_EQ(notes[0]["shownOn"], c.shownOn);
        }
    }
}

TEST_F(VideoUploadToQiniuTest, AFailedUploadOnlyAnnouncesItsEndAndKeepsItsRecord) {
    auto page = std::make_shared<Page>();
    const auto [key, token] = register_(page);
    // The first run pauses after the first part is logged so that a resume record exists before
    // the failure cases.
    page->onProgress = [this] {
        if (!partsSent().empty()) uploader().CancleUpload();
    };
    start(key, token);
    ASSERT_TRUE(waitForFinishes(1));
    page->onProgress = nullptr;
    ASSERT_TRUE(base::files::exists(recordPath()));

    struct Case {
        const char* name;
        std::function<std::string()> arrange;  // answers the token to upload with
    };
    // One case per failure: a token issued for a different key, a store that refuses, and a
    // connection dropped after one part.
    const Case cases[] = {
        {"token of another key", [&] { return server.issueUploadToken(key + "-other"); }},
        {"store refuses", [&] {
             server.setStoreFault(devserver::StoreFault::Refuse);
             return token;
         }},
        {"connection dropped", [&] {
             server.setStoreFault(devserver::StoreFault::DropAfterParts, 1);
             return token;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        finished.clear();
        server.clearLog();
        // arrange may set a store fault, so it must run before the upload starts.
        const std::string useToken = c.arrange();
        uploader().uploadToQiniu("1001", key, useToken, file, cover, "视频秀");
        ASSERT_TRUE(waitForFinishes(1));
        // The fault is cleared after each case so the next case starts with a working store.
        server.setStoreFault(devserver::StoreFault::None);
        EXPECT_FALSE(finished[0].ok);
        EXPECT_TRUE(finished[0].object == base::Value(0));
        // Lets queued main-loop work run, so any confirmation or cover post scheduled after the
        // finish would already be in the log when it is checked.
        base::RunLoop::main().runUntilIdle();
        EXPECT_TRUE(server.requestsTo("home/video/qiniuTokenPass202.html").empty());
        EXPECT_TRUE(server.requestsTo("home/video/uploadPicQiniu.html").empty());
        // The record stays after each failure, so a later attempt can still resume from it.
        EXPECT_TRUE(base::files::exists(recordPath()));
        EXPECT_FALSE(server.hasStoredObject(key));
    }
}

}  // namespace
