// The publishing road fed the corpus of broken replies through the stand-in server: the
// registration (code 1) asked for by a tap on a target, the confirmation (code 2) and the cover's
// answer (code 3) asked for by the shared uploader for an upload the page took over. Whatever
// comes back, a recording is registered, shared and uploaded only under a key and a token the
// server really named, marked uploaded and renamed only on the confirmation, and never deleted.

#include "ReplyCorpus.h"
#include "publish/SharePageFixture.h"

#include "base/URL.h"
#include "common/NetActivityIndicator.h"
#include "net/HttpClient.h"
#include "net/RequestCodes.h"
#include "net/ServerReply.h"

#include <gtest/gtest.h>

namespace {

// A member of the reply's "data" that is a text with something in it, else "".
std::string namedText(const base::Json& reply, const char* key) {
    if (!reply.is_object()) return {};
    auto data = reply.find("data");
    if (data == reply.end() || !data->is_object()) return {};
    auto value = data->find(key);
    if (value == data->end() || !value->is_string()) return {};
    const auto& text = value->get_ref<const std::string&>();
    return text.find_first_not_of(" \t\r\n") == std::string::npos ? std::string() : text;
}

// The "msg" of the reply when it is one of the server's two confirmations.
bool confirms(const base::Json& reply) {
    if (!reply.is_object()) return false;
    auto msg = reply.find("msg");
    return msg != reply.end() && msg->is_string() &&
           (*msg == "发布视频成功" || *msg == "用此凭证生成的七牛视频已存在");
}

class PublishReplyFuzzTest : public SharePageTest {
protected:
    static constexpr const char* kKey = "vstl20261214101500.mov";

    void SetUp() override {
        SharePageTest::SetUp();
        signIn();
        // A reply the page takes starts an upload: the store refuses it at once.
        server.setStoreFault(devserver::StoreFault::Refuse);
        ASSERT_TRUE(mediaprobe::writeSceneMovie(spare, {.fps = 8, .frames = 16, .width = 160, .height = 96}));
    }

    // The library as it was before the reply: the recording at its own name, with its row.
    void freshRecording(const DBValueMap& row = {}) {
        db().deleteWithTable("localVideos");
        base::files::remove(folder());
        ASSERT_TRUE(base::files::createDirectory(folder()));
        ASSERT_TRUE(base::files::copy(spare, pathOf("clip.mov")));
        addRow("clip.mov", row);
    }
    // The recording's upload left running by an earlier page, which the page opened now takes over.
    std::shared_ptr<SharePageViewController> pageOverAnUpload() {
        freshRecording({{"videokey", kKey},
                        {"uploadSeccuss", "3"},
                        {"uploadName", "《Race》Run"},
                        {"uploadGameName", "Race"},
                        {"uploadPath", pathOf("clip.mov")},
                        {"uploadProgress", "1"}});
        auto page = openPage("clip.mov");
        EXPECT_FALSE(page->tipsBg()->isHidden()) << "the page did not take the upload over";
        return page;
    }
    void closePage() {
        nav().popViewController(false);
        driver.settle();
        waitFor([] { return VideoUploadToQiniu::instance().uploadsInFlight() == 0; });
    }
    // Answers `path` with the line and runs `send`, which must make the page's road ask once.
    void answer(const char* path, const std::string& line, const std::function<void()>& send) {
        // An empty body would give the path its own answers back: send one blank instead.
        server.setReplyBody(path, line.empty() ? std::string(" ") : line);
        const size_t asked = requestsTo(path);
        send();
        waitForNetworkIdle();
        driver.settle();
        ASSERT_EQ(requestsTo(path), asked + 1) << "the road did not ask";
    }
    static std::optional<kits::SharingRequest> pendingShare() { return kits::Sharing::shared().pendingRequest(); }

