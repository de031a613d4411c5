#pragma once

#include "av/MediaTypes.h"

class CSScreenRecorder;

// Every message is optional and comes on the main thread.
class CSScreenRecorderDelegate {
public:
    virtual ~CSScreenRecorderDelegate() = default;
    // Once per recording, after the stop, when the movie file is complete.
    virtual void screenRecorderDidStopRecording(CSScreenRecorder*) {}
    // Every second from 3 s after the start: seconds since the tick timer started.
    virtual void screenRecorderRecordingTimeChanged(CSScreenRecorder*, double /*seconds*/) {}
    virtual void screenRecorderVideoContextSetupFailedWithError(CSScreenRecorder*, const av::Error&) {}
    virtual void screenRecorderAudioSessionSetupFailedWithError(CSScreenRecorder*, const av::Error&) {}
    virtual void screenRecorderAudioRecorderSetupFailedWithError(CSScreenRecorder*, const av::Error&) {}
    // At most once per recording: the movie file could not be written on (the disk is full, say).
    // No later frame reaches it; what was written stays a movie. The recording goes on until
    // it is stopped.
    virtual void screenRecorderVideoWritingFailedWithError(CSScreenRecorder*, const av::Error&) {}
    // At most once per recording: the frame source gives no picture (the error's domain is
    // av::kFrameSourceErrorDomain, its code an av::FrameSourceFailure). Either it could not be
    // opened (nothing was written, and nothing will be), or it stopped mid-recording (what was
    // written stays a movie, up to the last frame). The recording goes on until it is stopped.
    virtual void screenRecorderFrameSourceFailedWithError(CSScreenRecorder*, const av::Error&) {}
};
