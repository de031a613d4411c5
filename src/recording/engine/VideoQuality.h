#pragma once
// The recording qualities the user picks from (stored as "videoquality": 0 low, 1 standard,
// 2 high): frame rate, average bit rate and the movie's size as a share of the capture size.

#include <iterator>
#include <optional>

struct VideoQuality {
    int fps;
    int kbps;
    int sizeOf32;  // the movie is the capture size × sizeOf32 / 32, rounded down

    int outputWidth(int captureWidth) const { return captureWidth * sizeOf32 / 32; }
    int outputHeight(int captureHeight) const { return captureHeight * sizeOf32 / 32; }
};

inline constexpr VideoQuality kVideoQualities[] = {
    {10, 800, 20},
    {12, 1200, 27},
    {16, 1500, 32},
};

// Until a quality is chosen.
inline constexpr VideoQuality kDefaultVideoQuality{16, 1800, 32};

// The level's entry; none for a value outside the table.
inline std::optional<VideoQuality> videoQualityAt(long long level) {
    if (level < 0 || level >= static_cast<long long>(std::size(kVideoQualities))) return std::nullopt;
    return kVideoQualities[level];
}
