#pragma once
// Usage analytics kit, kept locally: every page view and event is appended as one JSON line to
// Library/analytics.log in the app's home, which is what a real kit would batch and send.

#include "base/Json.h"

#include <mutex>
#include <string>
#include <vector>

namespace kits {

class Analytics {
public:
    static Analytics& shared();

    void setCrashReportEnabled(bool enabled);
    void setAppVersion(const std::string& version);
    // `reportPolicy` 1 sends at start-up on the phone; here it is recorded with the start.
    void startWithAppkey(const std::string& appKey, int reportPolicy, const std::string& channelId);
    bool isStarted() const;

    void beginLogPageView(const std::string& page);
    void endLogPageView(const std::string& page);
    void event(const std::string& eventId, const std::string& label = {});
    void beginEvent(const std::string& eventId);
    void endEvent(const std::string& eventId);

    // What has been logged since the kit was started in this home (for tests and diagnostics).
    std::vector<base::Json> entries() const;
    std::string logPath() const;

private:
    void append(base::Json entry);

    mutable std::mutex mutex_;
    bool crashReports_ = false;
    bool started_ = false;
    std::string appVersion_;
    std::string channel_;
};

}  // namespace kits
