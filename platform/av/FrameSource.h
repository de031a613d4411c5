#pragma once
// Where recorded frames come from. Every source offers what the recording engine relies on:
// open at the capture size, and capture the current image into a frame. The frame is the
// writer's own (any size, BGRA or I420), so a source scales and converts straight into it and no
// capture-size copy stands between the screen and the encoder.

#include "av/PixelBuffer.h"

#include <memory>
#include <string>

namespace av {

class FrameSource {
public:
    virtual ~FrameSource() = default;

    // The source named by a device profile's frameSource: "screen" (the X11 display) or
    // "scene" (the built-in animation). Unknown names give the scene.
    static std::unique_ptr<FrameSource> create(const std::string& kind);

    // False when the source cannot deliver frames (e.g. no display); nothing is captured then.
    virtual bool open(int width, int height) = 0;
    // Fills `frame` with the current image, scaled to the frame's size; false when no image
    // could be had.
    virtual bool captureFrame(PixelBuffer& frame) = 0;
};

}  // namespace av
