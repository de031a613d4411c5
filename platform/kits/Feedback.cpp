#include "kits/Feedback.h"

#include "base/Date.h"
#include "base/FileManager.h"
#include "base/Json.h"
#include "base/Sandbox.h"
#include "base/Settings.h"
#include "base/URL.h"
#include "net/HttpRequest.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cmath>

namespace kits {

namespace {

// The system's own descriptions of the failures the screens show.
const char* const kNotConnectedText = "似乎已断开与互联网的连接。";
const char* const kTimedOutText = "请求超时。";
const char* const kBadResponseText = "服务器响应错误。";

constexpr double kRequestTimeOut = 20;

std::string randomId() {
    unsigned char bytes[12];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    static const char* const digits = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        id += digits[b >> 4];
        id += digits[b & 15];
    }
    return id;
}

int64_t nowMillis() { return int64_t(std::floor(base::now() * 1000)); }

// Milliseconds of a row's "created_at", whatever the service wrote there.
double rowTime(const base::Value& row) {
    const auto& fields = row.toDictionary();
    auto it = fields.find("created_at");
    if (it == fields.end()) return 0;
    const double value = it->second.toDouble();
    return std::isfinite(value) ? value : 0;
}

std::string rowText(const base::Value& row, const std::string& key) { return kits::rowText(row.toDictionary(), key); }

std::optional<FeedbackError> errorOf(const net::HttpRequest& request) {
    const auto& error = request.error();
    if (error.code == net::ErrorCode::TimedOut) return FeedbackError{kFeedbackErrorTimedOut, kTimedOutText};
    if (error) return FeedbackError{kFeedbackErrorNotConnected, kNotConnectedText};
    return std::nullopt;
}

// The reply's "data" when the service accepted the request.
std::optional<base::Json> acceptedData(const net::HttpRequest& request) {
    if (request.responseStatusCode() != 200) return std::nullopt;
    auto reply = base::json::parse(request.responseString());
    if (!reply) return std::nullopt;
    // Only a plain yes: a lenient reading would take "-1", 1.5 or "1e30" for a post the service took.
    const base::Json& result = base::json::member(*reply, "result");
    const bool yes = (result.is_boolean() && result.get<bool>()) ||
                     (result.is_number_integer() && result.get<int64_t>() == 1);
    if (!yes) return std::nullopt;
    return base::json::member(*reply, "data");
}

base::Dictionary serviceRow(const base::Json& json) {
    base::Dictionary row;
    row["type"] = base::json::text(json, "type") == "user_reply" ? "user_reply" : "dev_reply";
    for (const char* key : {"content", "reply_id", "pic_id"}) {
        if (base::json::has(json, key)) row[key] = base::json::text(json, key);
    }
    // Kept as the service wrote them: the screens read times and lengths leniently.
    for (const char* key : {"created_at", "audio_length"}) {
        const auto& value = base::json::member(json, key);
        if (value.is_number_integer()) row[key] = value.get<int64_t>();
        else if (value.is_number()) row[key] = value.get<double>();
        else if (value.is_string()) row[key] = value.get<std::string>();
    }
    if (base::json::boolean(json, "audio")) row["audio"] = true;
    row["is_failed"] = false;
    return row;
}

}  // namespace

Feedback& Feedback::shared() {
    static Feedback* kit = new Feedback();
    return *kit;
}

Feedback::Feedback() {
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
    if (!store_ || store_->folder() != folder) store_ = std::make_unique<FeedbackStore>(folder);
    return *store_;
}

std::string Feedback::serviceURL(const std::string& path) {
    std::string base = base::Settings::shared().get("FeedbackServiceURL");
    if (!base.empty() && base.back() != '/') base += '/';
    return base + path;
}

