#pragma once
// Value types shared by the media classes: rational media times, time ranges, 2-D affine
// transforms (the track rotation) and the error value failures come back as.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace av {

// A media time as value / timescale seconds, so frame-exact times stay exact.
struct Time {
    int64_t value = 0;
    int32_t timescale = 1;

    static Time seconds(double s, int32_t timescale) {
        return Time{int64_t(std::llround(s * timescale)), timescale};
    }
    static Time zero() { return Time{0, 1}; }
    double seconds() const { return timescale ? double(value) / timescale : 0.0; }
    // The same instant in another timescale (rounded to the nearest tick).
    Time convertScale(int32_t newScale) const;
    bool isPositive() const { return value > 0; }
};

struct TimeRange {
    Time start;
    Time duration;
    Time end() const;
};

// Row-vector affine transform [a b; c d; tx ty], the way track headers store it.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    // A rotation by `radians`; positive angles turn the picture clockwise on screen.
    static AffineTransform rotation(double radians) {
        double cs = std::cos(radians), sn = std::sin(radians);
        return {cs, sn, -sn, cs, 0, 0};
    }
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    // The rotation this transform applies, in radians in (-pi, pi].
    double angle() const { return std::atan2(b, a); }
    // The same as whole quarter turns clockwise, 0 to 3.
    int quarterTurns() const {
        int q = int(std::lround(angle() / (M_PI / 2)));
        return ((q % 4) + 4) % 4;
    }
};

struct Error {
    std::string domain;
    int code = 0;
    std::string message;
};

enum class MediaType { Video, Audio };

}  // namespace av
