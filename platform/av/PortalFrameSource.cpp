/*
 * Shares the screen through the ScreenCast portal, connects a PipeWire stream to the shared node,
 * waits for its first picture, and then composes the newest picture into each frame asked for. The
 * order of calls is open, then captureFrame; captureFrame answers false until open has made a
 * stream. The mutex guards the failure, the cancelled flag and the stream pointer, so cancel()
 * from another thread reaches whichever of the portal or the stream is blocking open. The restore
 * token is read from the user defaults before the portal is asked, then stored or removed
 * depending on how the share ends.
 */
#include "av/PortalFrameSource.h"

#include "av/PipeWireScreenStream.h"
#include "av/ScreenFrameSource.h"
#include "base/UserDefaults.h"

#include <unistd.h>

namespace av {

PortalFrameSource::PortalFrameSource() : PortalFrameSource(Options{}) {}

PortalFrameSource::PortalFrameSource(Options options)
    : options_(std::move(options)), portal_(options_.busAddress, options_.limits) {}

// The stream goes before the portal's session (members in reverse order).
PortalFrameSource::~PortalFrameSource() = default;

void PortalFrameSource::fail(FrameSourceFailure failure, const std::string& message) {
    std::lock_guard lock(mutex_);
    // The first failure recorded stays; failure() reports it, and captureFrame stops reading once
    // one is set.
    if (!failure_) failure_ = failureError(failure, message);
}

std::optional<Error> PortalFrameSource::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

void PortalFrameSource::cancel() {
    // The portal is told outside the lock, since open may be blocked inside portal_.open while
    // this runs.
    portal_.cancel();
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (stream_) stream_->cancel();
}

bool PortalFrameSource::open(int width, int height) {
    if (width <= 0 || height <= 0) {
        fail(FrameSourceFailure::PortalFailed, "no frame size");
        return false;
    }
    auto& defaults = base::UserDefaults::standard();
    const std::string token = defaults.stringForKey(kRestoreTokenKey).value_or("");
    // A token that went to the desktop is used up or was refused either way: only a new one,
    // from a share that gives pictures, takes its place.
    auto forgetToken = [&] {
        if (defaults.hasKey(kRestoreTokenKey)) defaults.removeObject(kRestoreTokenKey);
    };

    ScreenCastPortal::Result shared = portal_.open(token);
    if (shared.failure) {
        if (shared.tokenSpent) forgetToken();
        fail(*shared.failure, shared.message);
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        stream_ = std::make_unique<PipeWireScreenStream>();
        // A cancel that came while the portal was still answering, before any stream existed, is
        // passed on here so the wait below ends at once.
        if (cancelled_) stream_->cancel();
    }
    std::string error;
    if (!stream_->connect(shared.pipeWireFd, shared.nodeId, error)) {
        // Every failure after the portal has answered removes the stored token, so the next
        // recording asks the user again.
        forgetToken();
        fail(FrameSourceFailure::NoPipeWire, error);
        return false;
    }
    if (!stream_->waitForFirstPicture(options_.firstPictureLimit)) {
        forgetToken();
        bool cancelled;
        {
            std::lock_guard lock(mutex_);
            cancelled = cancelled_;
        }
        // A cancel is reported first, then a stream that ended with its own reason; otherwise the
        // time limit ran out.
        if (cancelled)
            fail(FrameSourceFailure::Cancelled, "cancelled while waiting for the first picture");
        else if (stream_->hasEnded())
            fail(FrameSourceFailure::NoPipeWire, stream_->endReason());
        else
            fail(FrameSourceFailure::NoFrames, "no picture came within the time limit");
        return false;
    }
    // A share that gives pictures either stores the portal's new token or, when none came, clears
    // the old key.
    if (shared.restoreToken.empty())
        forgetToken();
    else
        defaults.setString(kRestoreTokenKey, shared.restoreToken);
    return true;
}

bool PortalFrameSource::captureFrame(PixelBuffer& frame) {
    // Once a failure is recorded, no further pictures are read, even if the stream still has one.
    if (!stream_ || failure()) return false;
    const bool taken = stream_->readPicture([&](const uint8_t* pixels, int bytesPerRow, int w, int h) {
        return ScreenFrameSource::compose(pixels, bytesPerRow, w, h, frame, transfer_);
    });
    // A false answer while the stream is still running records nothing; only a stream that has
    // ended turns into StreamEnded.
    if (!taken && stream_->hasEnded()) fail(FrameSourceFailure::StreamEnded, stream_->endReason());
    return taken;
}

}  // namespace av
