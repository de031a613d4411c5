/*
 * A shared uploader that sends recording files to cloud storage one at a time: a call made while
 * one runs is queued behind it and started when it ends. Each upload has its own cancellation
 * flag, read by the transfer's cancellation signal. Progress goes to whichever delegate is set at
 * that moment and to a notification. A successful transfer reports code 2 and posts the cover.
 * Every end, success or not, starts the next queued upload and posts a notification with the part
 * counts. The reply to code 2 first marks the recording's "localVideos" row confirmed and then
 * goes on to the page.
 */
#include "publish/VideoUploadToQiniu.h"

#include "common/TipService.h"
#include "base/Base64.h"
#include "base/FileManager.h"
#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"
#include "base/URL.h"
#include "db/DBManager.h"
#include "kits/Push.h"
#include "net/HttpClient.h"
#include "net/RequestCodes.h"
#include "net/ServerReply.h"

namespace {

// The two server messages that isConfirmation takes as the upload being confirmed.
constexpr const char* kConfirmedMessage = "发布视频成功";
constexpr const char* kAlreadyStoredMessage = "用此凭证生成的七牛视频已存在";

// Takes the reply to code 2 first: the publish page that sent it may be gone, or busy with
// another recording, and a confirmation nobody records would leave the recording unconfirmed for
// good. Then hands the reply on to the receiver the request was sent for.
class UploadResultReceiver : public HttpClientDelegate {
public:
    // Holds the page strongly, so a page that was alive when code 2 was sent still gets the reply
    // after leaving; null when no page could take replies.
    explicit UploadResultReceiver(std::shared_ptr<HttpClientDelegate> page) : page_(std::move(page)) {}

    void requestFinished(const std::shared_ptr<net::HttpRequest>& request, int code, const base::Json& data) override {
        // The key comes from the request itself, not from the page, so the row is found even when
        // the page has moved on to another recording.
        const std::string key = VideoUploadToQiniu::videoKeyOf(request);
        if (code == kRequestUploadResult && !key.empty() && VideoUploadToQiniu::isConfirmation(ServerReply(data).msg())) {
            // The token is a credential: once the upload is confirmed nothing reads it again.
            DBManager::instance().initWithDBName("myDATABASE").updateWithTable(
                "localVideos", {{"uploadSeccuss", "1"}, {"token", ""}}, {{"videokey", key}});
        }
        // Forwarded only after the row is written, so a page that reads the row on this reply
        // finds it confirmed.
        if (page_) page_->requestFinished(request, code, data);
    }
    void requestFailed(const std::shared_ptr<net::HttpRequest>& request) override {
        if (page_) page_->requestFailed(request);
    }

private:
    std::shared_ptr<HttpClientDelegate> page_;
};

// Only a delegate that is also an HttpClientDelegate receives replies; any other delegate, or an
// expired one, yields an empty receiver.
std::weak_ptr<HttpClientDelegate> replyReceiver(const std::weak_ptr<VideoUploadToQiniuDelegate>& delegate) {
    return std::dynamic_pointer_cast<HttpClientDelegate>(delegate.lock());
}

// Replaces only the first "%@": with "%@视频上传成功" and the title "Race" the text is "Race视频上传成功"; a
// format without "%@" comes back unchanged.
std::string formatted(const char* format, const std::string& value) {
    std::string text = format;
    if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

}  // namespace

VideoUploadToQiniu& VideoUploadToQiniu::instance() {
    // Created once and never destroyed, so the completion and progress handlers that call
    // instance() always reach a live uploader.
    static VideoUploadToQiniu* uploader = new VideoUploadToQiniu();
    return *uploader;
}

std::weak_ptr<VideoUploadToQiniuDelegate> VideoUploadToQiniu::mydelegate() const {
    std::lock_guard lock(mutex_);
    return mydelegate_;
}

void VideoUploadToQiniu::setMydelegate(std::weak_ptr<VideoUploadToQiniuDelegate> delegate) {
    std::lock_guard lock(mutex_);
    mydelegate_ = std::move(delegate);
}

void VideoUploadToQiniu::setUploadConfig(net::CloudUploadConfig config) {
    std::lock_guard lock(mutex_);
    config_ = std::move(config);
}

size_t VideoUploadToQiniu::uploadsInFlight() const {
    std::lock_guard lock(mutex_);
    // The running upload counts as one, plus every queued one.
    return (running_ ? 1 : 0) + waiting_.size();
}

std::vector<std::string> VideoUploadToQiniu::filesInFlight() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> files;
    if (running_) files.push_back(running_->filePath);
    for (const auto& upload : waiting_) files.push_back(upload->filePath);
    return files;
}

