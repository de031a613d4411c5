/*
 * Keeps a process-wide analytics log. Start settings are held under one mutex. Every start, page
 * and event call becomes a JSON object stamped with wall time and appended as one line to
 * analytics.log in the Library folder, which entries() reads back line by line. Set the version
 * and crash-report flag before startWithAppkey, since the start entry copies them at that moment.
 */
#include "kits/Analytics.h"

#include "base/Clock.h"
#include "base/FileManager.h"
#include "base/Sandbox.h"

#include <fstream>
#include <sstream>

namespace kits {

Analytics& Analytics::shared() {
    // Created once on first use, which is thread-safe for a function static, and never deleted, so
    // it still works during exit.
    static Analytics* kit = new Analytics();
    return *kit;
}

// Recomputed on every call, so appends and reads follow whatever folder base::Sandbox::library()
// names at that moment.
std::string Analytics::logPath() const { return base::files::join(base::Sandbox::library(), "analytics.log"); }

void Analytics::setCrashReportEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    crashReports_ = enabled;
}

void Analytics::setAppVersion(const std::string& version) {
    std::lock_guard lock(mutex_);
    appVersion_ = version;
}

void Analytics::startWithAppkey(const std::string& appKey, int reportPolicy, const std::string& channelId) {
    base::Json entry;
    {
        std::lock_guard lock(mutex_);
        started_ = true;
        channel_ = channelId;
        // The key itself is a credential: only whether one was given is recorded.
        entry = {{"kind", "start"},
                 {"keyGiven", !appKey.empty()},
                 {"policy", reportPolicy},
                 {"channel", channelId},
                 {"version", appVersion_},
                 {"crashReports", crashReports_}};
    }
    // Appended only after the lock is released, because append takes the same non-recursive mutex.
    append(std::move(entry));
}

bool Analytics::isStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

void Analytics::beginLogPageView(const std::string& page) { append({{"kind", "pageBegin"}, {"name", page}}); }
void Analytics::endLogPageView(const std::string& page) { append({{"kind", "pageEnd"}, {"name", page}}); }
void Analytics::beginEvent(const std::string& id) { append({{"kind", "eventBegin"}, {"name", id}}); }
void Analytics::endEvent(const std::string& id) { append({{"kind", "eventEnd"}, {"name", id}}); }

void Analytics::event(const std::string& eventId, const std::string& label) {
    base::Json e = {{"kind", "event"}, {"name", eventId}};
    if (!label.empty()) e["label"] = label;
    append(std::move(e));
}

void Analytics::append(base::Json entry) {
    entry["time"] = base::Clock::wallNow();
    std::lock_guard lock(mutex_);
    // Holding the mutex keeps lines from different threads whole. A file that cannot be opened
    // loses the entry silently.
    std::ofstream out(logPath(), std::ios::app);
    out << entry.dump() << '\n';
}

std::vector<base::Json> Analytics::entries() const {
    std::vector<base::Json> out;
    std::lock_guard lock(mutex_);
    std::ifstream in(logPath());
    std::string line;
    while (std::getline(in, line))
        if (auto j = base::json::parse(line)) out.push_back(std::move(*j));
    return out;
}

}  // namespace kits
