// The feedback kit against the stand-in feedback service: posting text and photos, the support
// team's answers, contact details kept owner-only, pictures and voice clips, and the failures
// the screens tell apart.

#include "FeedbackServiceFixture.h"
#include "base/FileManager.h"
#include "base/Sandbox.h"
#include "base/Settings.h"
#include "devserver/DevServer.h"
#include "devserver/FeedbackArea.h"
#include "kits/Feedback.h"
#include "net/HttpRequest.h"
#include "ui/Image.h"

#include <sys/stat.h>

namespace {

// Reads a row field as a string. An absent key gives an empty string, so tests check emptiness
// without checking presence first.
std::string text(const base::Value& row, const std::string& key) {
    const auto& fields = row.toDictionary();
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second.toString();
}

// An absent key reads as false, so a row without is_failed counts as not failed.
bool flag(const base::Value& row, const std::string& key) {
    const auto& fields = row.toDictionary();
    auto it = fields.find(key);
    return it != fields.end() && it->second.toBool();
}

class FeedbackKitTest : public FeedbackServiceTest {
protected:
    // The device's uid is the content of the "identity" file in the kit's folder. The dereference
    // requires that file to exist already.
    std::string uid() const { return *base::files::readFile(base::files::join(folder(), "identity")); }
    // Support answers this device.
    void supportAnswers(const std::vector<std::pair<std::string, std::string>>& fields) {
        auto request = net::HttpRequest::create(server.baseURL() + "feedback/support");
        request->addPostValue("app_key", base::Settings::shared().get("KitAppKey"));
        request->addPostValue("uid", uid());
        for (const auto& [name, value] : fields) request->addPostValue(name, value);
        request->startSynchronous();
        // A failed ASSERT here returns only from this helper, so the calling test carries on after
        // it.
        ASSERT_EQ(request->responseStatusCode(), 200) << request->responseString();
    }
    // A solid-colour image encoded as PNG, for example 300×150 at scale 1.
    static base::Data pngOf(ui::Size size) {
        return ui::Image::withColor(ui::Color::rgb(200, 40, 40), size, 1)->pngData();
    }
};

TEST_F(FeedbackKitTest, ATextGoesOutAtOnceAndTheFetchBringsSupportsAnswer) {
    EXPECT_TRUE(kit.topicAndReplies().empty());
    kit.post({{"content", "The recording stops after a minute"}});
    auto rows = kit.topicAndReplies();
    // The row appears synchronously inside post, with a reply_id made on the device. That id is
    // checked against what the service receives.
    ASSERT_EQ(rows.size(), 1u) << "the pending row is there before the post ends";
    EXPECT_EQ(text(rows[0], "type"), "user_reply");
    EXPECT_FALSE(flag(rows[0], "is_failed"));
    EXPECT_FALSE(text(rows[0], "reply_id").empty());
    const std::string replyId = text(rows[0], "reply_id");

    // Requests and delegate reports are only read once waitIdle has let the post finish.
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(reports->posts.size(), 1u);
    // An empty optional in reports->posts means success. A filled one carries the error code and
    // description.
    EXPECT_FALSE(reports->posts[0].has_value());
    auto posted = server.requestsTo("/feedback/post");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].formValue("content"), "The recording stops after a minute");
    EXPECT_EQ(posted[0].formValue("reply_id"), replyId);
    EXPECT_EQ(posted[0].formValue("uid"), uid());

    kit.get();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(reports->gets.size(), 1u);
    rows = kit.topicAndReplies();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(text(rows[0], "reply_id"), replyId);
    EXPECT_EQ(text(rows[1], "type"), "dev_reply");
    EXPECT_EQ(text(rows[1], "content"), devserver::FeedbackArea::kAcknowledgement);

    // Kept on the device: a new kit view of the same home reads the same conversation.
    kits::FeedbackStore again(folder());
    // The store is rebuilt from the same folder, so the two rows were written to disk, not just
    // held in memory.
    EXPECT_EQ(again.rows().size(), 2u);
}

