/*
 * Serves the feedback routes from in-memory maps guarded by one mutex: conversations keyed "app
 * key/device id", pictures by id, and voice clip lengths by reply id. open() loads these maps from
 * the kept state and drops entries that fail its checks. Each handler that changes a map calls
 * keep() while still holding the lock, and keep() rewrites the whole state. Ids come from one
 * counter shared by pictures ("p") and replies ("r"), and times from a millisecond clock that is
 * forced to rise. Both are kept, so a restart continues them. Voice clips are never stored as
 * files: each request renders one from its length.
 */
#include "FeedbackArea.h"

#include "base/FileManager.h"
#include "base/Json.h"
#include "base/URL.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace devserver {

namespace {

// Limits on a text row's bytes and on a voice clip's length; the loaded state and the support
// route both enforce the 60 s bound.
constexpr size_t kMaxContentBytes = 20000;
constexpr double kMaxVoiceSeconds = 60;
constexpr int kVoiceSampleRate = 8000;
// Far more than a desktop's use of the stand-in writes; a longer file is damaged.
constexpr size_t kMaxStateBytes = 64 << 20;

// True only for 1 to `maxSize` letters, digits, '-' or '_'; the empty string is never a token.
bool isToken(const std::string& text, size_t maxSize) {
    return !text.empty() && text.size() <= maxSize && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_';
    });
}

// Refusals still use the app's JSON envelope, with "result" false and a null "data", at status 400
// unless given.
Reply refused(const std::string& message, int status = 400) {
    return Reply::json({{"result", false}, {"msg", message}, {"data", nullptr}}, status);
}

Reply accepted(base::Json data) { return Reply::json({{"result", true}, {"msg", ""}, {"data", std::move(data)}}); }

// Little-endian, lowest byte first: appendLE(out, 0x12345678, 2) appends 0x78 then 0x56.
void appendLE(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xff);
}

// A mono 16-bit WAV of a soft two-tone chime, `seconds` long.
std::string voiceClip(double seconds) {
    // Negative lengths give an empty clip; 2 s gives 16000 samples and 32000 data bytes.
    const uint32_t samples = uint32_t(std::max(0.0, seconds) * kVoiceSampleRate);
    std::string wav = "RIFF";
    // The RIFF size counts everything after this field: the 36 bytes of header that follow plus
    // the samples, so 32036 for 2 s.
    appendLE(wav, 36 + samples * 2, 4);
    wav += "WAVEfmt ";
    appendLE(wav, 16, 4);
    appendLE(wav, 1, 2);
    appendLE(wav, 1, 2);
    appendLE(wav, kVoiceSampleRate, 4);
    // Byte rate and block align for mono 16-bit: two bytes a sample, 16000 bytes a second.
    appendLE(wav, kVoiceSampleRate * 2, 4);
    appendLE(wav, 2, 2);
    appendLE(wav, 16, 2);
    wav += "data";
    appendLE(wav, samples * 2, 4);
    for (uint32_t i = 0; i < samples; ++i) {
        const double t = double(i) / kVoiceSampleRate;
        // The tone alternates every half second: 440 Hz for 0–0.5 s, 554 Hz for 0.5–1 s, and so
        // on.
        const double tone = (int(t * 2) % 2 == 0) ? 440.0 : 554.0;
        // The signed sample is cut to its two's-complement low 16 bits, so -6000 is written as
        // 0xE890.
        appendLE(wav, uint32_t(int16_t(6000 * std::sin(2 * M_PI * tone * t))) & 0xffff, 2);
    }
    return wav;
}

const char* const kFaqPage =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>FAQ</title></head>\n<body>\n"
    "<h2>Frequently asked questions</h2>\n"
    "<h3>How do I record a game?</h3><p>Choose landscape or portrait on the home tab, start the recording and "
    "switch to your game. Come back to the app to stop.</p>\n"
    "<h3>Where are my recordings?</h3><p>Every recording is kept in the video manager, where you can play, "
    "rename, trim and publish it.</p>\n"
    "<h3>My upload stopped. What now?</h3><p>Uploads resume where they stopped: open the publish page again "
    "and tap upload.</p>\n"
    "<h3>How do I reach support?</h3><p>Write to us on the feedback tab. Leave a QQ number so that we can "
    "answer you quickly.</p>\n"
    "</body></html>\n";

}  // namespace

