#pragma once
// Where recorded frames come from. Every source offers what the recording engine relies on:
// open at the capture size, and capture the current image into a frame. The frame is the
// writer's own (any size, BGRA or I420), so a source scales and converts straight into it and no
// capture-size copy stands between the screen and the encoder.
//
// Opening may take long (a desktop may ask the user which screen to share) and is done away from
// the main thread; it returns once the source has a picture to give, so a recording counts from
// its first frame. cancel() may come from any thread and ends an open under way.

#include "av/MediaTypes.h"
#include "av/PixelBuffer.h"

#include <memory>
#include <optional>
#include <string>

namespace av {

// Why a source gives no picture (the code of the Error in the domain kFrameSourceErrorDomain).
inline constexpr const char* kFrameSourceErrorDomain = "av.framesource";
enum class FrameSourceFailure {
    NoDisplay = 1,   // the X11 display cannot be read
    NoSessionBus,    // no D-Bus session bus to reach the desktop's portal on
    NoPortal,        // nobody owns the desktop portal's name (none installed or it would not start)
    NoScreenCast,    // the portal has no screen-cast support (no backend for this desktop)
    NoPipeWire,      // the portal cannot hand over a PipeWire connection, or it was refused
    Declined,        // the user did not allow sharing the screen
    PortalFailed,    // the portal answered that it could not share the screen
    NoAnswer,        // a portal step never answered within its time limit
    NoFrames,        // shared, but no picture came within its time limit
    StreamEnded,     // the sharing ended (the user stopped it, the desktop went away)
    Cancelled,       // cancel() ended the open
};

class FrameSource {
public:
    virtual ~FrameSource() = default;

    // The source named by a device profile's frameSource: "screen" (the session's own screen:
    // the desktop's ScreenCast portal in a Wayland session, even beside Xwayland, whose root
    // window holds nobody's pixels; the X11 display otherwise) or "scene" (the built-in
    // animation). Unknown names give the scene.
    static std::unique_ptr<FrameSource> create(const std::string& kind);
    // Whether the process runs in a Wayland session (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE
    // "wayland").
    static bool isWaylandSession();

    // False when the source cannot deliver frames (e.g. no display); nothing is captured then,
    // and failure() says why. Blocks until the source has a picture.
    virtual bool open(int width, int height) = 0;
    // Fills `frame` with the current image, scaled to the frame's size; false when no image
    // could be had (once failure() is set, no later call gives one).
    virtual bool captureFrame(PixelBuffer& frame) = 0;
    // Ends an open under way (any thread); it then fails as Cancelled.
    virtual void cancel() {}
    // Why the source gave no picture, or stopped giving one; nullopt while it works.
    virtual std::optional<Error> failure() const { return std::nullopt; }

    static Error failureError(FrameSourceFailure failure, std::string message) {
        return Error{kFrameSourceErrorDomain, int(failure), std::move(message)};
    }
};

}  // namespace av
