// The publishing road of the publish page against the stand-in server and its cloud store: the
// key and token asked for or used again, the link shared, the upload paused, left and resumed,
// the confirmation that names the file after its title, and replies that are not this page's.
#include "SharePageFixture.h"

#include "base/NotificationCenter.h"
#include "common/DiskSpaceTool.h"
#include "net/HttpClient.h"
#include "net/RequestCodes.h"

#include <gtest/gtest.h>

namespace {

// Wraps readFile so that EXPECT_EQ compares an optional with the expected text. A file that is not
// there then fails the check.
std::optional<std::string> fileText(const std::string& path) { return base::files::readFile(path); }

// Adds helpers for the publishing road on top of the page fixture.
class SharePublishTest : public SharePageTest {
protected:
    // Publishes on the community target and waits until the page has closed itself.
    void publishToTheEnd(const std::shared_ptr<SharePageViewController>& page) {
        // Target 0 is the community target; a successful publish there ends with the page popping
        // itself.
        tapTarget(*page, 0);
        ASSERT_TRUE(waitFor([&] { return !showing(page); })) << "the page closes once the cover is answered";
    }
    // Holds the request the sharing kit keeps until the test answers it; it is empty when nothing
    // was shared.
    std::optional<kits::SharingRequest> pendingShare() { return kits::Sharing::shared().pendingRequest(); }
    // Empties localVideos and recreates Documents/video, so that each case starts with only the
    // files it writes itself.
    void clearLibrary() {
        db().deleteWithTable("localVideos");
        base::files::remove(folder());
        base::files::createDirectory(folder());
    }
};

// The confirmed upload renames the recording after its title, taking the first name that no file
// in the folder holds, whether that file has a row or not. A free base name wins even when "(1)"
// is taken. A title containing a slash, or "..", keeps the original file name.
TEST_F(SharePublishTest, AConfirmedUploadNamesTheFileAfterItsTitleWithTheFirstFreeName) {
    const struct {
        const char* title;
        std::vector<const char*> rows;   // other recordings in the library, with their files
        std::vector<const char*> files;  // files in Documents/video/ without a row
        const char* expected;            // the recording's file name afterwards
    } cases[] = {
        {"Race", {"Race.mov", "Race(1).mov"}, {}, "Race(2).mov"},
        {"Race", {}, {}, "Race.mov"},
        {"Race", {"Race(1).mov"}, {}, "Race.mov"},
        {"Race", {}, {"Race.mov"}, "Race(1).mov"},
        {"a/b", {}, {}, "clip.mov"},
        {"..", {}, {}, "clip.mov"},
    };
    // Signing in once is enough: the flag stays in user defaults across cases.
    signIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " -> " + c.expected);
        clearLibrary();
        addRecording("clip.mov");
        for (const char* name : c.rows) {
            ASSERT_TRUE(base::files::writeAtomically(pathOf(name), "another recording"));
            addRow(name);
        }
        for (const char* name : c.files) ASSERT_TRUE(base::files::writeAtomically(pathOf(name), "not ours"));
        auto page = openPage("clip.mov");
        pickGame(*page);
        page->videoTitle()->setText(c.title);
        int confirmations = 0;
        // Counts only upload-finish notifications whose object is 1.
        auto observer = base::NotificationCenter::defaultCenter().addObserver(
            kuploadFinishNotification, nullptr, [&](const base::Notification& n) { confirmations += n.object.toInt() == 1; });
        const int dismissedBefore = dismissed;
        publishToTheEnd(page);

