#pragma once
// Dates as seconds since 1970 GMT, and formatting/parsing with the patterns the app uses:
// yyyy MM dd HH mm ss, any other character literal ("yyyy-MM-dd_HH_mm_ss", "MM-dd", ...).

#include "base/Clock.h"

#include <optional>
#include <string>

namespace base {

// A time zone as a fixed offset from GMT, or the device's own zone (the process's local time).
class TimeZone {
public:
    static TimeZone gmt() { return TimeZone(0, "GMT"); }
    static TimeZone fixed(int secondsFromGMT, std::string name = {}) { return TimeZone(secondsFromGMT, std::move(name)); }
    static TimeZone system();

    // The device's time zone: system() unless a test set another.
    static TimeZone deviceDefault();
    static void setDeviceDefault(std::optional<TimeZone> zone);

    // Offset at the given moment (daylight saving applies to the system zone).
    int secondsFromGMT(TimeInterval at) const;
    const std::string& name() const { return name_; }
    bool isSystem() const { return system_; }

private:
    TimeZone(int offset, std::string name) : offset_(offset), name_(std::move(name)) {}
    TimeZone() : system_(true), name_("local") {}
    bool system_ = false;
    int offset_ = 0;
    std::string name_;
};

struct DateComponents {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

class DateFormatter {
public:
    explicit DateFormatter(std::string pattern, std::optional<TimeZone> zone = {});

    std::string format(TimeInterval date) const;
    // nullopt when the text does not follow the pattern exactly or names an impossible date.
    std::optional<TimeInterval> parse(const std::string& text) const;

    const std::string& pattern() const { return pattern_; }

private:
    TimeZone zone() const;
    std::string pattern_;
    std::optional<TimeZone> zone_;
};

// Calendar helpers in a zone.
DateComponents componentsOf(TimeInterval date, const TimeZone& zone);
std::optional<TimeInterval> dateFrom(const DateComponents& c, const TimeZone& zone);

inline TimeInterval now() { return Clock::wallNow(); }

// The far ends of time: 0001-01-01 and 4001-01-01 GMT. A timer whose fire date is the distant
// future is paused; the distant past makes it fire on the next turn.
inline constexpr TimeInterval kDistantPast = -62135596800.0;
inline constexpr TimeInterval kDistantFuture = 64092211200.0;

}  // namespace base
