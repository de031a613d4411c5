/*
 * Keeps the push kit's state as one JSON object in "push.json" in the app's Library. Each call
 * takes the mutex, loads the file only when its path differs from the last one loaded, changes its
 * part and writes the whole object back. Local notifications go to the notifier set by
 * setDesktopNotifier, or else to notify-send on the desktop session bus, and each is recorded
 * along with where it was shown. addAlias reports success on the main thread after the state is
 * saved.
 */
#include "kits/Push.h"

#include "base/AppIdentity.h"
#include "base/FileManager.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace kits {
namespace {
std::string statePath() { return base::files::join(base::Sandbox::library(), "push.json"); }

std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    // PATH is split at ':' and each directory is tried in turn. The `<=` lets the last entry be
    // tried, and empty entries are skipped: "/usr/bin:/bin" tries /usr/bin/notify-send, then
    // /bin/notify-send.
    for (size_t start = 0; start <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// The desktop's notification service, reached through notify-send on the session bus. The text
// goes as one argument, never through a shell.
bool notifyDesktop(const LocalNotification& notification) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Without a session bus there is no desktop to notify, so false is returned and the caller
    // records "app".
    if (!bus || !*bus) return false;
    const std::string program = findOnPath("notify-send");
    if (program.empty()) return false;
    const std::string name = base::appIdentity().name;
    std::vector<std::string> args = {program, "--app-name=" + name};
    // Any sound name asks for the same standard sound; the name itself is not passed on.
    if (!notification.soundName.empty()) args.push_back("--hint=string:sound-name:message-new-instant");
    args.push_back(name);
    args.push_back(notification.alertBody);
    std::vector<char*> argv;
    // argv points into the strings in args, which must stay alive until the spawn.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The result says only whether the program started, not whether the notification was shown.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    // Reaped aside, so that no caller waits on the desktop.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}
}  // namespace

Push& Push::shared() {
    // The kit is never deleted and lives for the whole process.
    static Push* kit = new Push();
    return *kit;
}

void Push::loadLocked() const {
    std::string path = statePath();
    // The file is re-read only when the Library path changes; otherwise the state in memory is
    // used. Callers hold mutex_.
    if (path == loadedPath_) return;
    loadedPath_ = path;
    // A missing or malformed file starts an empty object.
    state_ = base::Json::object();
    if (auto text = base::files::readFile(path))
        if (auto j = base::json::parse(*text); j && j->is_object()) state_ = *j;
}

// Callers hold mutex_. A failed write is not reported.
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
    // Registering by types alone clears any earlier categories.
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
    // The response is posted after the lock is released and always reports success with the alias.
    if (response) base::dispatchMain([response, alias] { response(true, alias); });
}

void Push::registerDeviceToken(const std::vector<uint8_t>& token) {
    static const char* hex = "0123456789abcdef";
    std::string text;
    // Two lowercase hex digits per byte: {0x0a, 0xff} becomes "0aff".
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

bool Push::presentLocalNotificationNow(const LocalNotification& notification) {
    DesktopNotifier notifier;
    {
        std::lock_guard lock(mutex_);
        // The notifier is copied under the lock and called outside it, so the mutex is not held
        // while notifying.
        notifier = notifier_;
    }
    const bool onDesktop = notifier ? notifier(notification) : notifyDesktop(notification);
    std::lock_guard lock(mutex_);
    loadLocked();
    state_["localNotifications"].push_back(
        {{"alertBody", notification.alertBody}, {"soundName", notification.soundName}, {"shownOn", onDesktop ? "desktop" : "app"}});
    save();
    return onDesktop;
}

void Push::setDesktopNotifier(DesktopNotifier notifier) {
    std::lock_guard lock(mutex_);
    notifier_ = std::move(notifier);
}

base::Json Push::state() const {
    std::lock_guard lock(mutex_);
    loadLocked();
    return state_;
}

void Push::reset() {
    std::lock_guard lock(mutex_);
    state_ = base::Json::object();
    // Setting loadedPath_ to the current path keeps the next call from re-reading the file; the
    // state stays empty until the next save.
    loadedPath_ = statePath();
    base::files::remove(loadedPath_);
}

}  // namespace kits
