#pragma once
// Moves a BGRA image into a pixel buffer of any size and either format with libyuv, in as few
// passes as it allows: scaled, turned a quarter counter-clockwise when asked, and converted to
// the buffer's format. Its scratch images are kept from one frame to the next.

#include "av/I420Reducer.h"
#include "av/PixelBuffer.h"

#include <cstdint>
#include <memory>

namespace av {

class PixelTransferSession {
public:
    struct Area {
        int x = 0, y = 0, width = 0, height = 0;
    };

    // Places the `srcWidth` × `srcHeight` image at `area` of `dst`. With `turn`, it is turned a
    // quarter counter-clockwise, so its width runs up the area's height. An I420 destination
    // needs an even area. False for an area outside the buffer.
    bool transfer(const uint8_t* src, int srcBytesPerRow, int srcWidth, int srcHeight, PixelBuffer& dst, Area area,
                  bool turn = false);
    // The whole of `src` into the whole of `dst`.
    bool transfer(const PixelBuffer& src, PixelBuffer& dst);

    // Paints `area` opaque black (video black in I420).
    static void fillBlack(PixelBuffer& dst, Area area);

private:
    // Rows of the scaled image handled together; even, as planar bands need, and enough for each
    // turned row to be written a whole cache line at a time.
    static constexpr int kBandRows = 64;

    PixelBuffer& scratch(std::unique_ptr<PixelBuffer>& slot, int width, int height, PixelFormat format);

    std::unique_ptr<PixelBuffer> scaled_;
    std::unique_ptr<PixelBuffer> planar_;
    I420Reducer reducer_;
};

}  // namespace av
