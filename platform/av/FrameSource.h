#pragma once
// Where recorded frames come from. Every source offers the same three operations the recording
// engine relies on: open at the capture size (yields the frame surface), capture one frame into
// it, and the address of its width × height BGRA pixels.

#include "av/PixelBuffer.h"

#include <cstdint>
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
    // Fills the frame surface with the current image; false when no image could be had.
    virtual bool captureFrame() = 0;

    const uint8_t* baseAddress() const { return surface_ ? surface_->baseAddress() : nullptr; }
    int bytesPerRow() const { return surface_ ? surface_->bytesPerRow() : 0; }
    int width() const { return surface_ ? surface_->width() : 0; }
    int height() const { return surface_ ? surface_->height() : 0; }

protected:
    std::unique_ptr<PixelBuffer> surface_;
};

}  // namespace av