// picturesDir_ depends on kept_, so the declaration order of the members (kept_ before
// picturesDir_) matters here.
FeedbackArea::FeedbackArea(std::string staticDir, std::string keptDir)
    : staticDir_(std::move(staticDir)),
      kept_(std::move(keptDir), kMaxStateBytes),
      picturesDir_(base::files::join(kept_.folder(), "pictures")) {}

std::string FeedbackArea::samplePicture() const { return base::files::join(staticDir_, "covers/cover01.png"); }

// Kept entries that do not pass the same checks the handlers apply are skipped rather than failing
// the load.
bool FeedbackArea::open() {
    namespace json = base::json;
    auto state = kept_.open();
    if (!state) return false;
    std::lock_guard lock(mutex_);
    for (const auto& [key, kept] : json::object(*state, "conversations").items()) {
        const auto slash = key.find('/');
        // Keys must be two tokens around a slash, as conversationFor builds them.
        if (slash == std::string::npos || !isToken(key.substr(0, slash), 64) || !isToken(key.substr(slash + 1), 64)) continue;
        Conversation& conversation = conversations_[key];
        for (const auto& row : json::array(kept, "rows")) {
            const std::string type = json::text(row, "type");
            if (type != "user_reply" && type != "dev_reply") continue;
            // Only the two row types the handlers write are restored; an absent audio_length
            // becomes -1, meaning no clip.
            conversation.rows.push_back({type, json::text(row, "content"), json::integer(row, "created_at"),
                                         json::text(row, "reply_id"), json::text(row, "pic_id"),
                                         json::has(row, "audio_length") ? json::number(row, "audio_length") : -1});
        }
        for (const auto& [field, value] : json::object(kept, "contact").items()) conversation.contact[field] = json::text(value);
    }
    for (const auto& [id, picture] : json::object(*state, "pictures").items()) {
        const bool sample = json::boolean(picture, "sample");
        // Sample pictures are stored as a flag and resolved against the current static folder.
        // Others are looked up by file name inside picturesDir_, and an empty path drops the
        // entry.
        const std::string path = sample ? samplePicture() : KeptState::fileInside(picturesDir_, json::text(picture, "file"));
        if (!path.empty()) pictures_[id] = {path, json::text(picture, "type"), sample};
    }
    for (const auto& [id, seconds] : json::object(*state, "voices").items()) {
        const double length = json::number(seconds);
        // Lengths outside 0 to kMaxVoiceSeconds, or not finite, are dropped, as support() would
        // refuse them.
        if (std::isfinite(length) && length >= 0 && length <= kMaxVoiceSeconds) voices_[id] = length;
    }
    // A negative kept counter restarts at 0. lastTime_ is restored so that nextTime() never
    // repeats a time already handed out.
    counter_ = uint64_t(std::max<int64_t>(0, json::integer(*state, "counter")));
    lastTime_ = json::integer(*state, "last_time");
    return true;
}

// Called with mutex_ held by every changing handler; it reads all maps at once.
void FeedbackArea::keep() const {
    base::Json conversations = base::Json::object();
    for (const auto& [key, conversation] : conversations_) {
        base::Json rows = base::Json::array();
        for (const auto& row : conversation.rows) {
            base::Json kept = {{"type", row.type}, {"content", row.content}, {"created_at", row.createdAt},
                               {"reply_id", row.replyId}, {"pic_id", row.picId}};
            // Written only for voice rows, matching open()'s has-check that turns absence into -1.
            if (row.audioLength >= 0) kept["audio_length"] = row.audioLength;
            rows.push_back(std::move(kept));
        }
        conversations[key] = {{"rows", std::move(rows)}, {"contact", conversation.contact}};
    }
    base::Json pictures = base::Json::object();
    for (const auto& [id, picture] : pictures_) {
        // Only the file's last component is kept, so the state does not hold absolute paths.
        pictures[id] = picture.sample ? base::Json{{"sample", true}, {"type", picture.contentType}}
                                      : base::Json{{"file", base::files::lastPathComponent(picture.path)},
                                                   {"type", picture.contentType}};
    }
    kept_.write({{"conversations", std::move(conversations)}, {"pictures", std::move(pictures)},
                 {"voices", voices_}, {"counter", counter_}, {"last_time", lastTime_}});
}