        // The row is looked up by the new path. Finding it proves that the rename also updated the
        // row's originPath.
        const std::string newPath = pathOf(c.expected);
        const DBRow row = rowOf(newPath);
        ASSERT_FALSE(row.empty()) << "the row follows the file";
        EXPECT_EQ(row.at("name"), c.expected);
        EXPECT_EQ(row.at("uploadSeccuss"), "1");
        EXPECT_EQ(row.at("uploadName"), c.title) << "the title stays the upload name";
        EXPECT_EQ(row.at("uploadGameName"), "Race");
        EXPECT_EQ(row.at("token"), "") << "a confirmed upload keeps no credential";
        const std::string key = row.at("videokey");
        ASSERT_FALSE(key.empty());
        EXPECT_TRUE(base::files::exists(newPath));
        // The old file must be gone only when a rename happened; in the slash and ".." cases both
        // paths are the same.
        if (newPath != pathOf("clip.mov")) {
            EXPECT_FALSE(base::files::exists(pathOf("clip.mov")));
        }
        for (const char* name : c.files) EXPECT_EQ(fileText(pathOf(name)), "not ours") << "never overwritten";
        for (const char* name : c.rows) EXPECT_EQ(fileText(pathOf(name)), "another recording");
        EXPECT_EQ(base::files::readFile(server.storedObjectPath(key)), base::files::readFile(newPath));
        EXPECT_FALSE(base::files::exists(page->coverPath())) << "the answered cover is deleted";
        EXPECT_EQ(confirmations, 1) << "once, when the page closes: the cloud list is asked for once";
        EXPECT_EQ(dismissed, dismissedBefore) << "closing after the cover runs no dismiss callback";
        // The registration sent the title the user set, so the uploadName in the row and the
        // server copy agree.
        EXPECT_EQ(server.requestsTo(kMarkPath).back().formValue("videoTitle"), c.title);
        // The observer captures this case's local counter by reference. Removing it before the
        // iteration ends stops later notifications from writing to a dead variable.
        base::NotificationCenter::defaultCenter().removeObserver(observer);
    }
}

// Delaying the confirmation reply lets the cover answer come first. The page must still wait for
// the confirmation before it closes and renames the file.
TEST_F(SharePublishTest, TheCoverAnsweredBeforeTheConfirmationKeepsThePageUntilItComes) {
    signIn();
    addRecording("clip.mov");
    const std::string copy = uploadCopy("clip-trim.mov", 1);
    auto page = openPage("clip.mov", copy);
    pickGame(*page);
    server.setFault(kResultPath, devserver::Fault::Delay, 3);
    tapTarget(*page, 0);
    // The cover was sent and its file deleted while the confirmation is still held back.
    ASSERT_TRUE(waitFor([&] { return requestsTo(kCoverPath) == 1 && !base::files::exists(page->coverPath()); }));
    EXPECT_TRUE(showing(page)) << "the confirmation has not come yet";
    EXPECT_TRUE(base::files::exists(copy)) << "a refused confirmation would upload the copy again";
    ASSERT_TRUE(waitFor([&] { return !showing(page); }));
    EXPECT_FALSE(base::files::exists(copy)) << "the upload copy goes once the upload is confirmed";
    // Picking Race turns the title "clip" into a prefixed title, and the confirmed file is renamed
    // after it.
    EXPECT_EQ(rowOf(pathOf("《Race》clip.mov")).at("uploadSeccuss"), "1");
    EXPECT_TRUE(base::files::exists(pathOf("《Race》clip.mov"))) << "the recording itself is never deleted";
}

// A key and token count as young when the time from their making to now lies in [0, 86400)
// seconds, measured on the real clock rather than by calendar day, so month ends don't matter. An
// age of exactly 86,400 s, or a negative age, is old; an age of zero is young. A made string that
// does not parse, including a day of the month that doesn't exist, is never young.
TEST(SharePageRulesTest, AKeyAndTokenAreUsedAgainOnlyWithinADayOfTheirMaking) {
    const base::DateFormatter format(SharePageViewController::kDateFormat);
    const struct {
        const char* made;
        const char* now;
        bool young;
    } cases[] = {
        {"2026-03-10 12:00:00", "2026-03-11 11:59:59", true},   // 86,399 s
        {"2026-03-10 12:00:00", "2026-03-11 12:00:00", false},  // 86,400 s
        {"2026-02-28 23:59:59", "2026-03-01 00:00:01", true},   // a month boundary, 2 s
        {"2026-02-28 12:00:00", "2026-03-01 12:00:00", false},  // a month boundary, a day
        {"2026-01-31 13:00:00", "2026-03-01 12:00:00", false},  // a month on, earlier in the day
        {"2026-03-10 12:00:01", "2026-03-10 12:00:00", false},  // made in the future
        {"2026-03-10 12:00:00", "2026-03-10 12:00:00", true},
        {"", "2026-03-10 12:00:00", false},
        {"2026-02-30 12:00:00", "2026-03-01 12:00:00", false},
        {"yesterday", "2026-03-10 12:00:00", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.made) + " at " + c.now);
        // Every now string here is valid, so dereferencing its parse is sound for these cases.
        EXPECT_EQ(SharePageViewController::isTokenYoung(c.made, *format.parse(c.now)), c.young);
    }
}

