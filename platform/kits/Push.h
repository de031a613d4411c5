#pragma once
// Push kit, kept locally: it remembers its start, registration, device token, channel and alias
// in Library/push.json so that what the app asked for can be checked after the fact.

#include "base/Json.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kits {

enum PushNotificationType { kPushBadge = 1, kPushSound = 2, kPushAlert = 4 };

struct PushAction {
    std::string identifier;
    std::string title;
    bool foreground = false;       // activated in the foreground (else in the background)
    bool authenticationRequired = false;
    bool destructive = false;
};

struct PushCategory {
    std::string identifier;
    std::vector<PushAction> actions;  // for the default action context
};

struct LocalNotification {
    std::string alertBody;
    std::string soundName;  // "default": the system's sound
};

class Push {
public:
    // Shows a local notification on the desktop; true when it was handed to a notification service.
    using DesktopNotifier = std::function<bool(const LocalNotification&)>;

    static Push& shared();

    void startWithAppkey(const std::string& appKey, const base::Json& launchOptions);
    // Before system version 8.0: plain types.
    void registerForRemoteNotificationTypes(int types);
    // From 8.0 on: types with categories of actions.
    void registerRemoteNotificationSettings(int types, std::vector<PushCategory> categories);
    void setChannel(const std::string& channel);
    // The answer (success, the alias) is delivered on the main loop.
    void addAlias(const std::string& alias, const std::string& type,
                  std::function<void(bool, const std::string&)> response = nullptr);
    void registerDeviceToken(const std::vector<uint8_t>& token);
    void handleRemoteNotification(const base::Json& payload);

    // Shows `notification` at once as a desktop notification where the desktop offers a
    // notification service (a session bus and notify-send); false where none exists, and the app
    // shows it itself. Every one is remembered under "localNotifications" with where it went
    // ("desktop" or "app").
    bool presentLocalNotificationNow(const LocalNotification& notification);
    // Tests and headless runs choose how notifications reach the desktop; null: the default.
    void setDesktopNotifier(DesktopNotifier notifier);

    // The remembered state: {"started", "types", "categories", "channel", "alias", "aliasType",
    // "deviceToken", "received"}.
    base::Json state() const;
    // Forgets the state (a fresh install).
    void reset();

private:
    void save();
    // The state belongs to the current home; a change of home reads that home's file.
    void loadLocked() const;
    mutable std::mutex mutex_;
    mutable base::Json state_ = base::Json::object();
    mutable std::string loadedPath_;
    DesktopNotifier notifier_;
};

}  // namespace kits