std::vector<Route> FeedbackArea::routes() {
    // Adapters turning member handlers into route callbacks that capture this; the area must
    // outlive the routes.
    auto bind = [this](Reply (FeedbackArea::*handler)(const Exchange&)) {
        return [this, handler](const Exchange& exchange) { return (this->*handler)(exchange); };
    };
    auto bindConst = [this](Reply (FeedbackArea::*handler)(const Exchange&) const) {
        return [this, handler](const Exchange& exchange) { return (this->*handler)(exchange); };
    };
    // The two routes marked true end in '/', and their handlers take the id from the rest of the
    // path.
    return {
        Route("/feedback/post", false, bind(&FeedbackArea::post)),
        Route("/feedback/replies", false, bind(&FeedbackArea::replies)),
        Route("/feedback/contact", false, bind(&FeedbackArea::contact)),
        Route("/feedback/support", false, bind(&FeedbackArea::support)),
        Route("/feedback/pic/", true, bindConst(&FeedbackArea::picture)),
        Route("/feedback/voice/", true, bindConst(&FeedbackArea::voice)),
        Route("/feedback/faq", false, bindConst(&FeedbackArea::faq)),
    };
}

std::map<std::string, std::string> FeedbackArea::contactOf(const std::string& appKey, const std::string& uid) const {
    std::lock_guard lock(mutex_);
    auto it = conversations_.find(appKey + "/" + uid);
    return it == conversations_.end() ? std::map<std::string, std::string>{} : it->second.contact;
}

FeedbackArea::Conversation* FeedbackArea::conversationFor(const LoggedRequest& request) {
    const std::string appKey = request.formValue("app_key");
    const std::string uid = request.formValue("uid");
    if (!isToken(appKey, 64) || !isToken(uid, 64)) return nullptr;
    // operator[] creates an empty conversation on first use, so callers must hold mutex_.
    return &conversations_[appKey + "/" + uid];
}

// One counter for every prefix: a picture then a reply gives "p1" and "r2", so no two ids collide.
std::string FeedbackArea::nextId(const char* prefix) { return prefix + std::to_string(++counter_); }

int64_t FeedbackArea::nextTime() {
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    // Strictly rising even if the clock stalls or steps back: two calls in the same millisecond
    // 1000 give 1000 and 1001.
    lastTime_ = std::max(now, lastTime_ + 1);
    return lastTime_;
}

base::Json FeedbackArea::rowJson(const Row& row) {
    base::Json json = {{"type", row.type}, {"created_at", row.createdAt}, {"reply_id", row.replyId}};
    // Empty text, empty picture id and a negative length are left out of the reply.
    if (!row.content.empty()) json["content"] = row.content;
    if (!row.picId.empty()) json["pic_id"] = row.picId;
    if (row.audioLength >= 0) {
        json["audio"] = true;
        json["audio_length"] = row.audioLength;
    }
    return json;
}

Reply FeedbackArea::post(const Exchange& exchange) {
    const auto& request = exchange.request;
    std::lock_guard lock(mutex_);
    Conversation* conversation = conversationFor(request);
    if (!conversation) return refused("unknown app or device");
    const std::string replyId = request.formValue("reply_id");
    if (!isToken(replyId, 64)) return refused("no reply id");
    // A post sent again after a lost answer is the same message.
    for (const auto& row : conversation->rows) {
        if (row.replyId == replyId && row.type == "user_reply") return accepted(rowJson(row));
    }
    Row row{"user_reply", {}, nextTime(), replyId, {}, -1};
    // A picture part takes precedence: its presence ignores any "content" field.
    auto file = std::find_if(request.files.begin(), request.files.end(), [](const LoggedFile& f) { return f.name == "media_image"; });
    if (file != request.files.end()) {
        const size_t index = size_t(file - request.files.begin());
        // Files and the exchange's saved file paths share an index; a missing path or an
        // unrecognised picture type refuses the post.
        const std::string type = index < exchange.filePaths.size() ? pictureTypeOf(exchange.filePaths[index]) : "";
        if (type.empty() || file->size > DevServer::kMaxPictureBytes) return refused("not a picture");
        const std::string id = nextId("p");
        const std::string kept = base::files::join(picturesDir_, id);
        // The picture is moved under picturesDir_ with its id as the file name, which keep() later
        // records.
        if (!keepFile(exchange, index, kept)) return refused("cannot keep the picture", 500);
        row.picId = id;
        pictures_[row.picId] = {kept, type};
    } else {
        row.content = request.formValue("content");
        if (row.content.empty() || row.content.size() > kMaxContentBytes) return refused("no content");
    }
    conversation->rows.push_back(row);
    // The acknowledgement follows the user's row with a later time and its own "r" id.
    conversation->rows.push_back(Row{"dev_reply", kAcknowledgement, nextTime(), nextId("r"), {}, -1});
    keep();
    return accepted(rowJson(row));
}

