#pragma once
// A built-in animated scene, used when there is no display. Besides moving bars and a moving
// square, every frame carries the moment it was captured (milliseconds of the monotonic clock
// since the source was opened) as a block code in its top rows, large enough to survive scaling
// and compression, so a decoded movie can be checked frame by frame.

#include "av/FrameSource.h"

#include <cstdint>
#include <optional>

namespace av {

class SceneFrameSource : public FrameSource {
public:
    static constexpr int kCodeBits = 24;
    static constexpr int kCodeColumns = 12;  // two rows of 12 blocks

    bool open(int width, int height) override;
    // Drawn at the frame's own size, so nothing is scaled.
    bool captureFrame(PixelBuffer& frame) override;

    // Draws the scene for the given time code into a BGRA image.
    static void draw(uint8_t* bgra, int bytesPerRow, int width, int height, uint32_t timeCode);
    // Draws it into a frame of either format at the frame's size, as a capture does (also used
    // by the benchmark to feed the bare encoder the very same pictures).
    static void drawFrame(PixelBuffer& frame, uint32_t timeCode);
    // Reads the time code back from a decoded picture's luma plane; nullopt when a block is
    // neither clearly dark nor clearly light.
    static std::optional<uint32_t> readTimeCode(const uint8_t* luma, int lumaBytesPerRow, int width,
                                                int height);

private:
    int64_t openedAtMillis_ = 0;
    bool opened_ = false;
};

}  // namespace av
