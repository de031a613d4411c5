/*
 * Implements the sharing kit. registerApp keeps the active and imported platforms and their
 * configurations in memory under mutex_, while accounts and authorisations live in
 * Library/sharing.json and are reread on every call. getUserInfo and share check registration and
 * configuration, then go through ask, which shows at most one alert sheet at a time, held as a
 * Pending record. A tap on the sheet, or answerPendingRequest, reaches finish, which clears
 * pending_ and hands the answer to the caller's continuation. Each public entry point wraps its
 * handler so the result is posted with base::dispatchMain, and a confirmed share is written by
 * recordShare as a PNG plus one JSON line that shares reads back.
 */
#include "kits/Sharing.h"

#include "base/Clock.h"
#include "base/FileManager.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Font.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <algorithm>
#include <fstream>

namespace kits {

namespace {

// Both paths are rebuilt from base::Sandbox::library() on each call, so they follow whatever
// library folder the sandbox reports at that moment.
std::string statePath() { return base::files::join(base::Sandbox::library(), "sharing.json"); }
std::string sharesFolder() { return base::files::join(base::Sandbox::library(), "Shares"); }

// The accounts the stand-in social apps are signed in with, as each platform's profile call
// gives them; a home can replace them (setAccount).
base::Json builtInAccount(int platform) {
    // Only the three sign-in platforms have an account here; every other number, including
    // share-only targets such as kSharingQZone, yields null, which account() turns into nullopt.
    switch (platform) {
        case kSharingSinaWeibo:
            return {{"uid", "2716043581"},
                    {"raw",
                     {{"idstr", "2716043581"},
                      {"screen_name", "微博玩家"},
                      {"gender", "m"},
                      {"location", "广东 深圳"},
                      {"profile_image_url", "http://127.0.0.1:8750/static/avatars/avatar02.png"}}}};
        case kSharingWeChat:
            return {{"uid", "o6_bmjrPTlm6_2sgVt7hMZOPfL2M"},
                    {"raw",
                     {{"openid", "o6_bmjrPTlm6_2sgVt7hMZOPfL2M"},
                      {"unionid", "o6_bmasdasdsad6_2sgVt7hMZOPfL"},
                      {"nickname", "微信玩家"},
                      {"sex", 2},
                      {"province", "广东"},
                      {"city", "广州"},
                      {"headimgurl", "http://127.0.0.1:8750/static/avatars/avatar03.png"}}}};
        case kSharingQQ:
            return {{"uid", "A3F0C9D61B7E24F58C0D3A9B6E1F7C42"},
                    {"raw",
                     {{"nickname", "QQ玩家"},
                      {"gender", "男"},
                      {"province", "北京"},
                      {"city", "海淀"},
                      {"figureurl_qq_2", "http://127.0.0.1:8750/static/avatars/avatar01.png"}}}};
        default: return nullptr;
    }
}

// Nickname, gender and icon from the platform's own profile fields.
SharingUser userFrom(int platform, const base::Json& account) {
    namespace json = base::json;
    // uid and rawData are copied straight from the account; the switch below only maps each
    // platform's own field names and gender encodings onto SharingUser. An unknown platform leaves
    // nickname, icon and gender at their defaults.
    SharingUser user;
    user.uid = json::text(account, "uid");
    user.rawData = json::object(account, "raw");
    const auto& raw = user.rawData;
    switch (platform) {
        case kSharingSinaWeibo: {
            user.nickname = json::text(raw, "screen_name");
            const std::string g = json::text(raw, "gender");
            user.gender = g == "m" ? kSharingGenderMale : g == "f" ? kSharingGenderFemale : kSharingGenderUnknown;
            // avatar_hd, when present, wins over profile_image_url; the built-in kSharingSinaWeibo
            // account has no avatar_hd, so its icon comes from profile_image_url.
            user.icon = json::has(raw, "avatar_hd") ? json::text(raw, "avatar_hd") : json::text(raw, "profile_image_url");
            break;
        }
        case kSharingWeChat: {
            user.nickname = json::text(raw, "nickname");
            const int64_t sex = json::integer(raw, "sex");  // 1 male, 2 female, 0 unknown
            user.gender = sex == 1 ? kSharingGenderMale : sex == 2 ? kSharingGenderFemale : kSharingGenderUnknown;
            user.icon = json::text(raw, "headimgurl");
            break;
        }
        case kSharingQQ: {
            user.nickname = json::text(raw, "nickname");
            const std::string g = json::text(raw, "gender");
            // Any gender text other than the two recognised values, including an empty one, maps
            // to kSharingGenderUnknown.
            user.gender = g == "男" ? kSharingGenderMale : g == "女" ? kSharingGenderFemale : kSharingGenderUnknown;
            user.icon = json::text(raw, "figureurl_qq_2");
            break;
        }
        default: break;
    }
    return user;
}

// The alert's delegate: the button pressed is the user's answer.
class SheetDelegate : public ui::AlertViewDelegate {
public:
    // Holds the callback that ask builds; with a null callback, taps do nothing.
    explicit SheetDelegate(std::function<void(int)> onButton) : onButton_(std::move(onButton)) {}
    void alertViewClickedButtonAtIndex(ui::AlertView&, int index) override {
        if (onButton_) onButton_(index);
    }

private:
    std::function<void(int)> onButton_;
};

// Every label and the content view are laid out at this width; only their heights vary.
constexpr double kSheetWidth = 250;

std::shared_ptr<ui::Label> sheetLabel(const std::string& text, double y, double size, ui::Color color) {
    auto label = std::make_shared<ui::Label>(ui::Rect{0, y, kSheetWidth, 0});
    label->setText(text);
    label->setFont(ui::Font::systemFont(size));
    label->setTextColor(color);
    label->setNumberOfLines(0);
    // The label starts with zero height, is measured against a 1000-point-high box with unlimited
    // lines, and then gets the fitted height, so the next view can be stacked directly under it.
    auto fit = label->sizeThatFits({kSheetWidth, 1000});
    label->setFrame({0, y, kSheetWidth, fit.height});
    return label;
}

// What the stand-in social app shows: the account that would sign in, or the share's title,
// text, link and picture.
std::shared_ptr<ui::View> sheetContent(const SharingRequest& request) {
    auto content = std::make_shared<ui::View>(ui::Rect{0, 0, kSheetWidth, 0});
    double y = 0;
    // add places nothing itself: each view is built at the current y, and add moves y to just
    // below that view plus a 6-point gap. For example, a first label 20 high at y 0 leaves y at
    // 26.
    auto add = [&](std::shared_ptr<ui::View> view) {
        y = view->frame().origin.y + view->frame().size.height + 6;
        content->addSubview(std::move(view));
    };
    const auto dark = ui::Color::rgb(51, 51, 51);
    const auto grey = ui::Color::rgb(128, 128, 128);
    const std::string app = Sharing::platformName(request.platform);
    if (request.kind == SharingRequest::Kind::Authorize) {
        add(sheetLabel(app + "授权登录", y, 17, dark));
        add(sheetLabel("将使用你的" + app + "帐号“" + request.user.nickname + "”登录", y, 14, dark));
        add(sheetLabel("应用将获得你的昵称、头像、性别和地区", y, 12, grey));
    } else {
        add(sheetLabel("分享到" + app, y, 17, dark));
        if (!request.content.title.empty()) add(sheetLabel(request.content.title, y, 14, dark));
        if (!request.content.text.empty()) add(sheetLabel(request.content.text, y, 13, dark));
        if (!request.content.url.empty()) add(sheetLabel(request.content.url, y, 12, ui::Color::rgb(76, 165, 251)));
        if (!request.content.images.empty() && request.content.images.front()) {
            const auto& image = request.content.images.front();
            const double h = 90;
            // The picture is 90 high and keeps its aspect ratio, capped at the sheet width. A
            // 400x200 image gives w = min(250, 90*400/200) = 180, centred at x 35; a zero image
            // height falls back to a 90x90 box.
            const double w = image->size().height > 0 ? std::min(kSheetWidth, h * image->size().width / image->size().height) : h;
            auto view = std::make_shared<ui::ImageView>(ui::Rect{(kSheetWidth - w) / 2, y, w, h});
            view->setImage(image);
            add(view);
        }
    }
    // The final y, which includes the trailing 6-point gap, becomes the content's height.
    content->setFrame({0, 0, kSheetWidth, y});
    return content;
}

}  // namespace

// ---- parameters ---------------------------------------------------------------------------

void SharingParams::setupShareParams(std::string text, std::vector<std::shared_ptr<ui::Image>> images,
                                     std::string url, std::string title, SharingContentType type) {
    // Replaces the whole general set; its thumbnail is always left empty here.
    general_ = SharingContent{std::move(text), std::move(title), std::move(url), {}, std::move(images), type};
}

void SharingParams::setupQQParams(std::string text, std::string title, std::string url, std::string thumbnail,
                                  std::shared_ptr<ui::Image> image, SharingContentType type, int platformSubType) {
    // Both QQ targets read the one QQ set, whichever of them it was made for.
    if (platformSubType != kSharingQZone && platformSubType != kSharingQQ) return;
    SharingContent c{std::move(text), std::move(title), std::move(url), std::move(thumbnail), {}, type};
    if (image) c.images.push_back(std::move(image));
    qq_ = std::move(c);
}

const SharingContent& SharingParams::contentFor(int platform, std::string* set) const {
    // Only kSharingQQ and kSharingQZone read the QQ set, and only once it has been set up. Every
    // other target, and a QQ target without a QQ set, gets the general set. When given, set names
    // the one used, and recordShare logs it under params.
    const bool qq = qq_ && (platform == kSharingQQ || platform == kSharingQZone);
    if (set) *set = qq ? "qq" : "general";
    return qq ? *qq_ : general_;
}

// ---- the kit ------------------------------------------------------------------------------

struct Sharing::Pending {
    SharingRequest request;
    std::function<void(SharingAnswer)> onAnswer;
    // The alert and its delegate stay here beside the request for as long as the request is
    // pending.
    std::shared_ptr<ui::AlertView> sheet;
    std::shared_ptr<SheetDelegate> delegate;
    std::vector<SharingAnswer> buttons;  // the answer of each button index
};

Sharing& Sharing::shared() {
    // Allocated once and never deleted, so no destructor runs for the kit at exit.
    static Sharing* kit = new Sharing();
    return *kit;
}

void Sharing::registerApp(const std::string& /*appKey*/, const std::vector<int>& activePlatforms,
                          ImportHandler onImport, ConfigurationHandler onConfiguration) {
    // Both handlers run before the lock is taken, so they can call back into the kit without
    // blocking on mutex_. A platform counts as imported only when onImport exists, and is
    // configured only when onConfiguration returns a value.
    std::vector<int> imported;
    std::map<int, SharingPlatformConfig> configs;
    for (int p : activePlatforms) {
        if (onImport) {
            onImport(p);
            imported.push_back(p);
        }
        if (onConfiguration)
            if (auto c = onConfiguration(p)) configs[p] = std::move(*c);
    }
    // Each call replaces all earlier registration state rather than adding to it.
    std::lock_guard lock(mutex_);
    registered_ = true;
    active_ = activePlatforms;
    imported_ = std::move(imported);
    configs_ = std::move(configs);
}

bool Sharing::isRegistered() const {
    std::lock_guard lock(mutex_);
    return registered_;
}

std::vector<int> Sharing::activePlatforms() const {
    std::lock_guard lock(mutex_);
    return active_;
}

std::vector<int> Sharing::importedPlatforms() const {
    std::lock_guard lock(mutex_);
    return imported_;
}

std::optional<SharingPlatformConfig> Sharing::configuration(int platform) const {
    std::lock_guard lock(mutex_);
    auto it = configs_.find(platform);
    // A platform with no configuration from registerApp gets nullopt here, which getUserInfo and
    // share treat as not set up.
    if (it == configs_.end()) return std::nullopt;
    return it->second;
}

std::string Sharing::platformName(int platform) {
    switch (platform) {
        case kSharingSinaWeibo: return "新浪微博";
        case kSharingQZone: return "QQ空间";
        case kSharingWeChatSession: return "微信";
        case kSharingWeChatTimeline: return "微信朋友圈";
        case kSharingWeChat: return "微信";
        case kSharingQQ: return "QQ";
        default: return {};
    }
}

// The sign-in platform whose registration serves a target: WeChat's targets go through WeChat,
// Qzone through QQ.
int Sharing::configPlatform(int platform) {
    // For example, a share to kSharingWeChatTimeline (23) is checked against the configuration
    // registered for kSharingWeChat (997).
    switch (platform) {
        case kSharingWeChatSession:
        case kSharingWeChatTimeline: return kSharingWeChat;
        case kSharingQZone: return kSharingQQ;
        default: return platform;
    }
}

base::Json Sharing::loadState() const {
    // A missing file, unparsable text or a non-object top level all read as an empty object. Every
    // caller holds mutex_ around this read and any following save.
    if (auto text = base::files::readFile(statePath()))
        if (auto j = base::json::parse(*text); j && j->is_object()) return *j;
    return base::Json::object();
}

void Sharing::saveState(const base::Json& state) const { base::files::writeAtomically(statePath(), state.dump(2)); }

void Sharing::setAccount(int platform, const std::string& uid, const base::Json& rawData) {
    std::lock_guard lock(mutex_);
    // The read-modify-write happens under mutex_, so a concurrent authorisation or cancelAuthorize
    // cannot overwrite the change. Accounts are keyed by the platform number as a string, for
    // example "997".
    auto state = loadState();
    state["accounts"][std::to_string(platform)] = {{"uid", uid}, {"raw", rawData}};
    saveState(state);
}

std::optional<SharingUser> Sharing::account(int platform) const {
    base::Json account;
    {
        std::lock_guard lock(mutex_);
        // The lock covers only the file read; a home's own account overrides the built-in one, and
        // userFrom runs outside the lock.
        account = base::json::member(base::json::object(loadState(), "accounts"), std::to_string(platform));
    }
    if (!account.is_object()) account = builtInAccount(platform);
    if (!account.is_object()) return std::nullopt;
    return userFrom(platform, account);
}

bool Sharing::hasAuthorized(int platform) const {
    std::lock_guard lock(mutex_);
    const auto state = loadState();
    for (const auto& p : base::json::array(state, "authorized"))
        if (base::json::integer(p) == platform) return true;
    return false;
}

void Sharing::cancelAuthorize(int platform) {
    std::lock_guard lock(mutex_);
    auto state = loadState();
    base::Json kept = base::Json::array();
    // Rebuilds the list without any entry equal to platform. Cancelling a platform that was never
    // authorised just rewrites the same list.
    for (const auto& p : base::json::array(state, "authorized"))
        if (base::json::integer(p) != platform) kept.push_back(p);
    state["authorized"] = kept;
    saveState(state);
}

// True only when the application reports it can open the weixin scheme; nothing is actually
// opened.
bool Sharing::isWXAppInstalled() const { return ui::Application::shared().canOpenURL("weixin://"); }

void Sharing::getUserInfo(int platform, UserHandler handler) {
    // Every outcome, even an immediate failure, is posted to the main loop, so the handler never
    // runs inside getUserInfo itself. A null handler is tolerated.
    auto answer = [handler](int state, SharingUser user, std::string error) {
        base::dispatchMain([handler, state, user = std::move(user), error = std::move(error)] {
            if (handler) handler(state, user, error);
        });
    };
    // Share-only targets such as kSharingWeChatSession fail here, before any sheet is shown. The
    // configuration is looked up under the platform itself, not through configPlatform.
    const bool signInPlatform = platform == kSharingSinaWeibo || platform == kSharingWeChat || platform == kSharingQQ;
    if (!signInPlatform || !isRegistered() || !configuration(platform)) {
        answer(kSharingStateFail, {}, "platform " + std::to_string(platform) + " is not set up for sign-in");
        return;
    }
    auto user = account(platform);
    if (!user) {
        answer(kSharingStateFail, {}, "no account on this platform");
        return;
    }
    // An earlier confirmed authorisation skips the sheet entirely.
    if (hasAuthorized(platform)) {
        answer(kSharingStateSuccess, *user, {});
        return;
    }
    SharingRequest request;
    request.kind = SharingRequest::Kind::Authorize;
    request.platform = platform;
    request.user = *user;
    // The user is captured by value, so the answer reports the account as it was read when the
    // sheet opened, even if setAccount changes it in the meantime.
    ask(request, [this, platform, user = *user, answer](SharingAnswer a) {
        switch (a) {
            case SharingAnswer::Confirm: {
                {
                    std::lock_guard lock(mutex_);
                    auto state = loadState();
                    // The authorisation is recorded only on Confirm; Refuse and Cancel leave the
                    // platform unauthorised, so the next call asks again.
                    state["authorized"].push_back(platform);
                    saveState(state);
                }
                answer(kSharingStateSuccess, user, {});
                break;
            }
            case SharingAnswer::Refuse: answer(kSharingStateFail, {}, "the user refused the authorisation"); break;
            case SharingAnswer::Cancel: answer(kSharingStateCancel, {}, {}); break;
        }
    });
}

void Sharing::share(int platform, const SharingParams& params, ShareHandler handler) {
    auto answer = [handler](int state, std::string error) {
        base::dispatchMain([handler, state, error = std::move(error)] {
            if (handler) handler(state, error);
        });
    };
    // kSharingWeChat has a name but serves sign-in only, so it is excluded explicitly. Its targets
    // 22 and 23 pass and are checked against its configuration through configPlatform.
    if (platformName(platform).empty() || platform == kSharingWeChat || !isRegistered() ||
        !configuration(configPlatform(platform))) {
        answer(kSharingStateFail, "platform " + std::to_string(platform) + " is not set up for sharing");
        return;
    }
    SharingRequest request;
    request.kind = SharingRequest::Kind::Share;
    request.platform = platform;
    // The content is copied into the request now, so later changes to params reach neither the
    // sheet nor the log.
    request.content = params.contentFor(platform, &request.contentSet);
    ask(request, [this, request, answer](SharingAnswer a) {
        switch (a) {
            case SharingAnswer::Confirm: {
                std::string error;
                // Confirm becomes success only after recordShare has written the log line; a write
                // failure turns the user's Confirm into kSharingStateFail with recordShare's
                // message.
                if (recordShare(request, error))
                    answer(kSharingStateSuccess, {});
                else
                    answer(kSharingStateFail, error);
                break;
            }
            case SharingAnswer::Refuse: answer(kSharingStateFail, "the social app could not send it"); break;
            case SharingAnswer::Cancel: answer(kSharingStateCancel, {}); break;
        }
    });
}

void Sharing::ask(SharingRequest request, std::function<void(SharingAnswer)> onAnswer) {
    // A sheet taken off the screen without an answer (the app's modals cleared) asks no more.
    if (pending_ && !pending_->sheet->isVisible()) finish(SharingAnswer::Cancel, true);
    if (pending_) {
        // One social app screen at a time, as switching to another app allows.
        onAnswer(SharingAnswer::Refuse);
        return;
    }
    auto pending = std::make_shared<Pending>();
    pending->request = std::move(request);
    pending->onAnswer = std::move(onAnswer);
    std::vector<std::string> others;
    if (pending->request.kind == SharingRequest::Kind::Authorize) {
        others = {"拒绝", "授权"};
        // buttons is read by the tapped index, with Cancel first and then one entry per title in
        // others, in the same order.
        pending->buttons = {SharingAnswer::Cancel, SharingAnswer::Refuse, SharingAnswer::Confirm};
    } else {
        others = {"发送"};
        pending->buttons = {SharingAnswer::Cancel, SharingAnswer::Confirm};
    }
    // The delegate holds the Pending only weakly, so the sheet does not keep it alive, and it
    // ignores taps from a sheet that is no longer current. An out-of-range index is read as
    // Cancel.
    pending->delegate = std::make_shared<SheetDelegate>([this, weak = std::weak_ptr<Pending>(pending)](int index) {
        auto p = weak.lock();
        if (!p || p != pending_) return;
        // The sheet closes itself after telling its delegate.
        finish(index >= 0 && size_t(index) < p->buttons.size() ? p->buttons[size_t(index)] : SharingAnswer::Cancel,
               /*fromSheet=*/true);
    });
    pending->sheet = std::make_shared<ui::AlertView>("", "", pending->delegate, "取消", others);
    pending->sheet->setContentView(sheetContent(pending->request));
    // pending_ is set before show(), so a delegate call made during show already finds its request
    // current.
    pending_ = pending;
    pending->sheet->show();
}

void Sharing::finish(SharingAnswer answer, bool fromSheet) {
    // pending_ is moved out first, so a second finish, or a late tap from the old sheet, finds
    // nothing to do. onAnswer runs last, after the sheet has been dealt with, and may itself start
    // a new ask.
    auto pending = std::move(pending_);
    if (!pending) return;
    if (!fromSheet && pending->sheet->isVisible()) {
        // Answered from outside the sheet: it goes as a button press would, without a second answer.
        pending->sheet->setDelegate({});
        pending->sheet->dismissWithClickedButtonIndex(pending->sheet->cancelButtonIndex(), true);
    }
    pending->onAnswer(answer);
}

std::optional<SharingRequest> Sharing::pendingRequest() const {
    if (!pending_) return std::nullopt;
    // Returns a copy of the request; the images are shared pointers, so the copy refers to the
    // same pictures.
    return pending_->request;
}

bool Sharing::answerPendingRequest(SharingAnswer answer) {
    if (!pending_) return false;
    // Goes through finish as if from outside the sheet: a visible sheet is dismissed through its
    // cancel button, yet the given answer, not Cancel, is the one delivered.
    finish(answer, false);
    return true;
}

std::string Sharing::sharesLogPath() const { return base::files::join(base::Sandbox::library(), "shares.log"); }

bool Sharing::recordShare(const SharingRequest& request, std::string& error) {
    // The entry is built before the lock is taken; params records which content set the share
    // used.
    base::Json entry = {{"time", base::Clock::wallNow()},
                        {"target", request.platform},
                        {"targetName", platformName(request.platform)},
                        {"params", request.contentSet},
                        {"title", request.content.title},
                        {"text", request.content.text},
                        {"url", request.content.url}};
    std::lock_guard lock(mutex_);
    // Only the first image is saved, even when more were given.
    if (!request.content.images.empty() && request.content.images.front()) {
        const auto png = request.content.images.front()->pngData();
        if (png.empty()) {
            error = "the picture cannot be encoded";
            return false;
        }
        if (!base::files::createDirectory(sharesFolder())) {
            error = "cannot create " + sharesFolder();
            return false;
        }
        std::string path;
        // Numbering starts one past the folder's entry count and climbs until a name is free. With
        // only share-2.png left in the folder, the first try is share-2.png, which exists, so
        // share-3.png is used.
        for (int n = int(base::files::list(sharesFolder()).size()) + 1;; ++n) {
            path = base::files::join(sharesFolder(), "share-" + std::to_string(n) + ".png");
            if (!base::files::exists(path)) break;
        }
        if (!base::files::writeAtomically(path, std::string(png.begin(), png.end()))) {
            error = "cannot write " + path;
            return false;
        }
        entry["image"] = path;
    }
    // The log is opened in append mode, so each confirmed share adds one line and earlier lines
    // stay. The picture is already on disk if the append then fails.
    std::ofstream out(sharesLogPath(), std::ios::app);
    out << entry.dump() << '\n';
    out.flush();
    // Flushing before the check makes a write error show up here rather than only when out is
    // closed.
    if (!out) {
        error = "cannot append to " + sharesLogPath();
        return false;
    }
    return true;
}

std::vector<base::Json> Sharing::shares() const {
    std::vector<base::Json> out;
    std::lock_guard lock(mutex_);
    std::ifstream in(sharesLogPath());
    std::string line;
    while (std::getline(in, line))
        if (auto j = base::json::parse(line)) out.push_back(std::move(*j));
    return out;
}

}  // namespace kits
