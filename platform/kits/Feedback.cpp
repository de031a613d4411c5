/*
 * Runs the feedback conversation against a remote service: posting text, pictures and contact
 * details, fetching replies, and keeping everything in a FeedbackStore under the Library folder. A
 * post first saves a user row with a fresh reply_id and is_failed false, then sends it. The reply
 * handler marks that row failed or adopts the service's picture id, then tells the delegate.
 * Pictures are prepared on a serial queue and hop back to the main run loop before the rows
 * change. A fetch merges the service's rows with unsent local ones, then downloads missing
 * pictures one at a time before reporting. inFlight_ rises with each request or picture
 * preparation and falls in its handler.
 */
#include "kits/Feedback.h"

#include "base/Date.h"
#include "base/DispatchQueue.h"
#include "base/FileManager.h"
#include "base/Json.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"
#include "base/Settings.h"
#include "base/URL.h"
#include "net/HttpRequest.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kits {

namespace {

// The system's own descriptions of the failures the screens show.
const char* const kNotConnectedText = "似乎已断开与互联网的连接。";
const char* const kTimedOutText = "请求超时。";
const char* const kBadResponseText = "服务器响应错误。";
// refusalOf ends this text either with punctuation alone or followed by the service's own reason.
const char* const kRefusedText = "反馈服务拒收了这条消息";
const char* const kUnreadablePictureText = "无法读取这张照片。";
const char* const kPictureTooLargeText = "这张照片太大，无法发送。";

// Each try at a picture too large after scaling keeps this part of its sides.
constexpr double kPictureShrink = 0.7;
// With an allowed side of 1000, the tries use sides 1000, 700, 490 and 343, each re-encoded as
// JPEG at quality 0.8.
constexpr int kPictureTries = 4;
constexpr double kPictureQuality = 0.8;

// Seconds, as passed to setTimeOutSeconds for every service request.
constexpr double kRequestTimeOut = 20;

std::string randomId() {
    unsigned char bytes[12];
    // Twelve random bytes give a 24-character lowercase hex id. If the generator fails, the id is
    // the empty string.
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    static const char* const digits = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        id += digits[b >> 4];
        id += digits[b & 15];
    }
    return id;
}

// Scales base::now() by 1000 and floors it, so the stored created_at is an integer.
int64_t nowMillis() { return int64_t(std::floor(base::now() * 1000)); }

// Milliseconds of a row's "created_at", whatever the service wrote there.
double rowTime(const base::Value& row) {
    const auto& fields = row.toDictionary();
    auto it = fields.find("created_at");
    // A row with no created_at, or a non-finite one, counts as 0, so get() sorts it ahead of rows
    // with positive times.
    if (it == fields.end()) return 0;
    const double value = it->second.toDouble();
    return std::isfinite(value) ? value : 0;
}

std::string rowText(const base::Value& row, const std::string& key) { return kits::rowText(row.toDictionary(), key); }

std::optional<FeedbackError> errorOf(const net::HttpRequest& request) {
    const auto& error = request.error();
    // Only a timeout gets its own code. Any other transport error is reported as not connected.
    // With no error, judging the HTTP status is left to the callers.
    if (error.code == net::ErrorCode::TimedOut) return FeedbackError{kFeedbackErrorTimedOut, kTimedOutText};
    if (error) return FeedbackError{kFeedbackErrorNotConnected, kNotConnectedText};
    return std::nullopt;
}

// A refusal the service means for good: it took the request and will not have it, and the same
// request would fare no better. Its own reason, when it gives one, is passed on.
std::optional<FeedbackError> refusalOf(const net::HttpRequest& request) {
    const int status = request.responseStatusCode();
    // 408 and 429 may succeed if tried again, so they are not refusals, and neither is a 5xx or a
    // success status. A 404 with {"msg":"x"} becomes the refusal text followed by x.
    if (status < 400 || status >= 500 || status == 408 || status == 429) return std::nullopt;
    std::string reason;
    if (auto reply = base::json::parse(request.responseString())) reason = base::json::text(*reply, "msg");
    // A reason over 200 bytes is dropped, and the plain text is used instead.
    if (reason.size() > 200) reason.clear();
    return FeedbackError{kFeedbackErrorRefused, reason.empty() ? std::string(kRefusedText) + "。"
                                                               : std::string(kRefusedText) + "：" + reason};
}

