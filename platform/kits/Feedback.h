#pragma once
// User-feedback kit, kept locally. The conversation with the support team, the user's contact
// details and the pictures live in the app's Library ("Library/Feedback/"); they are exchanged
// with the feedback service named by the "FeedbackServiceURL" setting. At start-up the app hands
// the kit its key and the one screen that shows the conversation.
//
// Everything here runs on the main thread; every report reaches the data delegate there, once per
// post, contact upload or fetch.

#include "base/Value.h"
#include "kits/FeedbackAudioPlayer.h"
#include "kits/FeedbackStore.h"
#include "ui/Image.h"
#include "ui/ViewController.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace base {
class DispatchQueue;
}

namespace net {
class HttpRequest;
}

namespace kits {

// The system's error codes for what the screens tell apart.
inline constexpr int kFeedbackErrorNotConnected = -1009;
inline constexpr int kFeedbackErrorTimedOut = -1001;
inline constexpr int kFeedbackErrorBadServerResponse = -1011;
// The kit's own: the service refused the message for good (or a picture could not be made into
// one it takes), so sending it again would fail again. The description says why.
inline constexpr int kFeedbackErrorRefused = 1;

struct FeedbackError {
    int code = 0;
    std::string localizedDescription;
};

// The key under which a post carries a picture: JPEG or PNG bytes as base::Data.
inline constexpr const char* kFeedbackMediaImageKey = "media_image";
// The largest picture the feedback service takes.
inline constexpr size_t kFeedbackMaxPictureBytes = size_t(10) << 20;
// A picture goes up with its longer side at most this many pixels: a phone's photo of 12 or 24
// megapixels, re-encoded whole, is larger than the service takes and slow to send, and the support
// team needs no more to read a screen or an error message.
inline constexpr int kFeedbackPictureLongestSide = 2048;

class FeedbackDataDelegate {
public:
    virtual ~FeedbackDataDelegate() = default;
    virtual void feedbackGetFinished(const std::optional<FeedbackError>& /*error*/) {}
    virtual void feedbackPostFinished(const std::optional<FeedbackError>& /*error*/) {}
    virtual void feedbackStopPlayback() {}
};

// What the feedback screen asks of whoever serves it; the kit itself does.
class ChatViewDelegate {
public:
    virtual ~ChatViewDelegate() = default;
    virtual bool respondsToReloadData() const { return false; }
    virtual bool respondsToSendButtonPressed() const { return false; }
    virtual bool respondsToUpdateUserInfo() const { return false; }
    virtual void reloadData() {}
    virtual void sendButtonPressed(const base::Dictionary& /*message*/) {}
    virtual void updateUserInfo(const base::Dictionary& /*contactInfo*/) {}
};

class Feedback : public ChatViewDelegate {
public:
    static Feedback& shared();
    // The same kit as a delegate that screens hold weakly; it lives for the whole process.
    static std::shared_ptr<Feedback> sharedPointer();

    void setAppkey(const std::string& appKey);
    bool hasAppkey() const;
    void setLogEnabled(bool enabled);
    bool isLogEnabled() const;

    // The one feedback screen of the run; every caller presents it modally. `pushed` is what the
    // start-up asked for; the screen is modal whatever it says.
    void setFeedbackViewController(std::shared_ptr<ui::ViewController> controller, bool pushed);
    std::shared_ptr<ui::ViewController> feedbackViewController() const;
    bool pushesFeedbackViewController() const;

    // The conversation, oldest first; each row a dictionary with "type", "content", "created_at",
    // "reply_id", "is_failed", "pic_id", "audio", "audio_length".
    base::Array topicAndReplies();
    // {"contact": {"qq","phone","email","plain"}} plus "is_failed" when the last upload failed;
    // four empty texts when nothing is stored.
    base::Dictionary contactInfo();

    // Appends the pending row at once and sends it: {"content": text}, or a row of the conversation
    // to send again (removed and appended anew). {"media_image": data} goes as postPicture does.
    void post(const base::Dictionary& message);
    // Sends a picture: away from the main thread it is scaled to fit kFeedbackPictureLongestSide
    // and encoded within kFeedbackMaxPictureBytes, with its thumbnail; its pending row joins the
    // conversation once it is ready, and the post's end is reported as any post's. A picture that
    // cannot be made fit is reported refused, and no row is made.
    void postPicture(std::shared_ptr<const ui::Image> picture);
    // Stores the details at once (owner-only file) and uploads them.
    void updateContactInfo(const base::Dictionary& contactInfo);
    // Fetches the support team's replies into the conversation, with their pictures.
    void get();

    std::shared_ptr<ui::Image> imageForPicId(const std::string& picId);
    std::shared_ptr<ui::Image> thumbnailForPicId(const std::string& picId);

    // The support team's FAQ page; empty without an application key.
    static std::string faqURL();
    // The voice input of the kit; nothing turns it on.
    bool audioEnabled() const { return false; }
    FeedbackAudioPlayer& audioPlayer() { return player_; }

    void setDelegate(std::weak_ptr<FeedbackDataDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<FeedbackDataDelegate> delegate() const { return delegate_.lock(); }

    // Exchanges with the service still under way, pictures being made ready to send included.
    int requestsInFlight() const { return inFlight_; }
    int picturesBeingPrepared() const { return preparing_; }

    // ChatViewDelegate
    bool respondsToReloadData() const override { return true; }
    bool respondsToSendButtonPressed() const override { return true; }
    bool respondsToUpdateUserInfo() const override { return true; }
    void reloadData() override { get(); }
    void sendButtonPressed(const base::Dictionary& message) override { post(message); }
    void updateUserInfo(const base::Dictionary& contactInfo) override { updateContactInfo(contactInfo); }

private:
    Feedback();
    // The store of the current home (the home changes between tests and when the app moves).
    FeedbackStore& store();
    static std::string serviceURL(const std::string& path);
    // A form request to the service, naming the app and this device.
    std::shared_ptr<net::HttpRequest> serviceRequest(const std::string& path);
    void send(const base::Dictionary& row);
    void preparePicture(std::shared_ptr<const ui::Image> picture, std::optional<base::Data> bytes);
    void finishPost(const std::string& replyId, const std::optional<FeedbackError>& error, const base::Dictionary& reply);
    void reportPost(const std::optional<FeedbackError>& error);
    void reportGet(const std::optional<FeedbackError>& error);
    void fetchPictures(std::vector<std::string> picIds, std::optional<FeedbackError> error);

    mutable std::mutex mutex_;
    std::string appKey_;
    bool logEnabled_ = true;
    std::shared_ptr<ui::ViewController> controller_;
    bool pushed_ = false;

    std::unique_ptr<FeedbackStore> store_;
    std::weak_ptr<FeedbackDataDelegate> delegate_;
    FeedbackAudioPlayer player_;
    int inFlight_ = 0;
    int preparing_ = 0;
    // Pictures are made ready one at a time, so that their rows come in the order they were sent.
    std::shared_ptr<base::DispatchQueue> pictureQueue_;
};

}  // namespace kits
