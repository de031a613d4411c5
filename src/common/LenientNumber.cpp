/*
 * Reads texts, base::Value and base::Json values into int32, int64, uint64 or float without
 * throwing or casting out of range. Texts go through fromText, which reads whole numbers exactly
 * with from_chars and falls back to base::Value's double reading. Signed integers clamp in
 * clampInt, unsigned JSON numbers cap at the maximum, and the rest passes through clampDouble. The
 * float reads skip the integer path and clamp in toFloat.
 */
#include "common/LenientNumber.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace lenient {
namespace {

template <class T>
T clampDouble(double d) {
    // NaN and both infinities read as 0.
    if (!std::isfinite(d)) return 0;
    // Compared as doubles: the type's ends are not all exactly representable, so stay strictly inside.
    constexpr double lo = double(std::numeric_limits<T>::lowest());
    // int64's max rounds up to 2^63 as a double, so the >= test below catches it before T(d) could
    // overflow; 9.3e18 gives INT64_MAX.
    constexpr double hi = double(std::numeric_limits<T>::max());
    if (d <= lo) return std::numeric_limits<T>::lowest();
    if (d >= hi) return std::numeric_limits<T>::max();
    return T(d);
}

// Whole numbers in text are read exactly (sizes beyond 2^53 bytes keep their last digits); anything
// else goes through the platform's lenient reading of a number's text.
template <class T>
T fromText(const std::string& text) {
    size_t at = text.find_first_not_of(" \t\n\r\f\v");
    if (at == std::string::npos) return 0;
    const char* begin = text.data() + at;
    const char* end = text.data() + text.size();
    // from_chars does not accept a leading '+', so it is stepped over: "+12" reads 12.
    if (*begin == '+') ++begin;
    T value{};
    auto [next, ec] = std::from_chars(begin, end, value);
    // "12abc" stops at 'a' and stays 12; "1.5" stops at '.' and goes the double way, giving 1;
    // "99999999999" as int32 fails with out of range and the double way clamps it to INT32_MAX.
    const bool integerOnly = ec == std::errc() && (next == end || (*next != '.' && *next != 'e' && *next != 'E'));
    if (integerOnly) return value;
    return clampDouble<T>(base::Value(text).toDouble());
}

template <class T>
T clampInt(int64_t i) {
    if constexpr (std::is_unsigned_v<T>) {
        // Any non-negative int64 fits an unsigned 64-bit target, so only the sign needs a check.
        return i < 0 ? 0 : T(i);
    } else {
        if (i < int64_t(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
        if (i > int64_t(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
        return T(i);
    }
}

double jsonDouble(const base::Json& value) {
    if (value.is_string()) return base::Value(value.get<std::string>()).toDouble();
    return base::json::number(value);
}

template <class T>
T fromJson(const base::Json& value) {
    if (value.is_string()) return fromText<T>(value.get<std::string>());
    // Unsigned numbers are left to the next branch, so a value above int64's range never goes
    // through get<int64_t>.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return clampInt<T>(value.get<int64_t>());
    }
    if (value.is_number_unsigned()) {
        const uint64_t u = value.get<uint64_t>();
        // An unsigned value cannot be negative; only the upper end needs a cap.
        return u > uint64_t(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max() : T(u);
    }
    // Floating numbers and any other JSON value are read as a double.
    return clampDouble<T>(jsonDouble(value));
}

template <class T>
T fromValue(const base::Value& value) {
    // A Value holding text takes the text path, so integer columns stored as text keep every
    // digit.
    if (auto text = value.asString()) return fromText<T>(*text);
    if (value.type() == base::Value::Type::Integer) return clampInt<T>(value.toInt());
    return clampDouble<T>(value.toDouble());
}

float toFloat(double d) {
    if (!std::isfinite(d)) return 0;
    // float's range is symmetric: 1e39 reads as FLT_MAX, -1e39 as its lowest.
    constexpr double hi = double(std::numeric_limits<float>::max());
    if (d >= hi) return std::numeric_limits<float>::max();
    if (d <= -hi) return std::numeric_limits<float>::lowest();
    return float(d);
}

}  // namespace

int32_t int32(const std::string& text) { return fromText<int32_t>(text); }
int64_t int64(const std::string& text) { return fromText<int64_t>(text); }
uint64_t uint64(const std::string& text) {
    // A minus sign makes no size: from_chars refuses it for unsigned types, and the double path clamps it to 0.
    return fromText<uint64_t>(text);
}
// Float reads have no exact path; a text goes straight through base::Value's double reading.
float float32(const std::string& text) { return toFloat(base::Value(text).toDouble()); }

int32_t int32(const base::Value& value) { return fromValue<int32_t>(value); }
int64_t int64(const base::Value& value) { return fromValue<int64_t>(value); }
uint64_t uint64(const base::Value& value) { return fromValue<uint64_t>(value); }
float float32(const base::Value& value) { return toFloat(value.toDouble()); }

int32_t int32(const base::Json& value) { return fromJson<int32_t>(value); }
int64_t int64(const base::Json& value) { return fromJson<int64_t>(value); }
uint64_t uint64(const base::Json& value) { return fromJson<uint64_t>(value); }
float float32(const base::Json& value) { return toFloat(jsonDouble(value)); }

}  // namespace lenient
