/*
 * Converts between seconds since 1970 and calendar fields in a time zone, and formats and parses
 * text by patterns. A fixed zone applies its own offset, while the system zone asks localtime_r
 * for the offset at the given moment. format and parse both split the pattern with tokenize and
 * walk the tokens in order. format writes each field zero-padded to its letter count; parse reads
 * digits and matches literals exactly, then hands the fields to dateFrom, which validates them and
 * turns local fields into a GMT moment. The device default zone is guarded by a mutex so it can be
 * replaced from any thread.
 */
#include "base/Date.h"

#include <cmath>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace base {
namespace {

std::mutex g_zoneMutex;
std::optional<TimeZone> g_deviceZone;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Counts years from March, so January and February belong to the previous year and the leap
    // day falls at the end of a counted year.
    y -= m <= 2;
    // Rounds the era down for negative years, where C++ division would round toward zero.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    // Same downward rounding of the era for days before the epoch.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // Undoes the March-based count: months 1 and 2 move to the following year.
    y = int(yy + (m <= 2));
}

int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2000 is a leap year, 1900 is not.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

DateComponents utcComponents(int64_t secs) {
    // Rounds toward minus infinity so rem stays within 0..86399. For example, secs = -1 gives days
    // = -1 and rem = 86399, which is 1969-12-31 23:59:59.
    int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    int64_t rem = secs - days * 86400;
    DateComponents c;
    civilFromDays(days, c.year, c.month, c.day);
    c.hour = int(rem / 3600);
    c.minute = int(rem / 60 % 60);
    c.second = int(rem % 60);
    return c;
}

int64_t utcSeconds(const DateComponents& c) {
    return daysFromCivil(c.year, unsigned(c.month), unsigned(c.day)) * 86400 + c.hour * 3600 + c.minute * 60 +
           c.second;
}

// A pattern split into fields ("yyyy", "MM", ...) and literal runs.
struct Token {
    char field;  // 'y','M','d','H','m','s' or 0 for a literal
    int width;
    std::string literal;
};

std::vector<Token> tokenize(const std::string& pattern) {
    std::vector<Token> out;
    for (size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        // A run of one field letter becomes one token whose width is the run's length: "yyyy"
        // gives width 4, "M" gives width 1.
        if (c == 'y' || c == 'M' || c == 'd' || c == 'H' || c == 'm' || c == 's') {
            size_t j = i;
            while (j < pattern.size() && pattern[j] == c) ++j;
            out.push_back({c, int(j - i), {}});
            i = j;
        } else if (c == '\'') {
            // A quote opens a literal that runs to the next quote; an unclosed quote runs to the
            // end of the pattern, and two adjacent quotes give an empty literal.
            size_t j = pattern.find('\'', i + 1);
            if (j == std::string::npos) j = pattern.size();
            out.push_back({0, 0, pattern.substr(i + 1, j - i - 1)});
            i = j + 1;
        } else {
            // Any other character, including letters that are not fields, becomes a one-character
            // literal.
            out.push_back({0, 0, std::string(1, c)});
            ++i;
        }
    }
    return out;
}

}  // namespace

TimeZone TimeZone::system() { return TimeZone(); }

TimeZone TimeZone::deviceDefault() {
    std::lock_guard lock(g_zoneMutex);
    return g_deviceZone ? *g_deviceZone : TimeZone();
}

void TimeZone::setDeviceDefault(std::optional<TimeZone> zone) {
    std::lock_guard lock(g_zoneMutex);
    g_deviceZone = std::move(zone);
}

int TimeZone::secondsFromGMT(TimeInterval at) const {
    if (!system_) return offset_;
    // Flooring keeps a negative fractional moment in the second it belongs to; tm_gmtoff includes
    // any daylight saving in force at that second.
    time_t t = time_t(std::floor(at));
    struct tm local {};
    localtime_r(&t, &local);
    return int(local.tm_gmtoff);
}