Reply FeedbackArea::replies(const Exchange& exchange) {
    std::lock_guard lock(mutex_);
    Conversation* conversation = conversationFor(exchange.request);
    if (!conversation) return refused("unknown app or device");
    base::Json rows = base::Json::array();
    // Rows come back in stored order: the user's posts interleaved with support's answers.
    for (const auto& row : conversation->rows) rows.push_back(rowJson(row));
    return accepted(rows);
}

Reply FeedbackArea::contact(const Exchange& exchange) {
    std::lock_guard lock(mutex_);
    Conversation* conversation = conversationFor(exchange.request);
    if (!conversation) return refused("unknown app or device");
    // All four fields are overwritten on each call; a field left out of the form becomes empty.
    for (const char* field : {"qq", "phone", "email", "plain"}) {
        const std::string value = exchange.request.formValue(field);
        if (value.size() > 1000) return refused("contact field too long");
        conversation->contact[field] = value;
    }
    keep();
    return accepted(base::Json::object());
}

Reply FeedbackArea::support(const Exchange& exchange) {
    const auto& request = exchange.request;
    std::lock_guard lock(mutex_);
    Conversation* conversation = conversationFor(request);
    if (!conversation) return refused("unknown app or device");
    // Content is read first but cleared when the reply becomes a clip or a picture.
    Row row{"dev_reply", request.formValue("content"), nextTime(), nextId("r"), {}, -1};
    // A clip takes precedence over a picture, and a picture over text.
    const std::string audio = request.formValue("audio_length");
    if (!audio.empty()) {
        // A value strtod cannot read counts as 0, giving a zero-length clip.
        const double seconds = std::strtod(audio.c_str(), nullptr);
        if (!std::isfinite(seconds) || seconds < 0 || seconds > kMaxVoiceSeconds) return refused("bad voice length");
        // Rounded to whole seconds: 12.6 becomes 13. The clip is served under the reply's id.
        row.audioLength = std::round(seconds);
        row.content.clear();
        voices_[row.replyId] = row.audioLength;
    } else if (request.formValue("picture") == "1") {
        const std::string sample = samplePicture();
        if (!base::files::exists(sample)) return refused("no sample picture", 500);
        row.picId = nextId("p");
        // Marked sample so that keep() records the flag, not the static path.
        pictures_[row.picId] = {sample, "image/png", true};
        row.content.clear();
    } else if (row.content.empty() || row.content.size() > kMaxContentBytes) {
        return refused("no content");
    }
    conversation->rows.push_back(row);
    keep();
    return accepted(rowJson(row));
}

Reply FeedbackArea::picture(const Exchange& exchange) const {
    // The id is the unescaped rest of the path: "/feedback/pic/p3" gives "p3".
    const std::string id = base::percentUnescape(exchange.request.path.substr(std::strlen("/feedback/pic/")));
    std::lock_guard lock(mutex_);
    auto it = pictures_.find(id);
    if (it == pictures_.end()) return Reply::notFound();
    return Reply::file(it->second.path, it->second.contentType);
}

Reply FeedbackArea::voice(const Exchange& exchange) const {
    const std::string id = base::percentUnescape(exchange.request.path.substr(std::strlen("/feedback/voice/")));
    std::lock_guard lock(mutex_);
    auto it = voices_.find(id);
    if (it == voices_.end()) return Reply::notFound();
    // Rendered afresh on each request from the stored length.
    return Reply(200, "audio/wav", voiceClip(it->second));
}

Reply FeedbackArea::faq(const Exchange&) const { return Reply(200, "text/html; charset=utf-8", kFaqPage); }

}  // namespace devserver