// Ages are in seconds before now. 86,399 reuses the key; 86,400 and a key made 60 s in the future
// both ask for a new one.
TEST_F(SharePublishTest, APausedUploadUsesItsKeyAgainForADayThenAsksForANewOneAndSharesIt) {
    const struct {
        double age;
        bool reuses;
    } cases[] = {{86399, true}, {86400, false}, {-60, false}};
    signIn();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        // Each case gets its own file and old key, so its rows and requests don't collide with
        // earlier cases in the same library.
        const std::string name = "clip" + std::to_string(++n) + ".mov";
        const std::string oldKey = "vstl-old" + std::to_string(n) + ".mp4";
        // The row's length was rounded differently: the row is found by its path alone.
        addRecording(name, {{"uploadGameName", "Race"}, {"uploadName", "Run"}, {"uploadPath", pathOf(name)},
                            {"length", "13"}});
        // State "2" marks a paused upload, the same state the pause button writes.
        storeKey(pathOf(name), oldKey, c.age, "2");
        // Clearing the log makes the request counts below cover only this page.
        server.clearLog();
        auto page = openPage(name);
        // A paused row brings back the resume button and restores its uploadName as the title.
        EXPECT_FALSE(page->resumeBtn()->isHidden());
        EXPECT_EQ(page->videoTitle()->text(), "Run");
        tapTarget(*page, 1);
        // When reused, the confirmation carries the old key, no registration is sent, and no share
        // is pending because it went out earlier.
        if (c.reuses) {
            ASSERT_TRUE(waitFor([&] { return requestsTo(kResultPath) == 1; }));
            EXPECT_EQ(server.requestsTo(kResultPath)[0].formValue("videokey"), oldKey);
            EXPECT_EQ(requestsTo(kMarkPath), 0u);
            EXPECT_FALSE(pendingShare()) << "the link went out when the key was issued";
            // The stand-in server never issued that key: it confirms nothing, the page stays.
            nav().popViewController(false);
            driver.settle();
            continue;
        } else {
            // A new registration issues a key. The share sheet then opens on the page base URL
            // plus "v/", the key and a trailing "a".
            ASSERT_TRUE(waitFor([&] { return pendingShare().has_value(); }));
            EXPECT_EQ(requestsTo(kMarkPath), 1u);
            const std::string key = rowOf(pathOf(name)).at("videokey");
            EXPECT_NE(key, oldKey);
            EXPECT_EQ(pendingShare()->content.url, server.baseURL() + "v/" + key + "a");
            // Cancelling the share lets the flow go on to the confirmation, which must carry the
            // new key.
            kits::Sharing::shared().answerPendingRequest(kits::SharingAnswer::Cancel);
            ASSERT_TRUE(waitFor([&] { return requestsTo(kResultPath) == 1; }));
            EXPECT_EQ(server.requestsTo(kResultPath)[0].formValue("videokey"), key);
        }
        ASSERT_TRUE(waitFor([&] { return !showing(page); }));
    }
}

// A row already marked uploaded is not sent again: target 0 shows the already-uploaded tip and
// shares nothing. The other targets share the stored link.
TEST_F(SharePublishTest, AnUploadedRecordingIsNotSentAgainButItsLinkIsSharedAgain) {
    signIn();
    addRecording("done.mov", {{"uploadSeccuss", "1"}, {"videokey", "vstl-done.mp4"}, {"uploadGameName", "Race"},
                              {"uploadName", "《Race》Run"}});
    auto page = openPage("done.mov");
    EXPECT_EQ(page->videoTitle()->text(), "《Race》Run");

    tapTarget(*page, 0);
    EXPECT_EQ(tip(), SharePageViewController::kAlreadyUploadedTip);
    EXPECT_FALSE(pendingShare());

    const struct {
        int tag;
        int platform;
        bool linkInText;
    } targets[] = {{1, 22, false}, {4, 6, false}, {5, 1, true}};
    const std::string link = server.baseURL() + "v/vstl-done.mp4a";
    for (const auto& t : targets) {
        SCOPED_TRACE(t.tag);
        tapTarget(*page, t.tag);
        ASSERT_TRUE(waitFor([&] { return pendingShare().has_value(); }));
        const auto share = *pendingShare();
        EXPECT_EQ(share.platform, t.platform);
        EXPECT_EQ(share.content.url, link);
        EXPECT_EQ(share.content.title, "《Race》Run");
        const std::string& text = share.content.text;
        EXPECT_EQ(text.size() >= link.size() && text.compare(text.size() - link.size(), link.size(), link) == 0,
                  t.linkInText);
        EXPECT_EQ(text.find(link) != std::string::npos, t.linkInText);
        kits::Sharing::shared().answerPendingRequest(kits::SharingAnswer::Cancel);
        // Running until idle lets the cancel finish before the next target is tapped.
        runUntilIdle();
    }
    EXPECT_EQ(requestsTo(kMarkPath), 0u);
    EXPECT_TRUE(VideoUploadToQiniu::instance().filesInFlight().empty());
    EXPECT_FALSE(page->isUploading());
}