// The reply's "data" when the service accepted the request.
std::optional<base::Json> acceptedData(const net::HttpRequest& request) {
    if (request.responseStatusCode() != 200) return std::nullopt;
    auto reply = base::json::parse(request.responseString());
    if (!reply) return std::nullopt;
    // Only a plain yes: a lenient reading would take "-1", 1.5 or "1e30" for a post the service took.
    const base::Json& result = base::json::member(*reply, "result");
    // {"result":true} and {"result":1} are accepted. {"result":"1"} and {"result":2} are not, and
    // the caller then looks for a refusal or reports a bad response.
    const bool yes = (result.is_boolean() && result.get<bool>()) ||
                     (result.is_number_integer() && result.get<int64_t>() == 1);
    if (!yes) return std::nullopt;
    return base::json::member(*reply, "data");
}

base::Dictionary serviceRow(const base::Json& json) {
    base::Dictionary row;
    // Any type other than user_reply is stored as dev_reply, so the screens only meet those two.
    row["type"] = base::json::text(json, "type") == "user_reply" ? "user_reply" : "dev_reply";
    for (const char* key : {"content", "reply_id", "pic_id"}) {
        // Copied as text only when present, so a reply without pic_id gets no pic_id key at all.
        if (base::json::has(json, key)) row[key] = base::json::text(json, key);
    }
    // Kept as the service wrote them: the screens read times and lengths leniently.
    for (const char* key : {"created_at", "audio_length"}) {
        const auto& value = base::json::member(json, key);
        if (value.is_number_integer()) row[key] = value.get<int64_t>();
        else if (value.is_number()) row[key] = value.get<double>();
        else if (value.is_string()) row[key] = value.get<std::string>();
    }
    // The audio flag is set only when true; an absent key means no audio.
    if (base::json::boolean(json, "audio")) row["audio"] = true;
    // Rows from the service have been accepted, so they start unmarked.
    row["is_failed"] = false;
    return row;
}

}  // namespace

std::shared_ptr<Feedback> Feedback::sharedPointer() {
    // Never destroyed: a screen or a request may still reach it while the process exits.
    static auto* kit = new std::shared_ptr<Feedback>(new Feedback());
    return *kit;
}

Feedback& Feedback::shared() { return *sharedPointer(); }

Feedback::Feedback() {
    // Voice replies are looked up in the current store by reply id, or else fetched from the
    // service's voice/ path with the id escaped. Capturing this relies on the kit never being
    // destroyed.
    player_.setSources([this](const std::string& replyId) { return store().audioPath(replyId); },
                       [](const std::string& replyId) { return serviceURL("voice/" + base::percentEscape(replyId)); });
}

void Feedback::setAppkey(const std::string& appKey) {
    std::lock_guard lock(mutex_);
    appKey_ = appKey;
}

bool Feedback::hasAppkey() const {
    std::lock_guard lock(mutex_);
    return !appKey_.empty();
}

void Feedback::setLogEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    logEnabled_ = enabled;
}

bool Feedback::isLogEnabled() const {
    std::lock_guard lock(mutex_);
    return logEnabled_;
}

void Feedback::setFeedbackViewController(std::shared_ptr<ui::ViewController> controller, bool pushed) {
    std::lock_guard lock(mutex_);
    controller_ = std::move(controller);
    pushed_ = pushed;
}

std::shared_ptr<ui::ViewController> Feedback::feedbackViewController() const {
    std::lock_guard lock(mutex_);
    return controller_;
}

bool Feedback::pushesFeedbackViewController() const {
    std::lock_guard lock(mutex_);
    return pushed_;
}

FeedbackStore& Feedback::store() {
    const std::string folder = base::files::join(base::Sandbox::library(), "Feedback");
    // A new store is made whenever the Library folder differs from the current store's, so a
    // changed home gets its own conversation. Otherwise the same store is reused.
    if (!store_ || store_->folder() != folder) store_ = std::make_unique<FeedbackStore>(folder);
    return *store_;
}

