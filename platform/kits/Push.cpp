#include "kits/Push.h"

#include "base/FileManager.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"

namespace kits {
namespace {
std::string statePath() { return base::files::join(base::Sandbox::library(), "push.json"); }
}  // namespace

Push& Push::shared() {
    static Push* kit = new Push();
    return *kit;
}

void Push::loadLocked() const {
    std::string path = statePath();
    if (path == loadedPath_) return;
    loadedPath_ = path;
    state_ = base::Json::object();
    if (auto text = base::files::readFile(path))
        if (auto j = base::json::parse(*text); j && j->is_object()) state_ = *j;
}

void Push::save() { base::files::writeAtomically(statePath(), state_.dump(2)); }

void Push::startWithAppkey(const std::string& appKey, const base::Json& launchOptions) {
    std::lock_guard lock(mutex_);
    loadLocked();
    state_["started"] = !appKey.empty();
    state_["launchedFromNotification"] = launchOptions.is_object() && launchOptions.contains("remoteNotification");
    save();
}

void Push::registerForRemoteNotificationTypes(int types) {
    std::lock_guard lock(mutex_);
    loadLocked();
    state_["types"] = types;
    state_["categories"] = base::Json::array();
    save();
}

void Push::registerRemoteNotificationSettings(int types, std::vector<PushCategory> categories) {
    std::lock_guard lock(mutex_);
    loadLocked();
    base::Json cats = base::Json::array();
    for (const auto& c : categories) {
        base::Json actions = base::Json::array();
        for (const auto& a : c.actions)
            actions.push_back({{"identifier", a.identifier},
                               {"title", a.title},
                               {"foreground", a.foreground},
                               {"authenticationRequired", a.authenticationRequired},
                               {"destructive", a.destructive}});
        cats.push_back({{"identifier", c.identifier}, {"actions", actions}});
    }
    state_["types"] = types;
    state_["categories"] = cats;
    save();
}

void Push::setChannel(const std::string& channel) {
    std::lock_guard lock(mutex_);
    loadLocked();
    state_["channel"] = channel;
    save();
}

void Push::addAlias(const std::string& alias, const std::string& type,
                    std::function<void(bool, const std::string&)> response) {
    {
        std::lock_guard lock(mutex_);
        loadLocked();
        state_["alias"] = alias;
        state_["aliasType"] = type;
        save();
    }
    if (response) base::dispatchMain([response, alias] { response(true, alias); });
}

void Push::registerDeviceToken(const std::vector<uint8_t>& token) {
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (uint8_t b : token) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    std::lock_guard lock(mutex_);
    loadLocked();
    state_["deviceToken"] = text;
    save();
}

void Push::handleRemoteNotification(const base::Json& payload) {
    std::lock_guard lock(mutex_);
    loadLocked();
    state_["received"].push_back(payload);
    save();
}

base::Json Push::state() const {
    std::lock_guard lock(mutex_);
    loadLocked();
    return state_;
}

void Push::reset() {
    std::lock_guard lock(mutex_);
    state_ = base::Json::object();
    loadedPath_ = statePath();
    base::files::remove(loadedPath_);
}

}  // namespace kits
