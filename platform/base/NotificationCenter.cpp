/*
 * Delivers named notifications to registered handlers. The center holds only weak references, so
 * an observer lives exactly as long as the caller keeps its Token. post takes a snapshot under the
 * mutex and calls the handlers with the mutex released.
 */
#include "base/NotificationCenter.h"

#include <algorithm>

namespace base {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never deleted, so it stays usable while static objects are destroyed at exit.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, const void* sender,
                                                          Handler handler) {
    auto token = std::make_shared<Observation>(name, sender, std::move(handler));
    std::lock_guard lock(mutex_);
    observers_.push_back(token);
    return token;
}

void NotificationCenter::removeObserver(const Token& token) {
    if (!token) return;
    std::lock_guard lock(mutex_);
    // Also drops entries whose observer has already expired.
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [&](const std::weak_ptr<Observation>& w) {
                                        auto s = w.lock();
                                        return !s || s == token;
                                    }),
                     observers_.end());
}

void NotificationCenter::post(const std::string& name, const void* sender, Value object, Dictionary userInfo) {
    post(Notification{name, sender, std::move(object), std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::weak_ptr<Observation>> targets;
    {
        std::lock_guard lock(mutex_);
        observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                        [](const std::weak_ptr<Observation>& w) { return w.expired(); }),
                         observers_.end());
        // Working from a copy lets handlers add or remove observers, or post again, without
        // deadlocking on the non-recursive mutex. Observers added during this post are not called
        // by it.
        targets = observers_;
    }
    for (const auto& weak : targets) {
        // Locked one at a time at delivery: an observer removed by an earlier handler is skipped.
        auto obs = weak.lock();
        if (!obs || obs->name != notification.name) continue;
        if (obs->sender && obs->sender != notification.sender) continue;
        {
            std::lock_guard lock(mutex_);
            bool stillRegistered = std::any_of(observers_.begin(), observers_.end(),
                                               [&](const std::weak_ptr<Observation>& w) { return w.lock() == obs; });
            if (!stillRegistered) continue;
        }
        // `obs` keeps the observation alive while its handler runs, even if the handler drops its
        // own Token.
        obs->handler(notification);
    }
}

}  // namespace base
