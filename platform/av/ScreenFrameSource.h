#pragma once
// The X11 screen as a phone's frame buffer would hold it: the frame is portrait, so a landscape
// desktop is turned a quarter counter-clockwise into it (a recording with the quarter-turn track
// rotation then plays upright), scaled with its aspect kept and letterboxed in black. A portrait
// desktop is only scaled. Grabbed through MIT-SHM, then scaled, turned and converted by libyuv
// straight into the frame it is given, at that frame's size.

#include "av/FrameSource.h"
#include "av/PixelTransferSession.h"

#include <memory>

namespace av {

class ScreenFrameSource : public FrameSource {
public:
    ScreenFrameSource();
    ~ScreenFrameSource() override;

    bool open(int width, int height) override;
    bool captureFrame(PixelBuffer& frame) override;
    std::optional<Error> failure() const override { return failure_; }

    // Where a desktop of `desktopW` × `desktopH` lands in a frame of `frameW` × `frameH`:
    // whether it is turned, and the size it is scaled to before turning. Sizes and offsets are
    // even, as planar frames need.
    struct Fit {
        bool rotate = false;
        int scaledWidth = 0;   // the desktop's size after scaling, before turning
        int scaledHeight = 0;
        int offsetX = 0;       // the top-left of the placed image in the frame
        int offsetY = 0;
    };
    static Fit fit(int desktopW, int desktopH, int frameW, int frameH);
    // Places a BGRA desktop image into `frame` as a capture does: fitted, turned when it is
    // landscape in a portrait frame, letterboxed in black. The benchmark rebuilds the recorder's
    // frames with it.
    static bool compose(const uint8_t* desktop, int desktopBytesPerRow, int desktopW, int desktopH, PixelBuffer& frame,
                        PixelTransferSession& transfer);

private:
    struct X11;
    std::unique_ptr<X11> x_;
    std::optional<Error> failure_;
    PixelTransferSession transfer_;
};

}  // namespace av
