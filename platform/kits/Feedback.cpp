#include "kits/Feedback.h"

namespace kits {

Feedback& Feedback::shared() {
    static Feedback* kit = new Feedback();
    return *kit;
}

void Feedback::setAppkey(const std::string& appKey) {
    std::lock_guard lock(mutex_);
    appKey_ = appKey;
}

bool Feedback::hasAppkey() const {
    std::lock_guard lock(mutex_);
    return !appKey_.empty();
}

void Feedback::setLogEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    logEnabled_ = enabled;
}

bool Feedback::isLogEnabled() const {
    std::lock_guard lock(mutex_);
    return logEnabled_;
}

void Feedback::setFeedbackViewController(std::shared_ptr<ui::ViewController> controller, bool pushed) {
    std::lock_guard lock(mutex_);
    controller_ = std::move(controller);
    pushed_ = pushed;
}

std::shared_ptr<ui::ViewController> Feedback::feedbackViewController() const {
    std::lock_guard lock(mutex_);
    return controller_;
}

bool Feedback::pushesFeedbackViewController() const {
    std::lock_guard lock(mutex_);
    return pushed_;
}

}  // namespace kits
