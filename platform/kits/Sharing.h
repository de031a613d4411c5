#pragma once
// Social sign-in and sharing kit, kept locally. Registration records the active platforms and asks
// the app, per platform, to connect that platform's library and for its configuration; the
// configurations (which hold secrets) stay in memory only.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

struct SharingPlatformConfig {
    std::string appId;       // WeChat, QQ
    std::string appKey;      // QQ, Sina Weibo
    std::string appSecret;   // WeChat, Sina Weibo
    std::string redirectUri; // Sina Weibo
    std::string authType;    // "web", "both", ...
};

class Sharing {
public:
    static Sharing& shared();

    using ImportHandler = std::function<void(int platform)>;
    using ConfigurationHandler = std::function<std::optional<SharingPlatformConfig>(int platform)>;

    // For every platform in order: onImport, then onConfiguration; a platform the app gives no
    // configuration for stays unconfigured (and cannot be used later).
    void registerApp(const std::string& appKey, const std::vector<int>& activePlatforms, ImportHandler onImport,
                     ConfigurationHandler onConfiguration);

    bool isRegistered() const;
    std::vector<int> activePlatforms() const;
    std::vector<int> importedPlatforms() const;
    std::optional<SharingPlatformConfig> configuration(int platform) const;

private:
    mutable std::mutex mutex_;
    bool registered_ = false;
    std::vector<int> active_;
    std::vector<int> imported_;
    std::map<int, SharingPlatformConfig> configs_;
};

}  // namespace kits