TEST_F(FeedbackKitTest, PhotosGoUpAndSupportPicturesAreKeptWithThumbnails) {
    const base::Data png = pngOf({300, 150});
    // Image data is prepared off the main thread, so the row exists only once
    // picturesBeingPrepared drops back to zero.
    kit.post({{kits::kFeedbackMediaImageKey, png}});
    // Made ready away from the main thread: the row comes once the picture is.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return kit.picturesBeingPrepared() == 0; }, 60));
    ASSERT_EQ(kit.topicAndReplies().size(), 1u);
    const std::string localId = text(kit.topicAndReplies()[0], "pic_id");
    // The thumbnail is found under the local pic_id before the upload finishes.
    EXPECT_TRUE(kit.thumbnailForPicId(localId)) << "the user's own photo shows before the post ends";
    ASSERT_TRUE(waitIdle());
    auto posted = server.requestsTo("/feedback/post");
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_EQ(posted[0].files.size(), 1u);
    EXPECT_EQ(posted[0].files[0].name, "media_image");
    // A 300×150 PNG is within the limits, so its bytes are sent unchanged.
    EXPECT_EQ(posted[0].files[0].size, png.size()) << "a picture that fits goes as it is";

    // picture=1 makes the support answer a picture. After the fetch it is the third row.
    supportAnswers({{"picture", "1"}});
    kit.get();
    ASSERT_TRUE(waitIdle());
    auto rows = kit.topicAndReplies();
    ASSERT_EQ(rows.size(), 3u);
    const std::string supportPic = text(rows[2], "pic_id");
    ASSERT_FALSE(supportPic.empty());
    auto full = kit.imageForPicId(supportPic);
    auto thumb = kit.thumbnailForPicId(supportPic);
    ASSERT_TRUE(full);
    ASSERT_TRUE(thumb);
    EXPECT_LE(std::max(thumb->size().width, thumb->size().height), kits::FeedbackStore::kThumbnailSide);
    // Asked a second time, the thumbnail must have the same size as the one made first.
    auto keptThumb = kit.thumbnailForPicId(supportPic);
    ASSERT_TRUE(keptThumb);
    EXPECT_EQ(keptThumb->size(), thumb->size()) << "read back from its file at the size it was made";
    // After the fetch, the user's row carries the service's picture id, and the image is still
    // found under it.
    EXPECT_TRUE(kit.imageForPicId(text(rows[0], "pic_id"))) << "the user's photo under the service's id";
    EXPECT_FALSE(kit.imageForPicId("no-such-picture"));
}

TEST_F(FeedbackKitTest, NoConnectionFailsTheRowAndResendingSendsTheSameMessage) {
    // Every post is dropped, so the kit must report it as no connection and mark the row failed.
    server.setFault("/feedback/post", devserver::Fault::DropConnection);
    kit.post({{"content", "first try"}});
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(reports->posts.size(), 1u);
    ASSERT_TRUE(reports->posts[0].has_value());
    EXPECT_EQ(reports->posts[0]->code, kits::kFeedbackErrorNotConnected);
    EXPECT_FALSE(reports->posts[0]->localizedDescription.empty());
    auto rows = kit.topicAndReplies();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(flag(rows[0], "is_failed"));

    server.clearFaults();
    // The failed row's own dictionary is posted again. It keeps its reply_id, so the row is
    // replaced and the service gets the same id twice.
    kit.post(rows[0].toDictionary());
    ASSERT_TRUE(waitIdle());
    rows = kit.topicAndReplies();
    ASSERT_EQ(rows.size(), 1u) << "sent again in its place, not beside it";
    EXPECT_FALSE(flag(rows[0], "is_failed"));
    auto posted = server.requestsTo("/feedback/post");
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].formValue("content"), "first try");
    EXPECT_EQ(posted[1].formValue("reply_id"), posted[0].formValue("reply_id"));

    // A support reply is never sent as the user's.
    supportAnswers({{"content", "Which phone do you use?"}});
    kit.get();
    ASSERT_TRUE(waitIdle());
    rows = kit.topicAndReplies();
    // Posting the support reply's row sends nothing: the count of posts stays at 2.
    kit.post(rows.back().toDictionary());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(server.requestsTo("/feedback/post").size(), 2u);

    // A stopped server, which refuses connections rather than dropping them, is also reported as
    // not connected.
    server.stop();
    kit.post({{"content", "server gone"}});
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(reports->posts.back().has_value());
    EXPECT_EQ(reports->posts.back()->code, kits::kFeedbackErrorNotConnected);
}