// The key is percent-encoded as one path segment: every slash becomes %2F, the dots stay, and the
// "a" is appended after the encoded key, so the key cannot climb out of the "v/" path.
TEST_F(SharePublishTest, ASharedLinkCarriesTheKeyAsOneSegment) {
    signIn();
    addRecording("done.mov", {{"uploadSeccuss", "1"}, {"videokey", "../../etc/passwd"}, {"uploadGameName", "Race"}});
    auto page = openPage("done.mov");
    tapTarget(*page, 1);
    ASSERT_TRUE(waitFor([&] { return pendingShare().has_value(); }));
    EXPECT_EQ(pendingShare()->content.url, server.baseURL() + "v/..%2F..%2Fetc%2Fpasswda");
    kits::Sharing::shared().answerPendingRequest(kits::SharingAnswer::Cancel);
}

TEST_F(SharePublishTest, PausedThenLeftStaysPausedAndResumesWhereItStopped) {
    signIn();
    addRecording("clip.mov");
    // 5 MiB in 1 MiB parts gives five parts. Dropping connections after one part leaves the upload
    // stopped at its first fifth.
    const std::string copy = uploadCopy("clip-trim.mov", 5);
    auto page = openPage("clip.mov", copy);
    pickGame(*page);
    server.setStoreFault(devserver::StoreFault::DropAfterParts, 1);
    tapTarget(*page, 0);
    // One part is stored, then the store drops every connection: the upload fails midway.
    ASSERT_TRUE(waitFor([&] {
        // A nonzero progress with nothing in flight means the upload ran and then failed.
        return page->uploadprogress() > 0 && VideoUploadToQiniu::instance().uploadsInFlight() == 0;
    }));
    const float stopped = page->uploadprogress();
    lookAt("share_page_uploading");
    EXPECT_LT(stopped, 1.0f);
    EXPECT_FALSE(page->tipsBg()->isHidden()) << "a failed upload keeps its overlay";
    // The key is kept so that a late report can be sent under this page's own key.
    const std::string key = page->videoKey();

    ASSERT_TRUE(driver.tap(*page->pauseBtn()));
    EXPECT_EQ(rowOf(pathOf("clip.mov")).at("uploadSeccuss"), "2");
    EXPECT_FALSE(page->resumeBtn()->isHidden());
    lookAt("share_page_paused");
    // A report of the block that was in flight when the user paused changes nothing.
    page->updateProgress(0.99f, key);
    runUntilIdle();
    EXPECT_FALSE(page->isUploading());
    EXPECT_FLOAT_EQ(page->uploadprogress(), stopped);

    // Going back while paused runs the dismiss callback once. The row keeps state "2" and
    // remembers the trimmed copy as uploadPath.
    ASSERT_TRUE(driver.tap(*driver.findByAccessibilityId("backButton")));
    advance(1);
    EXPECT_EQ(dismissed, 1);
    const DBRow paused = rowOf(pathOf("clip.mov"));
    EXPECT_EQ(paused.at("uploadSeccuss"), "2");
    EXPECT_EQ(paused.at("uploadPath"), copy);

    // The reopened page is given no copy and must take the rest of its state from the row. The
    // size text is the stopped fraction times the video size, cut down to whole bytes by the cast:
    // 0.25 of 4,000 bytes gives 1,000.
    page = openPage("clip.mov");
    EXPECT_FALSE(page->resumeBtn()->isHidden());
    EXPECT_FALSE(page->isUploadSizeBg()->isHidden());
    const uint64_t size = page->shareVideo().videoSize;
    EXPECT_EQ(page->isUploadSize()->text(), DiskSpaceTool::humanReadableStringFromBytes(uint64_t(stopped * size)));
    EXPECT_FLOAT_EQ(float(page->progressView()->progress()), stopped);

    // Clearing the failure and the log makes the part count below cover only the resume.
    server.setStoreFault(devserver::StoreFault::None);
    server.clearLog();
    ASSERT_TRUE(driver.tap(*page->resumeBtn()));
    ASSERT_TRUE(waitFor([&] { return !showing(page); }));
    EXPECT_EQ(requestsTo(kMarkPath), 0u) << "the paused key and token were young";
    // Parts are PUT to paths ending in their number, so a zero count for "1" shows that the resume
    // skipped the part the store already held.
    size_t firstPartSent = 0;
    for (const auto& request : server.requests())
        firstPartSent += request.method == "PUT" && base::files::lastPathComponent(request.path) == "1";
    EXPECT_EQ(firstPartSent, 0u) << "the stored part is not sent again";
    EXPECT_EQ(rowOf(pathOf("《Race》clip.mov")).at("uploadSeccuss"), "1");
}

