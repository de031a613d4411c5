#pragma once
// Social sign-in and sharing kit, kept locally. Registration records the active platforms and asks
// the app, per platform, to connect that platform's library and for its configuration; the
// configurations (which hold secrets) stay in memory only.
//
// The social apps themselves are stood in for by a sheet over the app (an alert with the app's
// name): it asks the user to authorise a sign-in, showing the account, or shows what is about to
// be shared; the user's answer (a tap, `choose` in a script, or answerPendingRequest in a test)
// is the kit's answer, delivered once on the main loop. An authorisation is remembered per home
// until it is cancelled; a confirmed share is appended to Library/shares.log (one JSON line with
// the target, title, text, link and the image, kept beside it under Library/Shares/).

#include "base/Json.h"
#include "ui/Image.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class AlertView;
}

namespace kits {

// The kit's own platform numbers.
enum SharingPlatform : int {
    kSharingSinaWeibo = 1,
    kSharingQZone = 6,
    kSharingWeChatSession = 22,
    kSharingWeChatTimeline = 23,
    kSharingWeChat = 997,
    kSharingQQ = 998,
};

// The states a sign-in or a share answers with.
enum SharingState : int {
    kSharingStateSuccess = 1,
    kSharingStateFail = 2,
    kSharingStateCancel = 3,
};

enum SharingGender : int { kSharingGenderMale = 0, kSharingGenderFemale = 1, kSharingGenderUnknown = 2 };

enum class SharingContentType { Auto, Text, Image, WebPage };

struct SharingPlatformConfig {
    std::string appId;       // WeChat, QQ
    std::string appKey;      // QQ, Sina Weibo
    std::string appSecret;   // WeChat, Sina Weibo
    std::string redirectUri; // Sina Weibo
    std::string authType;    // "web", "both", ...
};

// A platform's account as its profile call gives it.
struct SharingUser {
    std::string uid;
    std::string nickname;
    int gender = kSharingGenderUnknown;
    std::string icon;
    base::Json rawData = base::Json::object();  // the platform's own profile fields
};

struct SharingContent {
    std::string text;
    std::string title;
    std::string url;
    std::string thumbnail;
    std::vector<std::shared_ptr<ui::Image>> images;
    SharingContentType type = SharingContentType::Auto;
};

// What one share sends: the general content, and per platform sub-type the content that replaces
// it there. The QQ content serves both QQ targets: friends (998) and Qzone (6).
class SharingParams {
public:
    void setupShareParams(std::string text, std::vector<std::shared_ptr<ui::Image>> images, std::string url,
                          std::string title, SharingContentType type);
    void setupQQParams(std::string text, std::string title, std::string url, std::string thumbnail,
                       std::shared_ptr<ui::Image> image, SharingContentType type, int platformSubType);

    // The content a share to `platform` carries, and which set it came from ("general" or "qq").
    const SharingContent& contentFor(int platform, std::string* set = nullptr) const;

private:
    SharingContent general_;
    std::optional<SharingContent> qq_;
};

// What the sheet asks about.
struct SharingRequest {
    enum class Kind { Authorize, Share };
    Kind kind = Kind::Authorize;
    int platform = 0;
    SharingUser user;         // Authorize: the account that would be used
    SharingContent content;   // Share: what goes out
    std::string contentSet;   // Share: "general" or "qq"
};

// The user's answer to the sheet: go ahead, refuse (the social app reports a failure), or cancel.
enum class SharingAnswer { Confirm, Refuse, Cancel };

class Sharing {
public:
    static Sharing& shared();

    using ImportHandler = std::function<void(int platform)>;
    using ConfigurationHandler = std::function<std::optional<SharingPlatformConfig>(int platform)>;
    using UserHandler = std::function<void(int state, const SharingUser& user, const std::string& error)>;
    using ShareHandler = std::function<void(int state, const std::string& error)>;

    // For every platform in order: onImport, then onConfiguration; a platform the app gives no
    // configuration for stays unconfigured (and cannot be used later).
    void registerApp(const std::string& appKey, const std::vector<int>& activePlatforms, ImportHandler onImport,
                     ConfigurationHandler onConfiguration);

    bool isRegistered() const;
    std::vector<int> activePlatforms() const;
    std::vector<int> importedPlatforms() const;
    std::optional<SharingPlatformConfig> configuration(int platform) const;

    // The signed-in account of a sign-in platform (1, 997, 998). Asks the user unless the
    // platform is authorised already; answers once on the main loop. A platform that is not
    // registered and configured fails without asking.
    void getUserInfo(int platform, UserHandler handler);
    // Shares to a target (22, 23, 998, 6, 1) after the user confirms; answers once on the main
    // loop. Success only once the share is in the shares log.
    void share(int platform, const SharingParams& params, ShareHandler handler);
    // Forgets the platform's authorisation: its next sign-in asks again.
    void cancelAuthorize(int platform);
    bool hasAuthorized(int platform) const;
    // Whether the WeChat app is there to be opened ("weixin://").
    bool isWXAppInstalled() const;

    // The question on screen, and answering it as the user would. False when none is pending.
    std::optional<SharingRequest> pendingRequest() const;
    bool answerPendingRequest(SharingAnswer answer);

    // The account a platform's sign-in gives in this home: its uid and raw profile ("accounts" of
    // Library/sharing.json, else the built-in one).
    void setAccount(int platform, const std::string& uid, const base::Json& rawData);
    std::optional<SharingUser> account(int platform) const;

    std::string sharesLogPath() const;
    // The confirmed shares, oldest first: {"time", "target", "targetName", "params", "title",
    // "text", "url", "image"} (image: the saved picture's path, or absent).
    std::vector<base::Json> shares() const;

    // The name the social app goes by for a platform ("微信", "QQ", "新浪微博"), empty if unknown.
    static std::string platformName(int platform);

private:
    struct Pending;
    static int configPlatform(int platform);
    void ask(SharingRequest request, std::function<void(SharingAnswer)> onAnswer);
    void finish(SharingAnswer answer, bool fromSheet);
    bool recordShare(const SharingRequest& request, std::string& error);
    base::Json loadState() const;
    void saveState(const base::Json& state) const;

    mutable std::mutex mutex_;
    bool registered_ = false;
    std::vector<int> active_;
    std::vector<int> imported_;
    std::map<int, SharingPlatformConfig> configs_;
    std::shared_ptr<Pending> pending_;
};

}  // namespace kits