std::string Feedback::serviceURL(const std::string& path) {
    std::string base = base::Settings::shared().get("FeedbackServiceURL");
    // A base of "svc/api" and the path "post" give "svc/api/post". An unset setting leaves only
    // the path.
    if (!base.empty() && base.back() != '/') base += '/';
    return base + path;
}

std::string Feedback::faqURL() {
    auto& kit = shared();
    std::string key;
    {
        std::lock_guard lock(kit.mutex_);
        // The key is copied under the lock and the URL is built outside it. With no key, the URL
        // is the empty string.
        key = kit.appKey_;
    }
    if (key.empty()) return {};
    return serviceURL("faq") + "?app_key=" + base::percentEscape(key);
}

base::Array Feedback::topicAndReplies() { return store().rows(); }

base::Dictionary Feedback::contactInfo() { return store().contactInfo(); }

std::shared_ptr<ui::Image> Feedback::imageForPicId(const std::string& picId) { return store().picture(picId); }

std::shared_ptr<ui::Image> Feedback::thumbnailForPicId(const std::string& picId) { return store().thumbnail(picId); }

void Feedback::post(const base::Dictionary& message) {
    auto& kept = store();
    base::Array rows = kept.rows();
    base::Dictionary row;
    // A message with reply_id is a resend and wins over content, which wins over an image. A
    // message with none of the three does nothing and reports nothing.
    const std::string resendId = message.count("reply_id") ? message.at("reply_id").toString() : std::string();
    if (!resendId.empty()) {
        // An unknown id, or a developer's row, sends nothing, yet the delegate still hears of a
        // finish with no error.
        auto it = std::find_if(rows.begin(), rows.end(), [&](const base::Value& r) { return rowText(r, "reply_id") == resendId; });
        // Only the user's own rows that are still there go out again.
        if (it == rows.end() || rowText(*it, "type") != "user_reply") return reportPost(std::nullopt);
        // The resent row is taken out and appended again below with a new created_at. It moves to
        // the end of the conversation but keeps its reply_id.
        row = it->toDictionary();
        rows.erase(it);
    } else if (auto content = message.find("content"); content != message.end()) {
        row["content"] = content->second.toString();
    } else if (auto image = message.find(kFeedbackMediaImageKey); image != message.end()) {
        // Image bytes go through preparePicture, which adds its own row once the picture is ready.
        return preparePicture(nullptr, image->second.toData());
    } else {
        return;
    }
    if (!resendId.empty()) row["reply_id"] = resendId;
    else row["reply_id"] = randomId();
    row["type"] = "user_reply";
    row["created_at"] = nowMillis();
    row["is_failed"] = false;
    rows.push_back(row);
    // The row is stored before sending, so the screens show it at once and finishPost can find it
    // by reply_id when the reply arrives.
    kept.saveRows(std::move(rows));
    send(row);
}

void Feedback::postPicture(std::shared_ptr<const ui::Image> picture) {
    // A null picture is ignored, and nothing is reported.
    if (picture) preparePicture(std::move(picture), std::nullopt);
}