TEST_F(FeedbackKitTest, ContactDetailsAreKeptOwnerOnlyUploadedAndMarkedWhenTheUploadFails) {
    // Before any update, every contact value reads as empty and no is_failed mark is present.
    auto empty = kit.contactInfo();
    EXPECT_EQ(kits::contactValue(empty, "contact.qq"), "");
    EXPECT_EQ(kits::contactValue(empty, "contact.plain"), "");
    EXPECT_FALSE(empty.count("is_failed"));

    base::Dictionary info = kits::normalisedContactInfo({});
    kits::setContactValue(info, "contact.qq", "10000");
    kits::setContactValue(info, "contact.email", "me@example.com");
    kit.updateContactInfo(info);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(reports->posts.size(), 1u);
    EXPECT_FALSE(reports->posts[0].has_value());
    EXPECT_EQ(kits::contactValue(kit.contactInfo(), "contact.qq"), "10000");
    auto uploaded = server.requestsTo("/feedback/contact");
    ASSERT_EQ(uploaded.size(), 1u);
    // Stored under "contact.email" but uploaded as the form field "email".
    EXPECT_EQ(uploaded[0].formValue("email"), "me@example.com");

    struct stat file {};
    ASSERT_EQ(::stat(base::files::join(folder(), "contact.json").c_str(), &file), 0);
    // The contact file must be readable and writable by its owner only, and the folder must grant
    // no group or other access.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder().c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0077, 0u) << "nobody else may look into the folder";

    // With the upload dropped, the new phone number is still stored, and the stored info is marked
    // is_failed.
    server.setFault("/feedback/contact", devserver::Fault::DropConnection);
    kits::setContactValue(info, "contact.phone", "13800138000");
    kit.updateContactInfo(info);
    ASSERT_TRUE(waitIdle());
    auto stored = kit.contactInfo();
    EXPECT_EQ(kits::contactValue(stored, "contact.phone"), "13800138000") << "kept though the upload failed";
    EXPECT_TRUE(stored.count("is_failed") && stored.at("is_failed").toBool());
    // Contact uploads report through the same posts list as messages.
    EXPECT_EQ(reports->posts.back()->code, kits::kFeedbackErrorNotConnected);
}

// A phone's photo, noisy as a real one, encoded whole would be more than the service takes: it
// goes up scaled to the longest side allowed, as a JPEG within the service's limit.
TEST_F(FeedbackKitTest, APhonesPhotoGoesUpScaledToWhatTheServiceTakes) {
    struct Case {
        const char* what;
        int width, height;
    };
    for (const Case& c : {Case{"24 megapixels", 6000, 4000}, Case{"a tall screenshot", 1242, 8000}}) {
        SCOPED_TRACE(c.what);
        // 6000×4000 is 24,000,000 pixels and 1242×8000 is 9,936,000. Both are filled with noise.
        std::vector<uint32_t> pixels(size_t(c.width) * size_t(c.height));
        uint32_t seed = 12345;
        for (auto& p : pixels) {
            // A linear congruential step gives repeatable noise. Its top 24 bits become the
            // colour, with alpha forced opaque. Noise barely compresses, so encoding the whole
            // photo would exceed the service's limit.
            seed = seed * 1664525u + 1013904223u;
            p = 0xFF000000u | (seed >> 8);
        }
        auto photo = ui::Image::withPixels(c.width, c.height, std::move(pixels), 1);
        const size_t before = server.requestsTo("/feedback/post").size();
        kit.postPicture(photo);
        // The picture is counted as being prepared as soon as postPicture returns.
        EXPECT_EQ(kit.picturesBeingPrepared(), 1);
        ASSERT_TRUE(waitIdle());
        ASSERT_FALSE(reports->posts.empty());
        EXPECT_FALSE(reports->posts.back().has_value()) << reports->posts.back()->localizedDescription;
        auto posted = server.requestsTo("/feedback/post");
        ASSERT_EQ(posted.size(), before + 1);
        ASSERT_EQ(posted.back().files.size(), 1u);
        // The file actually sent must fit within kFeedbackMaxPictureBytes.
        EXPECT_LE(posted.back().files[0].size, kits::kFeedbackMaxPictureBytes);

        const auto rows = kit.topicAndReplies();
        ASSERT_FALSE(rows.empty());
        EXPECT_FALSE(flag(rows.back(), "is_failed"));
        auto sent = kit.imageForPicId(text(rows.back(), "pic_id"));
        ASSERT_TRUE(sent);
        // The longest side is scaled to exactly kFeedbackPictureLongestSide, and the aspect ratio
        // is kept within 0.01. For example, 6000/4000 is 1.5 and 1242/8000 is 0.15525.
        EXPECT_EQ(std::max(sent->pixelWidth(), sent->pixelHeight()), kits::kFeedbackPictureLongestSide);
        EXPECT_NEAR(double(sent->pixelWidth()) / sent->pixelHeight(), double(c.width) / c.height, 0.01);
        EXPECT_TRUE(kit.thumbnailForPicId(text(rows.back(), "pic_id")));
    }
    // What is no picture makes no row and says why.
    const size_t rows = kit.topicAndReplies().size();
    // Three bytes that decode as no image are refused with kFeedbackErrorRefused, and no row is
    // added.
    kit.post({{kits::kFeedbackMediaImageKey, base::Data{'n', 'o', 't'}}});
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(reports->posts.back().has_value());
    EXPECT_EQ(reports->posts.back()->code, kits::kFeedbackErrorRefused);
    EXPECT_EQ(reports->posts.back()->localizedDescription, "无法读取这张照片。");
    EXPECT_EQ(kit.topicAndReplies().size(), rows);
}