// Reads only the running upload's flag; false when nothing runs, even if queued uploads are
// cancelled.
bool VideoUploadToQiniu::isCancle() const {
    std::lock_guard lock(mutex_);
    return running_ && running_->cancelled->load();
}

void VideoUploadToQiniu::CancleUpload() {
    std::lock_guard lock(mutex_);
    // Queued uploads are still started in turn, each with its flag already set.
    if (running_) running_->cancelled->store(true);
    for (auto& upload : waiting_) upload->cancelled->store(true);
}

void VideoUploadToQiniu::uploadToQiniu(const std::string& memberId, const std::string& videoKey,
                                      const std::string& token, const std::string& filePath,
                                      const std::string& coverPath, const std::string& videoTitle) {
    auto upload = std::make_shared<Upload>();
    *upload = Upload{memberId, videoKey, token, filePath, coverPath, videoTitle};
    {
        std::lock_guard lock(mutex_);
        // The one still running may be writing the same file's record: this one waits for its end.
        if (running_) {
            waiting_.push_back(upload);
            return;
        }
        // Claimed before the lock is released, so a concurrent call sees running_ set and queues.
        running_ = upload;
    }
    // Called outside the lock because the completion handler calls finished(), which takes the
    // same mutex.
    start(*upload);
}

void VideoUploadToQiniu::start(const Upload& upload) {
    net::CloudUploadConfig config;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock so a setUploadConfig during a start cannot change the config while
        // it is read.
        config = config_;
    }
    // Without a usable folder the upload runs without records.
    auto recorder = net::UploadResumeRecorder::create(base::files::join(base::Sandbox::documents(), "uploadRecorder/"));
    // The record name ignores the key and is the file path in base64url, so a later upload of the
    // same file finds the same record.
    net::CloudUploadManager manager(
        recorder, [](const std::string&, const std::string& path) { return base::base64URLEncode(path); }, config);

    net::CloudUploadOptions options;
    options.mimeType = "video/mp4";
    options.checkCrc = false;
    // The delegate is looked up at each report, so a page set as delegate after the start still
    // gets the progress.
    options.progressHandler = [](const std::string& key, float fraction) {
        base::NotificationCenter::defaultCenter().post(kuploadingNotification);
        if (auto delegate = instance().mydelegate().lock()) delegate->updateProgress(fraction, key);
    };
    // The flag is shared, so CancleUpload's store reaches this signal however the Upload is
    // copied.
    std::shared_ptr<std::atomic<bool>> cancelled = upload.cancelled;
    options.cancellationSignal = [cancelled] { return cancelled->load(); };
    manager.putFile(upload.filePath, upload.videoKey, upload.token, std::move(options),
                    [upload](const net::CloudUploadResponse& response, const std::string&) {
                        instance().finished(upload, response);
                    });
}