namespace {

struct PreparedPicture {
    std::string bytes;
    std::shared_ptr<ui::Image> thumbnail;
    std::string failure;
};

bool isJpegOrPng(const base::Data& bytes) {
    // Checks only the PNG signature and the JPEG start-of-image marker. prepare re-encodes bytes
    // in any other format.
    return (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0) ||
           (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF);
}

// Away from the main thread: a picture as the service takes it. Bytes that already fit go as
// they are; anything else is scaled to the longest side allowed and encoded, smaller each time
// it is still too large.
PreparedPicture prepare(std::shared_ptr<const ui::Image> picture, const std::optional<base::Data>& bytes) {
    PreparedPicture prepared;
    // When only bytes are given, they are decoded here. Undecodable bytes or a zero-sized picture
    // fail as unreadable.
    if (!picture && bytes) picture = ui::Image::withData(*bytes);
    if (!picture || picture->pixelWidth() <= 0 || picture->pixelHeight() <= 0) {
        prepared.failure = kUnreadablePictureText;
        return prepared;
    }
    const double longest = std::max(picture->pixelWidth(), picture->pixelHeight());
    std::shared_ptr<const ui::Image> sent = picture;
    // Bytes pass unchanged only when they meet all three limits: the longest side, the byte size,
    // and PNG or JPEG format.
    if (bytes && longest <= kFeedbackPictureLongestSide && bytes->size() <= kFeedbackMaxPictureBytes && isJpegOrPng(*bytes)) {
        prepared.bytes.assign(bytes->begin(), bytes->end());
    } else {
        double side = std::min<double>(longest, kFeedbackPictureLongestSide);
        for (int attempt = 0; attempt < kPictureTries; ++attempt, side = std::floor(side * kPictureShrink)) {
            // A 3000×2000 picture with an allowed side of 1000 scales by 1/3 to 1000×667. A
            // picture already within the side has factor 1 on the first try and is only
            // re-encoded.
            const double factor = side / longest;
            if (factor < 1) {
                const ui::Size size{std::max(1.0, std::round(picture->pixelWidth() * factor)),
                                    std::max(1.0, std::round(picture->pixelHeight() * factor))};
                auto scaled = picture->scaledTo(size, 1);
                // A failed scale stops the tries, and the empty bytes then report the picture as
                // too large.
                if (!scaled) break;
                sent = scaled;
            }
            const auto encoded = sent->jpegData(kPictureQuality);
            if (!encoded.empty() && encoded.size() <= kFeedbackMaxPictureBytes) {
                prepared.bytes.assign(encoded.begin(), encoded.end());
                break;
            }
        }
        if (prepared.bytes.empty()) {
            prepared.failure = kPictureTooLargeText;
            return prepared;
        }
    }
    // The thumbnail is made from the image actually sent, whether scaled or not.
    prepared.thumbnail = FeedbackStore::makeThumbnail(*sent);
    return prepared;
}

}  // namespace

void Feedback::preparePicture(std::shared_ptr<const ui::Image> picture, std::optional<base::Data> bytes) {
    // Made on first use. Because the queue is serial, pictures are prepared in the order they were
    // posted.
    if (!pictureQueue_) pictureQueue_ = base::DispatchQueue::serial("feedback.pictures");
    const std::string picId = "local-" + randomId();
    // The path is fixed now, against the current home, and checked again once back on the main
    // loop.
    const std::string path = store().picturePath(picId);
    ++inFlight_;
    ++preparing_;
    // Runs on the picture queue and leaves the rows alone. They change only after the hop back to
    // the main run loop below.
    pictureQueue_->async([this, picture = std::move(picture), bytes = std::move(bytes), picId, path] {
        auto prepared = std::make_shared<PreparedPicture>(prepare(picture, bytes));
        if (prepared->failure.empty() && !FeedbackStore::writePicture(path, prepared->bytes, prepared->thumbnail.get()))
            prepared->failure = kUnreadablePictureText;
        // The encoded bytes are on disk by now, so clearing them keeps the copy handed to the main
        // loop small.
        prepared->bytes.clear();
        base::RunLoop::main().post([this, prepared, picId, path] {
            --inFlight_;
            --preparing_;
            // Preparation failures and write failures both reach the delegate as refusals carrying
            // the picture's failure text, and no row is added.
            if (!prepared->failure.empty()) return reportPost(FeedbackError{kFeedbackErrorRefused, prepared->failure});
            // The home moved meanwhile: the picture is not where the conversation now lives.
            if (store().picturePath(picId) != path) return reportPost(FeedbackError{kFeedbackErrorRefused, kUnreadablePictureText});
            base::Dictionary row{{"pic_id", picId},
                                 {"reply_id", randomId()},
                                 {"type", "user_reply"},
                                 {"created_at", nowMillis()},
                                 {"is_failed", false}};
            // Rows are read here rather than before preparing, so rows added while the picture was
            // being prepared are kept.
            base::Array rows = store().rows();
            rows.push_back(row);
            store().saveRows(std::move(rows));
            send(row);
        });
    });
}

