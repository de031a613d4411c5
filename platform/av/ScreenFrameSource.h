#pragma once
// The X11 screen as a phone's frame buffer would hold it: the frame is portrait, so a landscape
// desktop is turned a quarter counter-clockwise into it (a recording with the quarter-turn track
// rotation then plays upright), scaled with its aspect kept and letterboxed in black. A portrait
// desktop is only scaled. Grabbed through MIT-SHM, scaled with swscale.

#include "av/FrameSource.h"

#include <cstdint>
#include <memory>
#include <vector>

struct SwsContext;

namespace av {

class ScreenFrameSource : public FrameSource {
public:
    ScreenFrameSource();
    ~ScreenFrameSource() override;

    bool open(int width, int height) override;
    bool captureFrame() override;

    // Where a desktop of `desktopW` × `desktopH` lands in a frame of `frameW` × `frameH`:
    // whether it is turned, and the size it is scaled to before turning.
    struct Fit {
        bool rotate = false;
        int scaledWidth = 0;   // the desktop's size after scaling, before turning
        int scaledHeight = 0;
        int offsetX = 0;       // the top-left of the placed image in the frame
        int offsetY = 0;
    };
    static Fit fit(int desktopW, int desktopH, int frameW, int frameH);
    // Copies a `w` × `h` BGRA image turned a quarter counter-clockwise (it becomes h wide and
    // w tall) into `dst` at (`dstX`, `dstY`).
    static void rotateCounterClockwise(const uint8_t* src, int srcBytesPerRow, int w, int h, uint8_t* dst,
                                       int dstBytesPerRow, int dstX, int dstY);

private:
    struct X11;
    std::unique_ptr<X11> x_;
    Fit fit_;
    std::vector<uint8_t> scaled_;
    ::SwsContext* sws_ = nullptr;
};

}  // namespace av