void VideoUploadToQiniu::finished(const Upload& upload, const net::CloudUploadResponse& response) {
    // A failed or cancelled transfer sends neither code 2 nor the cover. It only moves the queue
    // on.
    if (response.ok) {
        if (mydelegate().expired()) {
            // The publish page is gone: this is the user's only sign of the success.
            const std::string text = formatted("%@视频上传成功", upload.videoTitle);
            // When the local notification is not presented, the in-app tip shows the same text
            // instead.
            const bool onDesktop = kits::Push::shared().presentLocalNotificationNow({text, "default"});
            if (!onDesktop) {
                TipService::instance().show(text);
            }
        }
        postVideoUploadResult(upload.memberId, upload.videoKey, "1");
        postVideoCover(upload.coverPath, upload.videoKey);
    }
    std::shared_ptr<Upload> next;
    {
        std::lock_guard lock(mutex_);
        // Clearing running_ and claiming the next upload happen in one locked step, so a
        // concurrent uploadToQiniu cannot start a second transfer in between.
        running_.reset();
        if (!waiting_.empty()) {
            next = waiting_.front();
            waiting_.pop_front();
            running_ = next;
        }
    }
    // Posted after the queue moved on: a listener calling uploadsInFlight already counts the next
    // upload as running.
    base::NotificationCenter::defaultCenter().post(
        kuploadFinishNotification, nullptr, 0,
        base::Dictionary{{"ok", response.ok},
                         {"videoKey", upload.videoKey},
                         {"filePath", upload.filePath},
                         {"partCount", int64_t(response.partCount)},
                         {"partsHeld", int64_t(response.partsHeld)},
                         {"partsSent", int64_t(response.partsSent)}});
    // Started outside the lock for the same reason as in uploadToQiniu.
    if (next) start(*next);
}

void VideoUploadToQiniu::postVideoEntityBackToken(const std::string& memberId, const std::string& videoTitle,
                                                  const std::string& gameName, const std::string& width,
                                                  const std::string& height, const std::string& timeLength,
                                                  const std::string& channel) {
    RequestAction action;
    action.code = kRequestVideoMark;
    action.url = requestURL(action.code);
    action.param = {{"memberID", memberId}, {"videoTitle", videoTitle}, {"gameName", gameName},
                    {"width", width},       {"height", height},         {"time_length", timeLength},
                    {"channel", channel}};
    // The reply to code 1 goes straight to the page; nothing here records it.
    action.delegate = replyReceiver(mydelegate());
    HttpClient::instance().startQueueWithRequestAction(action);
}

void VideoUploadToQiniu::postVideoUploadResult(const std::string& memberId, const std::string& videoKey,
                                               const std::string& isSuccess) {
    RequestAction action;
    action.code = kRequestUploadResult;
    action.url = requestURL(action.code);
    action.param = {{"member_id", memberId}, {"videokey", videoKey}, {"is_success", isSuccess}};
    // The client holds a reply's receiver until the reply: this one lives as long as it must.
    auto receiver = std::make_shared<UploadResultReceiver>(replyReceiver(mydelegate()).lock());
    action.delegate = receiver;
    HttpClient::instance().startQueueWithRequestAction(action);
}

bool VideoUploadToQiniu::isConfirmation(const std::string& message) {
    return message == kConfirmedMessage || message == kAlreadyStoredMessage;
}

std::string VideoUploadToQiniu::videoKeyOf(const std::shared_ptr<net::HttpRequest>& request) {
    // The post values are searched first and then the URL query; the first "videokey" wins, and an
    // empty string means neither has one.
    if (!request) return {};
    for (const auto& [field, value] : request->postValues())
        if (field == "videokey") return value;
    auto url = base::URL::parse(request->url());
    if (!url) return {};
    for (const auto& [item, value] : base::parseQuery(url->query))
        if (item == "videokey") return value;
    return {};
}

void VideoUploadToQiniu::postVideoCover(const std::string& coverPath, const std::string& videoKey) {
    RequestAction action;
    action.code = kRequestUploadCover;
    // The key travels in the URL query because the body carries the cover file under "files";
    // videoKeyOf finds it there.
    action.url = requestURL(action.code, {{"videokey", videoKey}});
    action.uploadFile = coverPath;
    action.uploadKey = "files";
    action.delegate = replyReceiver(mydelegate());
    HttpClient::instance().startWithRequestAction(action);
}