std::shared_ptr<net::HttpRequest> Feedback::serviceRequest(const std::string& path) {
    auto request = net::HttpRequest::create(serviceURL(path));
    request->setTimeOutSeconds(kRequestTimeOut);
    {
        std::lock_guard lock(mutex_);
        // setAppkey writes the key under this same lock.
        request->addPostValue("app_key", appKey_);
    }
    request->addPostValue("uid", store().userId());
    return request;
}

void Feedback::send(const base::Dictionary& row) {
    auto& kept = store();
    auto request = serviceRequest("post");
    const std::string replyId = rowText(row, "reply_id");
    request->addPostValue("reply_id", replyId);
    const std::string picId = rowText(row, "pic_id");
    if (!picId.empty()) {
        // A picture row uploads its stored file as media_image. Any other row sends its content
        // text, which is empty if the row has none.
        request->setFile(kept.picturePath(picId), "media_image");
    } else {
        request->addPostValue("content", rowText(row, "content"));
    }
    ++inFlight_;
    // Installed as both the completion and the failure handler. It works out the outcome itself
    // from the request's error and reply.
    auto done = [this, replyId, picId](const std::shared_ptr<net::HttpRequest>& reply) {
        --inFlight_;
        auto error = errorOf(*reply);
        auto data = error ? std::nullopt : acceptedData(*reply);
        // The outcome is decided in this order: transport error, accepted data, permanent refusal,
        // and otherwise a bad server response.
        if (!error && !data) error = refusalOf(*reply);
        if (!error && !data) error = FeedbackError{kFeedbackErrorBadServerResponse, kBadResponseText};
        base::Dictionary accepted;
        if (data) {
            accepted = serviceRow(*data);
            // The service names the picture it now keeps; the copy made at the post serves under it too.
            const std::string servicePicId = rowText(accepted, "pic_id");
            // A post as local-ab12 answered with pic_id 987 copies the file to 987. The row, which
            // adopts 987 in finishPost, then still finds its picture.
            if (!picId.empty() && !servicePicId.empty() && servicePicId != picId) {
                if (auto bytes = base::files::readFile(store().picturePath(picId))) store().savePicture(servicePicId, *bytes);
            }
        }
        finishPost(replyId, error, accepted);
    };
    request->setCompletionHandler(done);
    request->setFailedHandler(done);
    request->startAsynchronous();
}

void Feedback::finishPost(const std::string& replyId, const std::optional<FeedbackError>& error,
                          const base::Dictionary& accepted) {
    // Rows are read afresh, so posts made while this one was in flight stay. A row deleted
    // meanwhile is simply not found, yet the delegate still hears the outcome.
    base::Array rows = store().rows();
    for (auto& value : rows) {
        if (rowText(value, "reply_id") != replyId) continue;
        base::Dictionary row = value.toDictionary();
        row["is_failed"] = error.has_value();
        if (!error) {
            // Only on success does the row take the service's picture id. A failed row keeps its
            // local id for a resend.
            if (auto pic = accepted.find("pic_id"); pic != accepted.end()) row["pic_id"] = pic->second;
        }
        value = row;
    }
    store().saveRows(std::move(rows));
    reportPost(error);
}

void Feedback::updateContactInfo(const base::Dictionary& contactInfo) {
    auto& kept = store();
    base::Dictionary info = normalisedContactInfo(contactInfo);
    // is_failed is a local mark, so it is left out of both the saved and the uploaded details.
    info.erase("is_failed");
    kept.saveContactInfo(info);
    auto request = serviceRequest("contact");
    for (const char* field : {"qq", "phone", "email", "plain"})
        request->addPostValue(field, contactValue(info, std::string("contact.") + field));
    ++inFlight_;
    auto done = [this, info](const std::shared_ptr<net::HttpRequest>& reply) {
        --inFlight_;
        auto error = errorOf(*reply);
        if (!error && !acceptedData(*reply)) error = FeedbackError{kFeedbackErrorBadServerResponse, kBadResponseText};
        // Details changed again meanwhile are newer than this upload's outcome.
        auto stored = store().contactInfo();
        stored.erase("is_failed");
        // The outcome is recorded only while the stored details still equal the uploaded ones. A
        // failure sets is_failed; a success saves the details without it.
        if (stored == info) {
            if (error) stored["is_failed"] = true;
            store().saveContactInfo(stored);
        }
        reportPost(error);
    };
    request->setCompletionHandler(done);
    request->setFailedHandler(done);
    request->startAsynchronous();
}

