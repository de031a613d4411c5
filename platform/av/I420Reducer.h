#pragma once
// Reduces a BGRA image to a smaller I420 area, upright or turned a quarter counter-clockwise, a
// band of output rows at a time so that the band's scratch stays in the cache. Each output row
// is blended from two source rows, then each output pixel from two neighbours, eight pixels an
// instruction. A turned band is made by blending down its columns, two at a time: they are two
// rows of the turned area, converted to luma and their shared chroma as they are made and
// written straight into the area, with no turning pass and no BGRA image between.
//
// The picture is libyuv's bilinear reduction (its box mode, for a reduction past one half,
// samples uncentred the same way), to within rounding; unlike libyuv's, a blend of two white
// pixels stays white.

#include "av/PixelBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace av {

class I420Reducer {
public:
    // Whether an image of `srcWidth` × `srcHeight` may be reduced to `width` × `height` here:
    // both sides shrink or stay, and the output is even (planar).
    static bool handles(int srcWidth, int srcHeight, int width, int height);

    // The `srcWidth` × `srcHeight` image reduced to `width` × `height` (before any turn) and
    // written into `dst`'s planes from (x, y) on (both even). With `turn`, the image's top row
    // becomes the area's left column, so the area is `height` wide and `width` high.
    void reduce(const uint8_t* src, int srcBytesPerRow, int srcWidth, int srcHeight, PixelBuffer& dst, int x, int y,
                int width, int height, bool turn);

private:
    // Output rows handled together: even, as planar bands need, and enough for each turned row
    // to be written a whole cache line at a time; the band's scratch stays in the second-level
    // cache.
    static constexpr int kBandRows = 64;

    // Where output row or column i samples: between source lines `near[i]` and `near[i]` + 1,
    // `weight[i]` / 256 of the way to the far one (a fraction of 0 at the last line).
    struct Taps {
        std::vector<int> near, weight;
    };
    struct Columns : Taps {
        std::vector<int8_t> pairs;  // (−w, w) for each channel, w in 128ths
    };
    struct Rows : Taps {
        std::vector<uint32_t> buffer;  // output rows blended from two source rows each
    };

    Columns columns_;
    Rows rows_;
    std::vector<uint32_t> band_;  // an upright band at its output size
};

}  // namespace av