// The stall keeps the first part in flight. Leaving then records state "3" together with the key.
TEST_F(SharePublishTest, LeavingWhileUploadingRecordsItAndAReopenedPageShowsTheOverlay) {
    signIn();
    addRecording("clip.mov");
    const std::string copy = uploadCopy("clip-trim.mov", 3);
    auto page = openPage("clip.mov", copy);
    pickGame(*page);
    // The store holds the upload's first part.
    server.setStoreFault(devserver::StoreFault::Stall);
    tapTarget(*page, 0);
    ASSERT_TRUE(waitFor([&] { return !VideoUploadToQiniu::instance().filesInFlight().empty(); }));
    const std::string key = page->videoKey();
    ASSERT_TRUE(driver.tap(*driver.findByAccessibilityId("backButton")));
    advance(1);
    EXPECT_EQ(rowOf(pathOf("clip.mov")).at("uploadSeccuss"), "3");
    EXPECT_EQ(rowOf(pathOf("clip.mov")).at("videokey"), key);

    // The reopened page shows the running overlay and no resume button.
    page = openPage("clip.mov");
    EXPECT_FALSE(page->tipsBg()->isHidden());
    EXPECT_TRUE(page->resumeBtn()->isHidden());
    // The upload goes on in the shared uploader and reports to the page that took it over.
    page->updateProgress(0.75f, key);
    runUntilIdle();
    EXPECT_TRUE(page->isUploading());
    EXPECT_DOUBLE_EQ(page->progressView()->progress(), 0.75);
    // Cancelling and clearing the stall lets TearDown's wait for zero uploads end.
    VideoUploadToQiniu::instance().CancleUpload();
    server.setStoreFault(devserver::StoreFault::None);
}

// The store took the whole movie and the server's confirmation was lost on its way: the row is not
// uploaded, and the next publish sends the confirmation for the same key, and nothing else.
TEST_F(SharePublishTest, AStoredUploadWhoseConfirmationWasLostSendsOnlyTheConfirmationAgain) {
    // Dropping the connection on the confirmation leaves the object stored but the row
    // unconfirmed.
    signIn();
    addRecording("clip.mov");
    auto page = openPage("clip.mov");
    pickGame(*page);
    server.setFault(kResultPath, devserver::Fault::DropConnection);
    tapTarget(*page, 0);
    // The state has settled once the one confirmation was tried, no upload runs and the HTTP
    // client has nothing queued.
    ASSERT_TRUE(waitFor([&] {
        return requestsTo(kResultPath) == 1 && VideoUploadToQiniu::instance().uploadsInFlight() == 0 &&
               HttpClient::instance().queuedRequests() == 0;
    }));
    const std::string key = page->videoKey();
    ASSERT_TRUE(server.hasStoredObject(key));
    EXPECT_EQ(rowOf(pathOf("clip.mov")).at("uploadSeccuss"), std::to_string(kStoredUploadState));
    EXPECT_FALSE(page->tipsBg()->isHidden()) << "not confirmed";
    // Left, as a user leaves a page that seems stuck: still only the confirmation is missing.
    ASSERT_TRUE(driver.tap(*driver.findByAccessibilityId("backButton")));
    advance(1);
    EXPECT_EQ(rowOf(pathOf("clip.mov")).at("uploadSeccuss"), std::to_string(kStoredUploadState));
    // Dropping the last reference closes the old page before the next one opens.
    page.reset();

    server.clearFaults();
    server.clearLog();
    page = openPage("clip.mov");
    // The game stored in the row is restored on reopening.
    EXPECT_EQ(page->videoType()->text(), "Race") << "the game chosen comes back";
    tapTarget(*page, 0);
    // The stored state is not "1", so the page does not treat the recording as already uploaded.
    EXPECT_NE(tip(), SharePageViewController::kAlreadyUploadedTip);
    ASSERT_TRUE(waitFor([&] { return !showing(page); }));
    EXPECT_EQ(requestsTo(kMarkPath), 0u);
    ASSERT_EQ(requestsTo(kResultPath), 1u);
    EXPECT_EQ(server.requestsTo(kResultPath)[0].formValue("videokey"), key);
    // Only the confirmation goes out, so no request may be a PUT.
    for (const auto& request : server.requests()) EXPECT_NE(request.method, "PUT") << "nothing is uploaded again";
    const DBRow row = rowOf(pathOf("《Race》clip.mov"));
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row.at("uploadSeccuss"), "1");
    EXPECT_EQ(base::files::readFile(server.storedObjectPath(key)), base::files::readFile(pathOf("《Race》clip.mov")));
}

