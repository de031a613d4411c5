#pragma once
// In-process notifications by name. Observers are held weakly through the handle that addObserver
// returns: keep the handle as a member and a destroyed observer is never called.

#include "base/Value.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace base {

struct Notification {
    std::string name;
    const void* sender = nullptr;  // identity of the poster, for sender-filtered observers
    Value object;                  // the notification's payload object
    Dictionary userInfo;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    // Opaque registration; dropping the last copy removes the observer.
    class Observation;
    using Token = std::shared_ptr<Observation>;

    static NotificationCenter& defaultCenter();

    // `sender` null: every poster; otherwise only posts whose sender is that pointer.
    [[nodiscard]] Token addObserver(const std::string& name, const void* sender, Handler handler);
    void removeObserver(const Token& token);

    // Delivered synchronously on the posting thread, in registration order.
    void post(const std::string& name, const void* sender = nullptr, Value object = {}, Dictionary userInfo = {});
    void post(const Notification& notification);

private:
    struct Entry;
    std::mutex mutex_;
    std::vector<std::weak_ptr<Observation>> observers_;
};

class NotificationCenter::Observation {
public:
    Observation(std::string name, const void* sender, Handler handler)
        : name(std::move(name)), sender(sender), handler(std::move(handler)) {}
    const std::string name;
    const void* const sender;
    const Handler handler;
};

// Names of the application's lifecycle notifications.
inline constexpr const char* kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";

}  // namespace base
