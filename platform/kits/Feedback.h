#pragma once
// User-feedback kit, kept locally. At start-up the app hands it its key and the screen it shows
// the conversation on; the conversation itself arrives with the feedback screens.

#include "ui/ViewController.h"

#include <memory>
#include <mutex>
#include <string>

namespace kits {

class Feedback {
public:
    static Feedback& shared();

    void setAppkey(const std::string& appKey);
    bool hasAppkey() const;
    void setLogEnabled(bool enabled);
    bool isLogEnabled() const;

    // The screen the kit opens for the conversation; `pushed`: pushed onto a navigation stack
    // rather than presented.
    void setFeedbackViewController(std::shared_ptr<ui::ViewController> controller, bool pushed);
    std::shared_ptr<ui::ViewController> feedbackViewController() const;
    bool pushesFeedbackViewController() const;

private:
    mutable std::mutex mutex_;
    std::string appKey_;
    bool logEnabled_ = true;
    std::shared_ptr<ui::ViewController> controller_;
    bool pushed_ = false;
};

}  // namespace kits