// The longest message the input bar lets through reaches the service; one the service refuses
// for good is reported as such, with the service's reason, and one it fails to answer is not.
TEST_F(FeedbackKitTest, TheLongestMessageIsDeliveredAndARefusalSaysWhy) {
    std::string longest;
    // 2000 characters, which is 6000 bytes in UTF-8, must reach the service byte for byte.
    for (int i = 0; i < 2000; ++i) longest += "录";
    kit.post({{"content", longest}});
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(reports->posts.size(), 1u);
    EXPECT_FALSE(reports->posts[0].has_value());
    ASSERT_EQ(server.requestsTo("/feedback/post").size(), 1u);
    EXPECT_EQ(server.requestsTo("/feedback/post")[0].formValue("content"), longest);

    struct Case {
        const char* what;
        int status;
        std::string body;
        int code;
        std::string description;
    };
    // A 400 with a JSON msg is refused, with that reason appended to the description. A 413 with a
    // body that is not JSON is refused with the plain description. 503 and 429 count as a bad
    // server response, not a refusal.
    for (const Case& c : {Case{"refused with a reason", 400, R"({"result":false,"msg":"内容过长","data":null})",
                               kits::kFeedbackErrorRefused, "反馈服务拒收了这条消息：内容过长"},
                          Case{"refused without one", 413, "form too long", kits::kFeedbackErrorRefused,
                               "反馈服务拒收了这条消息。"},
                          Case{"failing for now", 503, "", kits::kFeedbackErrorBadServerResponse, "服务器响应错误。"},
                          Case{"refusing for now", 429, "", kits::kFeedbackErrorBadServerResponse, "服务器响应错误。"}}) {
        SCOPED_TRACE(c.what);
        server.setReply("/feedback/post", c.status, "application/json", c.body);
        kit.post({{"content", "again"}});
        ASSERT_TRUE(waitIdle());
        ASSERT_TRUE(reports->posts.back().has_value());
        EXPECT_EQ(reports->posts.back()->code, c.code);
        EXPECT_EQ(reports->posts.back()->localizedDescription, c.description);
        // In all four cases the newest row is marked failed.
        EXPECT_TRUE(flag(kit.topicAndReplies().back(), "is_failed"));
    }
}

TEST_F(FeedbackKitTest, FaqAddressNeedsTheKey) {
    EXPECT_EQ(kits::Feedback::faqURL().rfind(server.baseURL() + "feedback/faq?app_key=", 0), 0u);
    auto page = net::HttpRequest::download(kits::Feedback::faqURL());
    page->startSynchronous();
    EXPECT_NE(page->responseString().find("<h2>"), std::string::npos);
    // With an empty app key there is no FAQ address at all.
    kit.setAppkey("");
    EXPECT_EQ(kits::Feedback::faqURL(), "");
}

TEST_F(FeedbackKitTest, VoiceRepliesPlayForTheirLengthAndStopEarly) {
    kit.post({{"content", "hello"}});
    ASSERT_TRUE(waitIdle());
    // audio_length 2 makes the support answer a two-second voice reply. It is the third row, after
    // the user's message.
    supportAnswers({{"audio_length", "2"}});
    kit.get();
    ASSERT_TRUE(waitIdle());
    auto rows = kit.topicAndReplies();
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_TRUE(flag(rows[2], "audio"));
    const std::string replyId = text(rows[2], "reply_id");

    auto& player = kit.audioPlayer();
    player.setDelegate(reports);
    player.playWithReplyId(replyId);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.replyId(), replyId);
    // The clip arrives over the network; then it lasts its two seconds on the app's clock.
    const std::string clip = kits::FeedbackStore(folder()).audioPath(replyId);
    // Waits for both the downloaded clip and a due entry on the main loop, so the advances below
    // count from the start of playback.
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] { return base::files::exists(clip) && base::RunLoop::main().secondsUntilNextDue() >= 0; }, 60));
    // At 1.5 seconds the clip is still playing. One more second puts it past its two seconds, so
    // it ends with exactly one end report.
    advance(1.5);
    EXPECT_TRUE(player.isPlaying());
    advance(1);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(reports->voicesEnded, 1);

    // The second play uses the stored clip. Stopping it early produces no end report even after
    // three more seconds.
    player.playWithReplyId(replyId);  // kept now: no second download
    player.stop();
    advance(3);
    EXPECT_EQ(reports->voicesEnded, 1) << "a stop is no end report";
    // Both plays together made only one request for the clip.
    EXPECT_EQ(server.requestsTo("/feedback/voice/" + replyId).size(), 1u);
}

}  // namespace
