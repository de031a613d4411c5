#pragma once
// The camera: a video capture device (Video4Linux2) read through FFmpeg's device input, whose
// library is loaded when a camera is first asked for. There is a camera only where such a device
// exists and opens, so a machine without one takes the path of a phone without a camera.

#include "av/MediaTypes.h"
#include "av/PixelBuffer.h"

#include <memory>
#include <string>
#include <vector>

namespace av {

class CameraCapture {
public:
    // The capture devices that open ("/dev/video0", ...), in order.
    static std::vector<std::string> devices();
    static bool isAvailable() { return !devices().empty(); }
    // One picture from the first device that gives one (BGRA); nullptr and `error` otherwise.
    static std::shared_ptr<PixelBuffer> takePicture(Error* error = nullptr);
    // Loads the device input library (once); false and `error` where it cannot be loaded.
    static bool loadLibrary(Error* error = nullptr);
};

}  // namespace av