// The server does not take the key it is asked to confirm: it let the registration go while the
// confirmation was lost, or it refuses at once. The page tells the user and stops as a paused upload; resuming registers the recording
// and uploads it again (the copy made for the upload included), and a back in between records no
// stored state.
TEST_F(SharePublishTest, ARefusedConfirmationLeadsBackToRegisteringAndUploadingAgain) {
    // Two refusals are covered: the server forgets the registration after a lost confirmation, or
    // it rejects the key in its first reply.
    enum class Refusal { ForgottenAfterALostConfirmation, RefusedAtOnce };
    for (Refusal refusal : {Refusal::ForgottenAfterALostConfirmation, Refusal::RefusedAtOnce}) {
        SCOPED_TRACE(int(refusal));
        signIn();
        clearLibrary();
        addRecording("clip.mov");
        const std::string copy = uploadCopy("clip-trim.mov", 2);
        const auto copyBytes = base::files::readFile(copy);
        auto page = openPage("clip.mov", copy);
        pickGame(*page);
        server.clearLog();
        if (refusal == Refusal::ForgottenAfterALostConfirmation) {
            server.setFault(kResultPath, devserver::Fault::DropConnection);
        } else {
            server.setReplyBody(kResultPath, R"({"result": false, "msg": "视频不存在", "data": null})");
        }
        tapTarget(*page, 0);
        // Settled means both the confirmation and the cover were sent, the uploader is idle and
        // the HTTP client queue is empty.
        auto settled = [&] {
            return requestsTo(kResultPath) >= 1 && requestsTo(kCoverPath) >= 1 &&
                   VideoUploadToQiniu::instance().uploadsInFlight() == 0 && HttpClient::instance().queuedRequests() == 0;
        };
        ASSERT_TRUE(waitFor(settled));
        // The key is read from the first confirmation, because the row may already have cleared
        // it.
        const std::string firstKey = server.requestsTo(kResultPath)[0].formValue("videokey");
        ASSERT_TRUE(server.hasStoredObject(firstKey));
        if (refusal == Refusal::ForgottenAfterALostConfirmation) {
            ASSERT_EQ(rowOf(pathOf("clip.mov")).at("uploadSeccuss"), std::to_string(kStoredUploadState));
            ASSERT_TRUE(driver.tap(*driver.findByAccessibilityId("backButton")));
            advance(1);
            page.reset();
            // The server lets the unconfirmed registration go, as a real one may expire it: the
            // stand-in starts again without what requests changed; the store keeps its objects.
            const int port = server.port();
            server.stop();
            ASSERT_TRUE(base::files::remove(base::files::join(server.storeDir(), "service")));
            ASSERT_TRUE(server.start(port));
            server.clearFaults();
            server.clearLog();
            page = openPage("clip.mov");
            tapTarget(*page, 0);
            ASSERT_TRUE(waitFor(settled));
            EXPECT_EQ(requestsTo(kMarkPath), 0u) << "a stored upload first asks for its confirmation";
        }
        // After a refusal the overlay goes away and the tip names the unconfirmed state.
        ASSERT_TRUE(waitFor([&] { return page->tipsBg()->isHidden(); })) << "the page does not sit at the overlay";
        EXPECT_NE(tip().find(SharePageViewController::kUnconfirmedTip), std::string::npos) << tip();
        EXPECT_FALSE(page->isUploading());
        EXPECT_FALSE(page->resumeBtn()->isHidden()) << "resuming uploads it again";
        lookAt("refused-confirmation");
        EXPECT_EQ(base::files::readFile(copy), copyBytes) << "the copy is kept for the next upload";
        ASSERT_TRUE(driver.tap(*driver.findByAccessibilityId("backButton")));
        advance(1);
        runUntilIdle();
        DBRow row = rowOf(pathOf("clip.mov"));
        // The refused key and token are cleared and the state drops to "2", so the next page
        // resumes with a fresh registration instead of asking for the confirmation again.
        EXPECT_EQ(row.at("videokey"), "") << "a key the server refuses is not asked about again";
        EXPECT_EQ(row.at("token"), "");
        EXPECT_EQ(row.at("uploadSeccuss"), "2") << "an upload to resume, not a stored one to confirm";
        page.reset();

        server.clearFaults();
        server.clearLog();
        page = openPage("clip.mov");
        EXPECT_TRUE(page->tipsBg()->isHidden());
        EXPECT_EQ(page->videoType()->text(), "Race") << "the game chosen comes back";
        // Resuming registers anew, uploads the kept copy under a new key, confirms it and renames
        // the recording with its game prefix.
        ASSERT_TRUE(driver.tap(*page->resumeBtn()));
        ASSERT_TRUE(waitFor([&] { return !showing(page); })) << "registered, uploaded and confirmed";
        EXPECT_EQ(requestsTo(kMarkPath), 1u) << "registered again";
        ASSERT_EQ(requestsTo(kResultPath), 1u);
        const std::string newKey = server.requestsTo(kResultPath)[0].formValue("videokey");
        EXPECT_NE(newKey, firstKey);
        row = rowOf(pathOf("《Race》clip.mov"));
        ASSERT_FALSE(row.empty());
        EXPECT_EQ(row.at("uploadSeccuss"), "1");
        EXPECT_EQ(row.at("videokey"), newKey);
        EXPECT_EQ(base::files::readFile(server.storedObjectPath(newKey)), copyBytes) << "the copy was uploaded";
        EXPECT_FALSE(base::files::exists(copy)) << "and goes once the upload is confirmed";
    }
}

