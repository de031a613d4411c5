/*
 * Converts times between timescales with FFmpeg's rounding, and gives a range's end in its start's
 * scale.
 */
#include "av/MediaTypes.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace av {

Time Time::convertScale(int32_t newScale) const {
    // A zero timescale cannot be divided by, so the value is only relabelled.
    if (newScale == timescale || timescale == 0) return Time{value, newScale};
    return Time{av_rescale_rnd(value, newScale, timescale, AV_ROUND_NEAR_INF), newScale};
}

Time TimeRange::end() const {
    Time d = duration.convertScale(start.timescale);
    return Time{start.value + d.value, start.timescale};
}

}  // namespace av
