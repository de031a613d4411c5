/*
 * Answers a video app's web-service calls from JSON data files, persisting the app's changes
 * between runs. load reads seven data files, then lays the kept state over them and sets the next
 * ids. routes maps each path to a handler that runs under mutex_. Every JSON reply is reparsed and
 * passed through withBaseURL with the request's base URL. Handlers change videos_, members_,
 * pendingVideos_ or uploads_ and then call changedVideo, changedMember or keep, which rewrite the
 * whole kept state. A video is published in steps: videoMark issues a key and a pending record,
 * and uploadCover may attach a cover at any time. uploadResult then moves the pending record into
 * videos_, but only once the store reports the object.
 */
#include "ServiceArea.h"

#include "StaticArea.h"

#include "base/FileManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace devserver {

namespace {

using base::Json;
namespace json = base::json;

// An empty msg leaves the "msg" key out altogether.
Json envelope(bool result, Json data, const std::string& msg = {}) {
    Json reply = {{"result", result}, {"data", std::move(data)}};
    if (!msg.empty()) reply["msg"] = msg;
    return reply;
}

int pageNumber(const Exchange& exchange) {
    const std::string text = exchange.request.queryValue("page");
    // A missing, non-numeric, zero or negative page becomes 1: "page=abc" gives strtol 0, which
    // becomes 1.
    const long page = std::strtol(text.c_str(), nullptr, 10);
    return page < 1 ? 1 : int(page);
}

bool contains(const std::string& text, const std::string& word) {
    // An empty word matches nothing, so an empty search finds no videos or games.
    return !word.empty() && text.find(word) != std::string::npos;
}

int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Poster times in the data file are whole seconds since 1970, or "now", "now+N", "now-N".
std::string posterTime(const std::string& text) {
    // rfind at position 0 tests for the prefix. "now+300" gives strtoll of "+300", so now plus
    // 300. "now" gives strtoll of "", which is 0. Any other text is returned unchanged.
    if (text.rfind("now", 0) != 0) return text;
    return std::to_string(nowSeconds() + std::strtoll(text.c_str() + 3, nullptr, 10));
}

std::string uploadTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // The fields are fixed-width, largest unit first, so comparing the texts orders them in time;
    // newestFirst relies on this.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// Far more than a desktop's use of the stand-in writes; a longer file is damaged.
constexpr size_t kMaxStateBytes = 16 << 20;

bool isPhoneNumber(const std::string& text) {
    // Eleven ASCII digits, the first of which is 1.
    return text.size() == 11 && text[0] == '1' &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Members are initialised in declaration order, and uploadsDir_ reads kept_.folder(), so kept_
// must stay declared before uploadsDir_.
ServiceArea::ServiceArea(std::string serviceDataDir, const CloudStoreArea* store, std::string keptDir)
    : dir_(std::move(serviceDataDir)),
      store_(store),
      kept_(std::move(keptDir), kMaxStateBytes),
      uploadsDir_(base::files::join(kept_.folder(), "pictures")) {}

// Takes mutex_ itself rather than running inside a route. A confirmed, undeleted video answers
// true. A key still pending answers false. A deleted video that is not pending gives nullopt.
std::optional<CloudStoreArea::KnownVideo> ServiceArea::videoWithKey(const std::string& key) {
    if (key.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    for (const auto& video : videos_) {
        if (json::text(video, "qn_key") == key && !json::boolean(video, "deleted")) {
            return CloudStoreArea::KnownVideo{json::text(video, "name"), true};
        }
    }
    if (auto it = pendingVideos_.find(key); it != pendingVideos_.end()) {
        return CloudStoreArea::KnownVideo{json::text(it->second, "name"), false};
    }
    return std::nullopt;
}

bool ServiceArea::load() {
    // kind is a Json type test such as &Json::is_array. A file that does not parse, or holds the
    // wrong kind of value, fails the load.
    auto read = [this](const char* name, Json& into, bool (Json::*kind)() const noexcept) {
        auto value = readDataFile(base::files::join(dir_, name));
        if (!value || !((*value).*kind)()) return false;
        into = std::move(*value);
        return true;
    };
    std::lock_guard lock(mutex_);
    // The && chain stops at the first failing file, leaving earlier members already replaced.
    const bool ok = read("videos.json", videos_, &Json::is_array) && read("topics.json", topics_, &Json::is_object) &&
                    read("games.json", games_, &Json::is_object) && read("members.json", members_, &Json::is_object) &&
                    read("hotwords.json", hotWords_, &Json::is_array) &&
                    read("version.json", version_, &Json::is_object) &&
                    read("posters.json", posters_, &Json::is_object);
    if (!ok) return false;
    auto state = kept_.open();
    if (!state) return false;
    // The kept state is restored before the ids are counted, so kept videos and members count too:
    // with a highest data id of 10 and a kept id of 12, the next id is 13 and no new record reuses
    // a kept id.
    restore(*state);
    for (const auto& video : videos_) nextVideoId_ = std::max(nextVideoId_, json::integer(video, "id") + 1);
    for (const auto& member : json::array(members_, "members")) {
        nextMemberId_ = std::max(nextMemberId_, json::integer(member, "id") + 1);
    }
    return true;
}

// ---- what is kept -------------------------------------------------------------------------

namespace {

// Each kept record (an object with an id) takes the place of the record of that id in `records`,
// or joins them; its id goes to `ids`.
void layOver(Json& records, const Json& kept, std::set<std::string>& ids) {
    // A missing list, such as members_ with no "members", starts out empty.
    if (!records.is_array()) records = Json::array();
    for (const auto& record : kept) {
        const std::string id = json::text(record, "id");
        // Records that are not objects, or that lack an id, are skipped.
        if (!record.is_object() || id.empty()) continue;
        // The first record with the same id is replaced; if none matches, the kept record is
        // appended.
        auto same = std::find_if(records.begin(), records.end(), [&](const Json& r) { return json::text(r, "id") == id; });
        if (same != records.end()) {
            *same = record;
        } else {
            records.push_back(record);
        }
        // The id is recorded so that keep writes this record out again.
        ids.insert(id);
    }
}

}  // namespace

void ServiceArea::restore(const Json& state) {
    layOver(videos_, json::array(state, "videos"), changedVideos_);
    layOver(members_["members"], json::array(state, "members"), changedMembers_);
    for (const auto& [key, record] : json::object(state, "pending").items()) {
        // Entries with an empty key or a non-object record are dropped.
        if (!key.empty() && record.is_object()) pendingVideos_[key] = record;
    }
    for (const auto& [path, picture] : json::object(state, "pictures").items()) {
        const std::string file = KeptState::fileInside(uploadsDir_, json::text(picture, "file"));
        // A picture is restored only if its path lies under "/uploads/" and fileInside gives a
        // non-empty file for its stored name.
        if (path.rfind("/uploads/", 0) == 0 && !file.empty()) uploads_[path] = {json::text(picture, "type"), file};
    }
    // A missing or negative counter becomes 0. The counter goes into video keys, so restoring it
    // keeps keys from repeating after a restart.
    issued_ = std::max<int64_t>(0, json::integer(state, "issued"));
}

// Rebuilds the whole state on each change: only the changed videos and members, but all pending
// records, all pictures and the key counter.
void ServiceArea::keep() {
    Json state = {{"videos", Json::array()}, {"members", Json::array()}, {"pending", Json::object()},
                  {"pictures", Json::object()}, {"issued", issued_}};
    for (const auto& video : videos_) {
        // A deleted video is still written, carrying its deleted flag, so that the deletion
        // survives a restart.
        if (changedVideos_.count(json::text(video, "id"))) state["videos"].push_back(video);
    }
    for (const auto& member : json::array(members_, "members")) {
        if (changedMembers_.count(json::text(member, "id"))) state["members"].push_back(member);
    }
    for (const auto& [key, record] : pendingVideos_) state["pending"][key] = record;
    for (const auto& [path, picture] : uploads_) {
        // File names are stored relative to uploadsDir_, with the folder and the separator after
        // it stripped; restore joins them back through fileInside.
        state["pictures"][path] = {{"type", picture.first}, {"file", picture.second.substr(uploadsDir_.size() + 1)}};
    }
    kept_.write(state);
}

void ServiceArea::changedVideo(const Json& video) {
    // A registration not yet confirmed has no id; it is kept whole anyway.
    if (const std::string id = json::text(video, "id"); !id.empty()) changedVideos_.insert(id);
    keep();
}

void ServiceArea::changedMember(const Json& member) {
    // Members reach this point only from memberFor or memberById, so each one already has an id.
    changedMembers_.insert(json::text(member, "id"));
    keep();
}

// ---- routes -------------------------------------------------------------------------------

std::vector<Route> ServiceArea::routes() {
    // Each entry pairs a path, without its leading slash, with a member handler.
    const std::pair<const char*, Handler> table[] = {
        {"home/video/doVideoMark202.html", &ServiceArea::videoMark},
        {"home/video/qiniuTokenPass202.html", &ServiceArea::uploadResult},
        {"home/video/uploadPicQiniu.html", &ServiceArea::uploadCover},
        {"home/index/updateVersion.html", &ServiceArea::updateVersion},
        {"home/member/login.html", &ServiceArea::login},
        {"home/member/msgRequestNew.html", &ServiceArea::sendVerifyCode},
        {"home/member/verifyCodeNew.html", &ServiceArea::checkVerifyCode},
        {"home/member/detailNew.html", &ServiceArea::memberDetail},
        {"home/member/uploadAvatar.html", &ServiceArea::uploadAvatar},
        {"home/member/finishMemberInfo.html", &ServiceArea::finishMemberInfo},
        {"home/search/associate.html", &ServiceArea::searchAssociate},
        {"home/Search/keyWordListNew.html", &ServiceArea::hotKeywords},
        {"home/search/searchVideo.html", &ServiceArea::searchVideo},
        {"home/search/associateNew.html", &ServiceArea::gameAssociate},
        {"home/search/associate201.html", &ServiceArea::gameList},
        {"home/video/authorVideoList.html", &ServiceArea::authorVideoList},
        {"home/video/displayVideo.html", &ServiceArea::displayVideo},
        {"home/index/trvaTopicV.html", &ServiceArea::topics},
        {"home/video/homeDaily.html", &ServiceArea::homeDaily},
        {"home/recommend/topicList.html", &ServiceArea::topicVideoList},
        {"home/index/launchImage.html", &ServiceArea::launchImage},
    };
    std::vector<Route> routes;
    for (const auto& [path, handler] : table) {
        routes.push_back({std::string("/") + path, false, [this, handler](const Exchange& exchange) {
                              // Every handler runs under mutex_, so handlers, keep and
                              // videoWithKey never interleave.
                              std::lock_guard lock(mutex_);
                              return withBaseURLReply((this->*handler)(exchange), exchange.baseURL);
                          }});
    }
    // Uploaded files are served as they are, without going through withBaseURLReply.
    routes.push_back({"/uploads/", true, [this](const Exchange& exchange) {
                          std::lock_guard lock(mutex_);
                          return uploadedFile(exchange);
                      }});
    return routes;
}

Reply ServiceArea::withBaseURLReply(Reply reply, const std::string& baseURL) {
    // A reply that is not JSON, or that does not parse, passes through unchanged.
    if (reply.contentType.rfind("application/json", 0) != 0) return reply;
    auto parsed = json::parse(reply.body);
    if (!parsed) return reply;
    return Reply::json(withBaseURL(std::move(*parsed), baseURL));
}

// ---- videos -------------------------------------------------------------------------------

Json ServiceArea::videoRecord(const Json& video, bool withUploadTime) const {
    // Only these fields reach clients; member_id, deleted and topic stay on the server.
    static const char* const keys[] = {"id",           "name",          "flag",       "flagPath", "time_length",
                                       "flower_count", "comment_count", "view_count", "url",      "qn_key"};
    Json record = Json::object();
    for (const char* key : keys) {
        // A field absent from the video stays absent from the record rather than appearing as
        // null.
        if (video.contains(key)) record[key] = video[key];
    }
    if (withUploadTime) record["upload_time"] = json::text(video, "upload_time");
    return record;
}

std::vector<const Json*> ServiceArea::visibleVideos() const {
    std::vector<const Json*> list;
    for (const auto& video : videos_) {
        if (!json::boolean(video, "deleted")) list.push_back(&video);
    }
    return list;
}

Json ServiceArea::videoPage(std::vector<const Json*> videos, int page, bool withUploadTime) const {
    Json list = Json::array();
    // Page 1 covers indices 0 to kPageSize − 1, and page 3 starts at 2 × kPageSize. A page past
    // the end gives an empty array.
    const size_t first = size_t(page - 1) * kPageSize;
    for (size_t i = first; i < videos.size() && i < first + kPageSize; ++i) {
        list.push_back(videoRecord(*videos[i], withUploadTime));
    }
    return list;
}

static void newestFirst(std::vector<const Json*>& videos) {
    // Newest first, by text comparison of upload_time. Videos without a time compare as empty text
    // and sort last. The sort is stable, so ties keep their file order.
    std::stable_sort(videos.begin(), videos.end(), [](const Json* a, const Json* b) {
        return json::text(*a, "upload_time") > json::text(*b, "upload_time");
    });
}

Reply ServiceArea::videoMark(const Exchange& exchange) {
    const auto& r = exchange.request;
    const std::string member = r.formValue("memberID");
    // Only a known member may register a video.
    if (!memberById(member)) return Reply::json(envelope(false, nullptr, "请先登录"));
    // The key joins the current second and the kept counter, so two marks in the same second still
    // differ: at second S with the counter at 4, the key is "vstl" + S + "5" + ".mp4".
    const std::string key = "vstl" + std::to_string(nowSeconds()) + std::to_string(++issued_) + ".mp4";
    // Without a store the token is empty, and uploadResult can then never confirm the key.
    const std::string token = store_ ? store_->issueToken(key) : std::string();
    pendingVideos_[key] = {
        {"member_id", member},          {"name", r.formValue("videoTitle")}, {"game", r.formValue("gameName")},
        {"width", r.formValue("width")}, {"height", r.formValue("height")},
        {"time_length", std::to_string(std::strtod(r.formValue("time_length").c_str(), nullptr) / 1000)},
        {"channel", r.formValue("channel")}, {"token", token}};
    // The pending record is kept at once, so a restart between marking and confirming loses
    // nothing.
    keep();
    return Reply::json(envelope(true, {{"videokey", key}, {"videouploadtoken", token}}));
}

Reply ServiceArea::uploadResult(const Exchange& exchange) {
    const auto& r = exchange.request;
    const std::string key = r.formValue("videokey");
    for (const auto& video : videos_) {
        // A key that is already registered, deleted or not, answers success without adding the
        // video again.
        if (json::text(video, "qn_key") == key && !key.empty()) {
            return Reply::json(envelope(true, nullptr, "用此凭证生成的七牛视频已存在"));
        }
    }
    auto pending = pendingVideos_.find(key);
    // The confirmation must come from the same member that marked the key.
    if (pending == pendingVideos_.end() || json::text(pending->second, "member_id") != r.formValue("member_id")) {
        return Reply::json(envelope(false, nullptr, "视频不存在"));
    }
    if (r.formValue("is_success") != "1") return Reply::json(envelope(false, nullptr, "视频上传失败"));
    // The app's word alone is not enough: the object must be in the store.
    if (!store_ || !store_->hasObject(key)) return Reply::json(envelope(false, nullptr, "视频文件尚未上传"));
    const Json& p = pending->second;
    // A cover that arrived while the key was pending has set the pending flagPath; otherwise the
    // default cover is used.
    videos_.push_back({{"id", std::to_string(nextVideoId_++)},
                       {"name", json::text(p, "name")},
                       {"flag", json::text(p, "game")},
                       {"flagPath", json::text(p, "flagPath").empty() ? "{base}static/covers/cover01.png"
                                                                       : json::text(p, "flagPath")},
                       {"time_length", json::text(p, "time_length")},
                       {"flower_count", "0"},
                       {"comment_count", "0"},
                       {"view_count", "0"},
                       {"url", ""},
                       {"qn_key", key},
                       {"upload_time", uploadTimeNow()},
                       {"member_id", json::text(p, "member_id")}});
    // p refers into pendingVideos_ and is used up by the push_back above; it must not be touched
    // after this erase.
    pendingVideos_.erase(pending);
    changedVideo(videos_.back());
    return Reply::json(envelope(true, nullptr, "发布视频成功"));
}

Reply ServiceArea::uploadCover(const Exchange& exchange) {
    const std::string key = exchange.request.queryValue("videokey");
    const auto& files = exchange.request.files;
    // The cover is taken from the form file named "files".
    auto file = std::find_if(files.begin(), files.end(), [](const LoggedFile& f) { return f.name == "files"; });
    Json* video = nullptr;
    for (auto& v : videos_) {
        // The loop does not break, so if several videos share the key, the last one gets the
        // cover.
        if (!key.empty() && json::text(v, "qn_key") == key) video = &v;
    }
    // The app sends the cover at once and the confirmation through its queue: the cover may come
    // first, while the key is still pending.
    if (auto pending = pendingVideos_.find(key); !video && pending != pendingVideos_.end()) video = &pending->second;
    if (!video || file == files.end() || file->size == 0) return Reply::json(envelope(false, nullptr, "封面上传失败"));
    // The video key names the file, and the index is the found file's position in the request.
    const std::string path = storeUpload("covers", key, exchange, size_t(file - files.begin()));
    if (path.empty()) return Reply::json(envelope(false, nullptr, "封面上传失败"));
    (*video)["flagPath"] = "{base}" + path.substr(1);
    // keep writes pending records whole, so the new flagPath survives a restart and later moves
    // into the confirmed video in uploadResult.
    changedVideo(*video);
    return Reply::json(envelope(true, {{"flagPath", (*video)["flagPath"]}}, "封面上传成功"));
}

std::string ServiceArea::storeUpload(const std::string& folder, const std::string& name, const Exchange& exchange,
                                     size_t fileIndex) {
    const LoggedFile& file = exchange.request.files[fileIndex];
    // Both become a file's name on disk: nothing of them may lead out of its folder.
    std::string ext;
    // Only letters and digits of the extension are kept.
    for (char c : base::files::pathExtension(file.fileName)) {
        if (std::isalnum(static_cast<unsigned char>(c))) ext += c;
    }
    std::string safeName;
    // A key such as "../a b.mp4" becomes ".._a_b.mp4". The leading dot then gets "_" in front,
    // giving "_.._a_b.mp4".
    for (char c : name) safeName += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' ? c : '_';
    if (safeName.empty() || safeName.front() == '.') safeName.insert(0, "_");
    const std::string fileName = safeName + (ext.empty() ? "" : "." + ext);
    const std::string kept = base::files::join(base::files::join(uploadsDir_, folder), fileName);
    // If the file cannot be kept, an empty path is returned, and both callers answer failure.
    if (!keepFile(exchange, fileIndex, kept)) return {};
    // A client may name a picture by one format and send another (the app's avatar is JPEG data in
    // "temp.png"): the bytes say what is served.
    const std::string type = pictureTypeOf(kept);
    const std::string path = "/uploads/" + folder + "/" + fileName;
    // If the bytes give no picture type, the type the client declared is used. A repeated upload
    // under the same name replaces the entry.
    uploads_[path] = {type.empty() ? file.contentType : type, kept};
    return path;
}

Reply ServiceArea::uploadedFile(const Exchange& exchange) {
    // Only exact paths recorded in uploads_ are served; anything else is not found.
    auto it = uploads_.find(exchange.request.path);
    if (it == uploads_.end()) return Reply::notFound();
    return Reply::file(it->second.second, it->second.first);
}

// ---- version and posters ------------------------------------------------------------------

Reply ServiceArea::updateVersion(const Exchange& exchange) {
    const long long build = std::strtoll(exchange.request.queryValue("build").c_str(), nullptr, 10);
    // versionOffer_ is read once, so the outdated test and the flag choice see the same value.
    const VersionOffer offer = versionOffer_;
    // A missing or non-numeric build parses as 0. The flag is "N" when up to date, "A" when the
    // update is forced, and "U" otherwise.
    const bool outdated = offer != VersionOffer::None && build < json::integer(version_, "latestBuild");
    Json entry = {{"change_log", outdated ? json::text(version_, "change_log") : ""},
                  {"update_flag", !outdated ? "N" : offer == VersionOffer::Forced ? "A" : "U"},
                  {"update_url", outdated ? json::text(version_, "update_url") : ""}};
    return Reply::json(envelope(true, Json::array({entry})));
}

Reply ServiceArea::launchImage(const Exchange&) {
    Json list = Json::array();
    for (const auto& poster : json::array(posters_, "posters")) {
        list.push_back({{"launch_id", json::text(poster, "launch_id")},
                        {"flag", json::text(poster, "flag")},
                        {"starttime", posterTime(json::text(poster, "starttime"))},
                        {"endtime", posterTime(json::text(poster, "endtime"))}});
    }
    Json reply = envelope(true, std::move(list));
    // changetime sits at the top level, next to result and data.
    reply["changetime"] = json::text(posters_, "changetime");
    return Reply::json(reply);
}

// ---- members ------------------------------------------------------------------------------

Json* ServiceArea::memberById(const std::string& id) {
    // An empty id never matches, even a member stored with an empty id.
    if (id.empty()) return nullptr;
    for (auto& member : members_["members"]) {
        if (json::text(member, "id") == id) return &member;
    }
    return nullptr;
}

Json& ServiceArea::memberFor(const std::string& field, const std::string& value, const Json& profile) {
    for (auto& member : members_["members"]) {
        if (json::text(member, field) == value) return member;
    }
    // A new member gets default fields, then the profile overrides them. field is set last, so the
    // profile cannot replace the identifying value.
    Json member = {{"id", std::to_string(nextMemberId_++)}, {"name", value}, {"nickname", value}, {"sex", "1"},
                   {"avatar", "{base}static/avatars/avatar01.png"}, {"address", ""}, {"mobile", ""}, {"qq", ""},
                   {"email", ""}};
    for (auto it = profile.begin(); it != profile.end(); ++it) member[it.key()] = it.value();
    member[field] = value;
    members_["members"].push_back(std::move(member));
    // The returned reference points into the members array and stays valid only until the next
    // member is appended.
    changedMember(members_["members"].back());
    return members_["members"].back();
}

Json ServiceArea::signInData(const Json& member) const {
    return {{"id", json::text(member, "id")}, {"name", json::text(member, "name")},
            {"nickname", json::text(member, "nickname")}, {"sex", json::text(member, "sex")},
            {"avatar", json::text(member, "avatar")}};
}

// A social sign-in names the sex in words; members keep it as 1 (male) or 0, as a profile edit does.
static std::string socialSex(const std::string& sent) { return sent == "男" || sent == "1" ? "1" : "0"; }

Reply ServiceArea::login(const Exchange& exchange) {
    const auto& r = exchange.request;
    const std::string key = r.queryValue("key");
    if (key.empty()) return Reply::json(envelope(false, nullptr, "登录失败"));
    // A social sign-in uses key as the openid and needs no verification; the first sign-in creates
    // the member.
    if (r.queryValue("isOpenId") == "1") {
        const std::string nickname = r.queryValue("nickname");
        Json profile = {{"nickname", nickname.empty() ? "玩家" : nickname},
                        {"name", r.queryValue("name").empty() ? nickname : r.queryValue("name")},
                        {"sex", socialSex(r.queryValue("sex"))}, {"address", r.queryValue("location")}};
        // A sign-in avatar replaces the default avatar only when one is sent.
        if (!r.queryValue("avatar").empty()) profile["avatar"] = r.queryValue("avatar");
        return Reply::json(envelope(true, signInData(memberFor("openid", key, profile)), "登录成功"));
    }
    if (!isPhoneNumber(key)) return Reply::json(envelope(false, nullptr, "手机号码格式错误"));
    const auto verified = verifiedNumbers_.find(key);
    // A number may sign in for up to kVerifiedSignInSeconds after it was verified. The entry is
    // not removed, so repeated sign-ins within that window succeed.
    if (verified == verifiedNumbers_.end() || nowSeconds() - verified->second > kVerifiedSignInSeconds) {
        return Reply::json(envelope(false, nullptr, "请先验证手机号码"));
    }
    // The nickname ends with the number's last four digits (substr(7) of eleven).
    Json profile = {{"nickname", "玩家" + key.substr(7)}, {"name", key}};
    return Reply::json(envelope(true, signInData(memberFor("mobile", key, profile)), "登录成功"));
}

Reply ServiceArea::sendVerifyCode(const Exchange& exchange) {
    if (!isPhoneNumber(exchange.request.queryValue("key"))) {
        return Reply::json(envelope(false, nullptr, "手机号码格式错误"));
    }
    // No code is actually sent. checkVerifyCode compares against the fixed "verifyCode" in the
    // members data.
    return Reply::json(envelope(true, nullptr, "验证码已发送"));
}

Reply ServiceArea::checkVerifyCode(const Exchange& exchange) {
    const auto& r = exchange.request;
    const bool ok = isPhoneNumber(r.queryValue("key")) && r.queryValue("code") == json::text(members_, "verifyCode");
    // The time of verification is recorded, and login compares against it.
    if (ok) verifiedNumbers_[r.queryValue("key")] = nowSeconds();
    return Reply::json(envelope(ok, nullptr, ok ? "验证成功" : "验证码错误"));
}

Reply ServiceArea::memberDetail(const Exchange& exchange) {
    const Json* member = memberById(exchange.request.queryValue("id"));
    if (!member) return Reply::json(envelope(false, nullptr, "用户不存在"));
    Json data = Json::object();
    for (const char* key : {"avatar", "nickname", "sex", "address", "mobile", "qq", "email"}) {
        data[key] = json::text(*member, key);
    }
    return Reply::json(envelope(true, std::move(data)));
}

Reply ServiceArea::uploadAvatar(const Exchange& exchange) {
    const auto& r = exchange.request;
    Json* member = memberById(r.formValue("id"));
    auto file = std::find_if(r.files.begin(), r.files.end(), [](const LoggedFile& f) { return f.name == "files"; });
    if (!member || file == r.files.end() || file->size == 0) return Reply::json(envelope(false, nullptr, "头像上传失败"));
    // The id becomes part of the file name; storeUpload turns any unsafe characters into "_".
    const std::string path = storeUpload("avatars", "member" + r.formValue("id"), exchange, size_t(file - r.files.begin()));
    if (path.empty()) return Reply::json(envelope(false, nullptr, "头像上传失败"));
    (*member)["avatar"] = "{base}" + path.substr(1);
    changedMember(*member);
    return Reply::json(envelope(true, {{"avatar", (*member)["avatar"]}}, "头像上传成功"));
}

Reply ServiceArea::finishMemberInfo(const Exchange& exchange) {
    const auto& r = exchange.request;
    Json* member = memberById(r.formValue("id"));
    if (!member) return Reply::json(envelope(false, nullptr, "用户不存在"));
    for (const char* key : {"nickname", "sex", "address", "mobile", "qq", "email"}) {
        const std::string value = r.formValue(key);
        // Empty values leave the field unchanged, so no field can be cleared this way.
        if (!value.empty()) (*member)[key] = value;
    }
    changedMember(*member);
    return Reply::json(envelope(true, nullptr, "修改成功"));
}

// ---- search and games ---------------------------------------------------------------------

Reply ServiceArea::searchAssociate(const Exchange& exchange) {
    const std::string word = exchange.request.queryValue("keyWord");
    Json list = Json::array();
    for (const Json* video : visibleVideos()) {
        const std::string name = json::text(*video, "name");
        // The loop runs on once the list is full, but only the first kPageSize matches are added.
        if (contains(name, word) && list.size() < kPageSize) list.push_back({{"name", name}});
    }
    return Reply::json(envelope(true, std::move(list)));
}

Reply ServiceArea::hotKeywords(const Exchange& exchange) {
    const long num = std::strtol(exchange.request.queryValue("num").c_str(), nullptr, 10);
    Json list = Json::array();
    for (const auto& word : hotWords_) {
        // A missing, zero or negative num gives an empty list.
        if (long(list.size()) >= num) break;
        list.push_back({{"name", json::text(word)}});
    }
    return Reply::json(envelope(true, {{"list", std::move(list)}}));
}

Reply ServiceArea::searchVideo(const Exchange& exchange) {
    const std::string word = exchange.request.queryValue("name");
    std::vector<const Json*> found;
    for (const Json* video : visibleVideos()) {
        if (contains(json::text(*video, "name"), word) || contains(json::text(*video, "flag"), word)) {
            found.push_back(video);
        }
    }
    // "flower" sorts by flower_count, highest first; anything else sorts newest first. Both sorts
    // are stable.
    if (exchange.request.queryValue("sort") == "flower") {
        std::stable_sort(found.begin(), found.end(), [](const Json* a, const Json* b) {
            return json::integer(*a, "flower_count") > json::integer(*b, "flower_count");
        });
    } else {
        newestFirst(found);
    }
    return Reply::json(envelope(true, {{"list", videoPage(found, pageNumber(exchange), false)}}));
}

Reply ServiceArea::gameAssociate(const Exchange& exchange) {
    const std::string word = exchange.request.queryValue("keyWord");
    Json list = Json::array();
    // Matches from the "game" list come before matches from the "life" list.
    for (const auto& kind : {"game", "life"}) {
        for (const auto& game : json::array(games_, kind)) {
            if (contains(json::text(game, "name"), word)) list.push_back(game);
        }
    }
    return Reply::json(envelope(true, std::move(list)));
}

Reply ServiceArea::gameList(const Exchange& exchange) {
    const std::string kind = exchange.request.queryValue("classType");
    const std::string word = exchange.request.queryValue("keyWord");
    Json list = Json::array();
    for (const auto& game : json::array(games_, kind)) {
        if (word.empty() || contains(json::text(game, "name"), word)) list.push_back(game);
    }
    return Reply::json(envelope(true, std::move(list)));
}

// ---- the user's cloud videos --------------------------------------------------------------

Reply ServiceArea::authorVideoList(const Exchange& exchange) {
    const std::string member = exchange.request.queryValue("member_id");
    std::vector<const Json*> mine;
    for (const Json* video : visibleVideos()) {
        // An empty member_id matches no video.
        if (!member.empty() && json::text(*video, "member_id") == member) mine.push_back(video);
    }
    newestFirst(mine);
    return Reply::json(envelope(true, videoPage(mine, pageNumber(exchange), true)));
}

Reply ServiceArea::displayVideo(const Exchange& exchange) {
    const auto& r = exchange.request;
    const std::string key = r.queryValue("qn_key");
    const std::string url = r.queryValue("url");
    for (auto& video : videos_) {
        // Deletion only sets a flag: the record stays in videos_, and changedVideo keeps it.
        if (json::boolean(video, "deleted")) continue;
        const bool byKey = !key.empty() && json::text(video, "qn_key") == key;
        // A URL is matched only when no key is given, and it is compared after the base URL is
        // applied, as the client saw it.
        const bool byURL =
            key.empty() && !url.empty() && json::text(withBaseURL(video["url"], exchange.baseURL)) == url;
        if (byKey || byURL) {
            video["deleted"] = true;
            changedVideo(video);
            return Reply::json(envelope(true, nullptr, "删除成功"));
        }
    }
    return Reply::json(envelope(false, nullptr, "视频不存在"));
}

// ---- community ----------------------------------------------------------------------------

Reply ServiceArea::topics(const Exchange&) {
    std::map<std::string, const Json*> byId;
    // If two visible videos share an id, the later one wins.
    for (const Json* video : visibleVideos()) byId[json::text(*video, "id")] = video;
    Json list = Json::array();
    for (const auto& topic : json::array(topics_, "topics")) {
        Json entry = {{"id", topic.value("id", Json())}, {"name", json::text(topic, "name")},
                      {"flag", json::text(topic, "flag")}, {"mark", json::text(topic, "mark")},
                      {"flagPath", json::text(topic, "flagPath")}, {"topicList", Json::array()}};
        // The topic's own order of ids is kept; unknown and deleted ids are skipped.
        for (const auto& id : json::array(topic, "videos")) {
            auto it = byId.find(json::text(id));
            if (it != byId.end()) entry["topicList"].push_back(videoRecord(*it->second, false));
        }
        list.push_back(std::move(entry));
    }
    Json reply = envelope(true, std::move(list));
    // The topic data's banner object is returned beside data, as data1.
    reply["data1"] = json::object(topics_, "banner");
    return Reply::json(reply);
}

Reply ServiceArea::homeDaily(const Exchange& exchange) {
    auto videos = visibleVideos();
    newestFirst(videos);
    return Reply::json(envelope(true, videoPage(videos, pageNumber(exchange), false)));
}

Reply ServiceArea::topicVideoList(const Exchange& exchange) {
    const std::string mark = exchange.request.queryValue("mark");
    std::vector<const Json*> videos;
    for (const Json* video : visibleVideos()) {
        // Matches the video's "topic" field. uploadResult never sets this field, so only videos
        // from the data files can match.
        if (!mark.empty() && json::text(*video, "topic") == mark) videos.push_back(video);
    }
    newestFirst(videos);
    return Reply::json(envelope(true, videoPage(videos, pageNumber(exchange), false)));
}

}  // namespace devserver