// Registration fails three ways: a false result, a body that is not JSON, and an empty body. Each
// leaves the row untouched, shares nothing and keeps the page open with a tip.
TEST_F(SharePublishTest, ARefusedRegistrationPublishesNothing) {
    const devserver::Fault faults[] = {devserver::Fault::ResultFalse, devserver::Fault::NotJson,
                                       devserver::Fault::EmptyBody};
    signIn();
    addRecording("clip.mov");
    for (auto fault : faults) {
        SCOPED_TRACE(int(fault));
        server.setFault(kMarkPath, fault);
        server.clearLog();
        auto page = openPage("clip.mov");
        pickGame(*page);
        appDelegate->label()->setText("");
        // Target 1 shares, so a pending share would show that a link went out despite the refusal.
        tapTarget(*page, 1);
        ASSERT_TRUE(waitFor([&] { return !page->isUploading(); }));
        EXPECT_EQ(requestsTo(kMarkPath), 1u);
        EXPECT_TRUE(page->tipsBg()->isHidden());
        EXPECT_FALSE(tip().empty());
        const DBRow row = rowOf(pathOf("clip.mov"));
        EXPECT_EQ(row.at("videokey"), "");
        EXPECT_EQ(row.at("token"), "");
        EXPECT_EQ(row.at("uploadSeccuss"), "0");
        // Running until idle first lets any late share or upload appear before their absence is
        // checked.
        runUntilIdle();
        EXPECT_FALSE(pendingShare());
        EXPECT_TRUE(VideoUploadToQiniu::instance().filesInFlight().empty());
        EXPECT_TRUE(showing(page));
        nav().popViewController(false);
        driver.settle();
    }
}