std::string Feedback::faqURL() {
    auto& kit = shared();
    std::string key;
    {
        std::lock_guard lock(kit.mutex_);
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
    const std::string resendId = message.count("reply_id") ? message.at("reply_id").toString() : std::string();
    if (!resendId.empty()) {
        auto it = std::find_if(rows.begin(), rows.end(), [&](const base::Value& r) { return rowText(r, "reply_id") == resendId; });
        // Only the user's own rows that are still there go out again.
        if (it == rows.end() || rowText(*it, "type") != "user_reply") return reportPost(std::nullopt);
        row = it->toDictionary();
        rows.erase(it);
    } else if (auto content = message.find("content"); content != message.end()) {
        row["content"] = content->second.toString();
    } else if (auto image = message.find(kFeedbackMediaImageKey); image != message.end()) {
        const auto& bytes = image->second.toData();
        const std::string picId = "local-" + randomId();
        if (!kept.savePicture(picId, std::string(bytes.begin(), bytes.end()))) return reportPost(std::nullopt);
        row["pic_id"] = picId;
    } else {
        return;
    }
    if (!resendId.empty()) row["reply_id"] = resendId;
    else row["reply_id"] = randomId();
    row["type"] = "user_reply";
    row["created_at"] = nowMillis();
    row["is_failed"] = false;
    rows.push_back(row);
    kept.saveRows(std::move(rows));
    send(row);
}

std::shared_ptr<net::HttpRequest> Feedback::serviceRequest(const std::string& path) {
    auto request = net::HttpRequest::create(serviceURL(path));
    request->setTimeOutSeconds(kRequestTimeOut);
    {
        std::lock_guard lock(mutex_);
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
        request->setFile(kept.picturePath(picId), "media_image");
    } else {
        request->addPostValue("content", rowText(row, "content"));
    }
    ++inFlight_;
    auto done = [this, replyId, picId](const std::shared_ptr<net::HttpRequest>& reply) {
        --inFlight_;
        auto error = errorOf(*reply);
        auto data = error ? std::nullopt : acceptedData(*reply);
        if (!error && !data) error = FeedbackError{kFeedbackErrorBadServerResponse, kBadResponseText};
        base::Dictionary accepted;
        if (data) {
            accepted = serviceRow(*data);
            // The service names the picture it now keeps; the copy made at the post serves under it too.
            const std::string servicePicId = rowText(accepted, "pic_id");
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
    base::Array rows = store().rows();
    for (auto& value : rows) {
        if (rowText(value, "reply_id") != replyId) continue;
        base::Dictionary row = value.toDictionary();
        row["is_failed"] = error.has_value();
        if (!error) {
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
        if (!data) return reportGet(error);
        // The service's rows replace what it knew before; rows it has not taken yet (pending or
        // failed posts) stay, and everything is kept in time order.
        base::Array merged;
        std::vector<std::string> known;
        for (const auto& json : base::json::array(*data)) {
            base::Dictionary row = serviceRow(json);
            const std::string id = rowText(row, "reply_id");
            if (id.empty() || std::find(known.begin(), known.end(), id) != known.end()) continue;
            known.push_back(id);
            merged.push_back(row);
        }
        for (const auto& row : store().rows()) {
            const std::string id = rowText(row, "reply_id");
            if (std::find(known.begin(), known.end(), id) == known.end()) merged.push_back(row);
        }
        std::stable_sort(merged.begin(), merged.end(),
                         [](const base::Value& a, const base::Value& b) { return rowTime(a) < rowTime(b); });
        std::vector<std::string> missing;
        for (const auto& row : merged) {
            const std::string picId = rowText(row, "pic_id");
            if (!picId.empty() && !store().hasPicture(picId)) missing.push_back(picId);
        }
        store().saveRows(std::move(merged));
        fetchPictures(std::move(missing), std::nullopt);
    };
    request->setCompletionHandler(done);
    request->setFailedHandler(done);
    request->startAsynchronous();
}

void Feedback::fetchPictures(std::vector<std::string> picIds, std::optional<FeedbackError> error) {
    if (picIds.empty()) return reportGet(error);
    const std::string picId = picIds.back();
    picIds.pop_back();
    auto request = net::HttpRequest::download(serviceURL("pic/" + base::percentEscape(picId)));
    ++inFlight_;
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
    if (auto delegate = delegate_.lock()) delegate->feedbackPostFinished(error);
}

void Feedback::reportGet(const std::optional<FeedbackError>& error) {
    if (auto delegate = delegate_.lock()) delegate->feedbackGetFinished(error);
}

}  // namespace kits