void Feedback::get() {
    auto request = serviceRequest("replies");
    ++inFlight_;
    auto done = [this](const std::shared_ptr<net::HttpRequest>& reply) {
        --inFlight_;
        auto error = errorOf(*reply);
        auto data = error ? std::nullopt : acceptedData(*reply);
        if (!error && !data) error = FeedbackError{kFeedbackErrorBadServerResponse, kBadResponseText};
        // Without accepted data the fetch ends here, and the stored rows are left as they were.
        if (!data) return reportGet(error);
        // The service's rows replace what it knew before; rows it has not taken yet (pending or
        // failed posts) stay, and everything is kept in time order.
        base::Array merged;
        std::vector<std::string> known;
        for (const auto& json : base::json::array(*data)) {
            base::Dictionary row = serviceRow(json);
            const std::string id = rowText(row, "reply_id");
            // Service rows without an id are dropped. Of several rows sharing one id, only the
            // first is kept.
            if (id.empty() || std::find(known.begin(), known.end(), id) != known.end()) continue;
            known.push_back(id);
            merged.push_back(row);
        }
        for (const auto& row : store().rows()) {
            const std::string id = rowText(row, "reply_id");
            // Matching is by reply_id alone. A local row with an empty id is never in known, so it
            // always stays.
            if (std::find(known.begin(), known.end(), id) == known.end()) merged.push_back(row);
        }
        // The sort is stable, so rows with equal times keep the service's rows ahead of local
        // ones.
        std::stable_sort(merged.begin(), merged.end(),
                         [](const base::Value& a, const base::Value& b) { return rowTime(a) < rowTime(b); });
        std::vector<std::string> missing;
        for (const auto& row : merged) {
            const std::string picId = rowText(row, "pic_id");
            if (!picId.empty() && !store().hasPicture(picId)) missing.push_back(picId);
        }
        // Rows are saved before the pictures arrive. The delegate hears of the fetch only after
        // the last download.
        store().saveRows(std::move(merged));
        fetchPictures(std::move(missing), std::nullopt);
    };
    request->setCompletionHandler(done);
    request->setFailedHandler(done);
    request->startAsynchronous();
}

void Feedback::fetchPictures(std::vector<std::string> picIds, std::optional<FeedbackError> error) {
    if (picIds.empty()) return reportGet(error);
    // Downloads go one at a time from the back of the list, each started from the previous one's
    // handler.
    const std::string picId = picIds.back();
    picIds.pop_back();
    auto request = net::HttpRequest::download(serviceURL("pic/" + base::percentEscape(picId)));
    ++inFlight_;
    // The error given by get() is carried unchanged to the final reportGet.
    auto done = [this, picId, rest = std::move(picIds), error](const std::shared_ptr<net::HttpRequest>& reply) mutable {
        --inFlight_;
        // A picture that cannot be had leaves its row without one; the fetch itself succeeded.
        if (!reply->error()) store().savePicture(picId, reply->responseString());
        fetchPictures(std::move(rest), error);
    };
    request->setCompletionHandler(done);
    request->setFailedHandler(done);
    request->startAsynchronous();
}

void Feedback::reportPost(const std::optional<FeedbackError>& error) {
    // The delegate is held weakly, so once it is gone, outcomes are dropped.
    if (auto delegate = delegate_.lock()) delegate->feedbackPostFinished(error);
}

void Feedback::reportGet(const std::optional<FeedbackError>& error) {
    if (auto delegate = delegate_.lock()) delegate->feedbackGetFinished(error);
}

}  // namespace kits