    testsupport::TempDir spareDir;
    std::string spare = spareDir.file("clip.mov");
};

TEST_F(PublishReplyFuzzTest, ABrokenRegistrationStoresSharesAndUploadsNothing) {
    const auto lines = fuzz::repliesFor(fuzz::codeFile(kRequestVideoMark));
    ASSERT_GT(lines.size(), 100u);
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("reply " + std::to_string(i + 1) + ": " + fuzz::shown(lines[i]));
        freshRecording();
        auto page = openPage("clip.mov");
        pickGame(*page);
        appDelegate->label()->setText("");
        // WeChat friends: a registered recording's link goes out at once.
        answer(kMarkPath, lines[i], [&] { tapTarget(*page, 1); });
        if (HasFatalFailure()) return;
        runUntilIdle();

        const auto reply = HttpClient::replyJson(lines[i]);
        const std::string key = namedText(reply, "videokey"), token = namedText(reply, "videouploadtoken");
        const DBRow row = rowOf(pathOf("clip.mov"));
        ASSERT_FALSE(row.empty());
        if (fuzz::plainYes(reply) && !key.empty() && !token.empty()) {
            EXPECT_EQ(row.at("videokey"), key);
            EXPECT_EQ(row.at("token"), token);
            ASSERT_TRUE(pendingShare().has_value()) << "a registered recording's link was not shared";
            // The key is one segment of the link, escaped as such.
            EXPECT_EQ(pendingShare()->content.url, server.baseURL() + "v/" + base::percentEscape(key + "a"));
            kits::Sharing::shared().answerPendingRequest(kits::SharingAnswer::Cancel);
            // The store refused the upload: the overlay stays for the user to pause.
            ASSERT_TRUE(waitFor([] { return VideoUploadToQiniu::instance().uploadsInFlight() == 0; }));
        } else {
            EXPECT_EQ(row.at("videokey"), "");
            EXPECT_EQ(row.at("token"), "");
            EXPECT_EQ(row.at("uploadSeccuss"), "0");
            EXPECT_FALSE(page->isUploading());
            EXPECT_TRUE(page->tipsBg()->isHidden()) << "the uploading overlay is left over a refused registration";
            EXPECT_TRUE(page->isUploadSizeBg()->isHidden());
            EXPECT_FALSE(pendingShare()) << "a link was shared for a refused registration";
            EXPECT_TRUE(VideoUploadToQiniu::instance().filesInFlight().empty());
            EXPECT_FALSE(tip().empty()) << "the refusal went untold";
        }
        EXPECT_FALSE(spinning());
        EXPECT_TRUE(showing(page));
        closePage();
        if (HasFatalFailure()) return;
    }
}

TEST_F(PublishReplyFuzzTest, OnlyAConfirmationMarksTheUploadDoneAndRenamesTheRecording) {
    const auto lines = fuzz::repliesFor(fuzz::codeFile(kRequestUploadResult));
    ASSERT_GT(lines.size(), 50u);
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("reply " + std::to_string(i + 1) + ": " + fuzz::shown(lines[i]));
        auto page = pageOverAnUpload();
        answer(kResultPath, lines[i],
               [] { VideoUploadToQiniu::instance().postVideoUploadResult(kMember, kKey, "1"); });
        if (HasFatalFailure()) return;

        EXPECT_FALSE(page->isUploading());
        if (confirms(HttpClient::replyJson(lines[i]))) {
            const DBRow row = rowOf(pathOf("《Race》Run.mov"));
            ASSERT_FALSE(row.empty()) << "the row did not follow the renamed recording";
            EXPECT_EQ(row.at("uploadSeccuss"), "1");
            EXPECT_TRUE(base::files::exists(pathOf("《Race》Run.mov")));
            EXPECT_TRUE(page->tipsBg()->isHidden());
        } else if (ServerReply::isRefusal(HttpClient::replyJson(lines[i]))) {
            // The server's no: the recording goes back to a paused upload under no key.
            const DBRow row = rowOf(pathOf("clip.mov"));
            ASSERT_FALSE(row.empty()) << "a refused upload moved the row";
            EXPECT_EQ(row.at("uploadSeccuss"), "2");
            EXPECT_EQ(row.at("videokey"), "");
            EXPECT_TRUE(page->tipsBg()->isHidden());
            EXPECT_FALSE(tip().empty()) << "the refusal went untold";
            EXPECT_TRUE(showing(page));
        } else {
            const DBRow row = rowOf(pathOf("clip.mov"));
            ASSERT_FALSE(row.empty()) << "an unconfirmed upload moved the row";
            EXPECT_EQ(row.at("uploadSeccuss"), "3");
            EXPECT_TRUE(base::files::exists(pathOf("clip.mov"))) << "an unconfirmed upload moved the recording";
            // The overlay stays: its close button is the way to pause.
            EXPECT_FALSE(page->tipsBg()->isHidden());
            EXPECT_TRUE(showing(page));
        }
        closePage();
        if (HasFatalFailure()) return;
    }
}

TEST_F(PublishReplyFuzzTest, AnyCoverReplyKeepsTheRecordingAndThePageUntilTheConfirmation) {
    const auto lines = fuzz::repliesFor(fuzz::codeFile(kRequestUploadCover));
    ASSERT_GT(lines.size(), 50u);
    const auto cover = ui::Image::withColor(ui::Color::red(), {32, 18}, 1)->jpegData(0.7);
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("reply " + std::to_string(i + 1) + ": " + fuzz::shown(lines[i]));
        auto page = pageOverAnUpload();
        ASSERT_TRUE(base::files::writeAtomically(page->coverPath(), std::string(cover.begin(), cover.end())));
        answer(kCoverPath, lines[i],
               [&] { VideoUploadToQiniu::instance().postVideoCover(page->coverPath(), kKey); });
        if (HasFatalFailure()) return;

        EXPECT_TRUE(base::files::exists(pathOf("clip.mov"))) << "the recording itself is never deleted";
        const DBRow row = rowOf(pathOf("clip.mov"));
        ASSERT_FALSE(row.empty());
        EXPECT_EQ(row.at("uploadSeccuss"), "3");
        EXPECT_TRUE(showing(page)) << "the page closed before the upload was confirmed";
        closePage();
        if (HasFatalFailure()) return;
    }
}

}  // namespace
