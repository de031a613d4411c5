#pragma once
// The screen of a Wayland session: shared by the desktop's ScreenCast portal, taken in over
// PipeWire, and placed into each frame exactly as an X11 screen is (ScreenFrameSource::compose:
// fitted, turned, letterboxed). The desktop sends a picture only when the screen changes; a
// frame taken in between shows the newest picture again, so the recording keeps its own rate.
//
// The user's choice of screen is kept: the portal's restore token is stored in the app's user
// defaults under kRestoreTokenKey, so later recordings start without a question. A token the
// desktop no longer takes is removed and the user asked again; nothing is stored from a
// conversation that did not end in a shared screen.

#include "av/FrameSource.h"
#include "av/PixelTransferSession.h"
#include "av/ScreenCastPortal.h"

#include <memory>
#include <mutex>
#include <string>

namespace av {

class PipeWireScreenStream;

class PortalFrameSource : public FrameSource {
public:
    static constexpr const char* kRestoreTokenKey = "ScreenCastRestoreToken";

    struct Options {
        std::string busAddress;  // empty: the session bus
        ScreenCastPortal::Limits limits;
        // From the portal's Start to the first picture.
        double firstPictureLimit = 5;
    };
    PortalFrameSource();
    explicit PortalFrameSource(Options options);
    ~PortalFrameSource() override;

    bool open(int width, int height) override;
    bool captureFrame(PixelBuffer& frame) override;
    void cancel() override;
    std::optional<Error> failure() const override;

private:
    void fail(FrameSourceFailure failure, const std::string& message);

    Options options_;
    ScreenCastPortal portal_;
    std::unique_ptr<PipeWireScreenStream> stream_;
    PixelTransferSession transfer_;
    mutable std::mutex mutex_;
    std::optional<Error> failure_;
    bool cancelled_ = false;
};

}  // namespace av