DateComponents componentsOf(TimeInterval date, const TimeZone& zone) {
    int64_t secs = int64_t(std::floor(date));
    // Shifts the moment by the zone's offset, then reads the result as GMT fields.
    return utcComponents(secs + zone.secondsFromGMT(date));
}

std::optional<TimeInterval> dateFrom(const DateComponents& c, const TimeZone& zone) {
    // A second of 60 is accepted as a leap second; the year has no bound.
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > daysInMonth(c.year, c.month) || c.hour < 0 ||
        c.hour > 23 || c.minute < 0 || c.minute > 59 || c.second < 0 || c.second > 60)
        return std::nullopt;
    int64_t local = utcSeconds(c);
    // Two passes settle the offset of the moment itself (daylight-saving edges of the system zone).
    int64_t guess = local - zone.secondsFromGMT(double(local));
    guess = local - zone.secondsFromGMT(double(guess));
    return double(guess);
}

DateFormatter::DateFormatter(std::string pattern, std::optional<TimeZone> zone)
    : pattern_(std::move(pattern)), zone_(std::move(zone)) {}

// A formatter without its own zone reads the device default on every call, so a later
// setDeviceDefault affects it.
TimeZone DateFormatter::zone() const { return zone_ ? *zone_ : TimeZone::deviceDefault(); }

std::string DateFormatter::format(TimeInterval date) const {
    DateComponents c = componentsOf(date, zone());
    std::string out;
    char buf[16];
    for (const auto& t : tokenize(pattern_)) {
        int value = 0;
        switch (t.field) {
            case 0: out += t.literal; continue;
            // Two-letter years keep the last two digits (2015 gives 15). snprintf pads to the
            // token's width, so "M" writes 3 and "MM" writes 03, and it never cuts a wider value.
            case 'y': value = t.width == 2 ? c.year % 100 : c.year; break;
            case 'M': value = c.month; break;
            case 'd': value = c.day; break;
            case 'H': value = c.hour; break;
            case 'm': value = c.minute; break;
            case 's': value = c.second; break;
        }
        std::snprintf(buf, sizeof buf, "%0*d", t.width, value);
        out += buf;
    }
    return out;
}

std::optional<TimeInterval> DateFormatter::parse(const std::string& text) const {
    DateComponents c;
    size_t pos = 0;
    for (const auto& t : tokenize(pattern_)) {
        if (t.field == 0) {
            // A literal must match exactly at the current position, with no skipped spaces.
            if (text.compare(pos, t.literal.size(), t.literal) != 0) return std::nullopt;
            pos += t.literal.size();
            continue;
        }
        // A field takes exactly its width when it has two or more letters ("MM"), else 1-2 digits.
        size_t maxDigits = t.field == 'y' && t.width != 2 ? 4 : 2;
        // For example, "yyyy" and "yy" take exactly 4 and 2 digits, "y" takes 1 to 4, and "d"
        // takes 1 or 2.
        size_t minDigits = t.width >= 2 ? size_t(t.width) : 1;
        size_t n = 0;
        while (pos + n < text.size() && n < maxDigits && std::isdigit(static_cast<unsigned char>(text[pos + n]))) ++n;
        // Digits are taken greedily with no backtracking: "MMdd" reads "0315" as month 03 and day
        // 15, but "Md" reads "315" as month 31, which dateFrom then refuses.
        if (n < minDigits) return std::nullopt;
        int value = std::stoi(text.substr(pos, n));
        pos += n;
        switch (t.field) {
            // Two-digit years are read as 2000-2099.
            case 'y': c.year = t.width == 2 ? 2000 + value : value; break;
            case 'M': c.month = value; break;
            case 'd': c.day = value; break;
            case 'H': c.hour = value; break;
            case 'm': c.minute = value; break;
            case 's': c.second = value; break;
        }
    }
    // Any text left over after the last token makes the parse fail.
    if (pos != text.size()) return std::nullopt;
    return dateFrom(c, zone());
}

}  // namespace base