// The row is mid-upload with its own key at 0.2. Progress, confirmations and cover replies that
// carry another key must change nothing.
TEST_F(SharePublishTest, ReportsAndRepliesOfAnotherRecordingChangeNothingHere) {
    addRecording("clip.mov", {{"videokey", "vstl-mine.mp4"}, {"uploadSeccuss", "3"}, {"uploadProgress", "0.2"},
                              {"uploadGameName", "Race"}, {"uploadName", "《Race》Run"}});
    auto page = openPage("clip.mov");
    ASSERT_FALSE(page->tipsBg()->isHidden());

    // The bar keeps the stored 0.2 and the page does not switch to uploading.
    page->updateProgress(0.6f, "vstl-other.mp4");
    runUntilIdle();
    EXPECT_FALSE(page->isUploading());
    EXPECT_FLOAT_EQ(float(page->progressView()->progress()), 0.2f);

    // The confirmation's key travels as a post value, while the cover reply below carries it in
    // the query string. The page matches both against its own key.
    auto confirmation = net::HttpRequest::create(server.baseURL() + kResultPath);
    confirmation->addPostValue("videokey", "vstl-other.mp4");
    page->requestFinished(confirmation, kRequestUploadResult,
                          base::Json{{"result", true}, {"msg", "发布视频成功"}});
    // A cover file is written so that its survival shows the cover reply for another key was
    // ignored.
    ASSERT_TRUE(base::files::writeAtomically(page->coverPath(), "cover"));
    auto cover = net::HttpRequest::create(server.baseURL() + kCoverPath + "?videokey=vstl-other.mp4");
    page->requestFinished(cover, kRequestUploadCover, base::Json{{"result", true}});
    EXPECT_EQ(rowOf(pathOf("clip.mov")).at("uploadSeccuss"), "3");
    EXPECT_TRUE(base::files::exists(pathOf("clip.mov")));
    EXPECT_TRUE(base::files::exists(page->coverPath()));
    EXPECT_FALSE(page->tipsBg()->isHidden());
    EXPECT_TRUE(showing(page));

    // This page's own reports do count, the "exists already" message confirms like a success.
    page->updateProgress(0.4f, "vstl-mine.mp4");
    runUntilIdle();
    EXPECT_TRUE(page->isUploading());
    EXPECT_FLOAT_EQ(float(page->progressView()->progress()), 0.4f);
    confirmation = net::HttpRequest::create(server.baseURL() + kResultPath);
    confirmation->addPostValue("videokey", "vstl-mine.mp4");
    page->requestFinished(confirmation, kRequestUploadResult,
                          base::Json{{"result", true}, {"msg", "用此凭证生成的七牛视频已存在"}});
    // The confirmed file is renamed after the stored uploadName.
    EXPECT_EQ(rowOf(pathOf("《Race》Run.mov")).at("uploadSeccuss"), "1");
    EXPECT_TRUE(page->tipsBg()->isHidden());
}

// A stored progress is clamped into [0, 1]: 7.5 and 1e40 become 1, while a negative value, NaN and
// an empty string become 0. The size text is that fraction times the file size.
TEST_F(SharePublishTest, AStoredProgressIsReadAsAFractionWhateverTheRowHolds) {
    const struct {
        const char* stored;
        double shown;
    } cases[] = {{"0.25", 0.25}, {"7.5", 1}, {"-3", 0}, {"nan", 0}, {"", 0}, {"1e40", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Removing the row and file first lets addRecording write a fresh movie and row for each
        // case.
        db().deleteWithTable("localVideos");
        base::files::remove(pathOf("clip.mov"));
        addRecording("clip.mov", {{"uploadSeccuss", "2"}, {"uploadProgress", c.stored}, {"videokey", "k"}});
        auto page = openPage("clip.mov");
        EXPECT_FLOAT_EQ(float(page->progressView()->progress()), float(c.shown));
        const uint64_t size = *base::files::fileSize(pathOf("clip.mov"));
        EXPECT_EQ(page->isUploadSize()->text(), DiskSpaceTool::humanReadableStringFromBytes(uint64_t(c.shown * size)));
        nav().popViewController(false);
        driver.settle();
    }
}

// 4096 bytes of 'x' are not a movie, so no frame can be taken for the cover.
TEST_F(SharePublishTest, ACoverLeftByAnEarlierPageIsNotSentWhenNoFrameComes) {
    signIn();
    ASSERT_TRUE(base::files::writeAtomically(pathOf("broken.mov"), std::string(4096, 'x')));
    addRow("broken.mov");
    auto page = openPage("broken.mov");
    // The cover's directory may not exist yet, so it is created before a cover from an earlier
    // page is planted there.
    ASSERT_TRUE(base::files::createDirectory(base::files::deletingLastPathComponent(page->coverPath())));
    ASSERT_TRUE(base::files::writeAtomically(page->coverPath(), "an earlier recording's cover"));
    pickGame(*page);
    tapTarget(*page, 0);
    // Checked straight after the tap: the old cover is removed before anything can be sent.
    EXPECT_FALSE(base::files::exists(page->coverPath()));
    ASSERT_TRUE(waitFor([&] { return requestsTo(kMarkPath) == 1; }));
    // With no frame read, the registration reports a width of "0".
    EXPECT_EQ(server.requestsTo(kMarkPath)[0].formValue("width"), "0");
}

}  // namespace
