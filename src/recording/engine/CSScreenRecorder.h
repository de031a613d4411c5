#pragma once
// The capture and encoding engine: screen frames into an H.264 MPEG-4 file, the microphone into
// an AAC file beside it. One recording at a time; create it with std::make_shared.
//
// A recording begins once its frame source has a picture: a desktop may first ask the user which
// screen to share. Until then nothing is written and no time counts; the movie, the sound and the
// tick timer all start from the first frame. A source that gives no picture is told to the
// delegate, and leaves no file.
//
// Threads: start, stop, the tick timer and every delegate message on the main thread; opening the
// frame source on the serial queue "frame_source"; the capture loop on the global queue; appends
// and the finish on the serial writer queue "video_queue".

#include "av/AssetWriter.h"
#include "av/AudioRecorder.h"
#include "av/FrameSource.h"
#include "av/PixelBuffer.h"
#include "base/DeviceProfile.h"
#include "base/DispatchQueue.h"
#include "base/RunLoop.h"
#include "recording/engine/CSScreenRecorderDelegate.h"
#include "recording/engine/VideoQuality.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class CSScreenRecorder : public av::AudioRecorderDelegate, public std::enable_shared_from_this<CSScreenRecorder> {
public:
    CSScreenRecorder();
    ~CSScreenRecorder() override;

    // Set by the caller before each start; cleared by each stop. Nothing may exist at
    // videoOutPath (the writer never writes over a file).
    std::string videoOutPath;
    std::string audioOutPath;

    // Not owned: a delegate that is gone is simply not told.
    void setDelegate(std::weak_ptr<CSScreenRecorderDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<CSScreenRecorderDelegate> delegate() const { return delegate_.lock(); }

    // Where frames come from, by the device's frameSource kind: av::FrameSource::create unless
    // set (tests stand their own sources in).
    using FrameSourceFactory = std::function<std::shared_ptr<av::FrameSource>(const std::string& kind)>;
    void setFrameSourceFactory(FrameSourceFactory factory) { frameSourceFactory_ = std::move(factory); }

    void startRecordingScreen();
    void stopRecordingScreen();

    // Frame settings of the current (or last) recording.
    int fps() const { return _fps; }
    int kbps() const { return _kbps; }
    int captureWidth() const { return _width; }
    int captureHeight() const { return _height; }
    // Frames captured and frames dropped because the writer was not ready, this recording.
    uint64_t capturedFrameCount() const { return capturedFrames_; }
    uint64_t droppedFrameCount() const { return droppedFrames_; }
    // Main thread, while recording: whether the writer would take a frame now (it is not busy
    // with earlier ones).
    bool isWriterReadyForMoreFrames() const { return writerInput_ && writerInput_->isReadyForMoreMediaData(); }
    // Main thread, while recording: whether the movie file failed (every later frame is dropped).
    bool hasWriterFailed() const { return writer_ && writer_->status() == av::AssetWriter::Status::Failed; }
    // Main thread: a recording runs, or its movie is still being finished (its stop not yet told).
    bool isBusy() const { return busy_; }
    // Main thread: the recording waits for its frame source's first picture (nothing counts yet).
    bool isOpeningFrameSource() const { return phase_ == Phase::Opening; }

    // The capture size a device records at.
    static std::pair<int, int> captureSizeFor(const base::DeviceProfile& device);

    void audioRecorderDidFinishRecording(av::AudioRecorder& recorder, bool successfully) override;

private:
    std::weak_ptr<CSScreenRecorderDelegate> delegate_;

    template <typename Message>
    void tellDelegate(Message message);

    void beginRecording();
    void openFrameSource();
    void frameSourceOpened(const std::shared_ptr<av::FrameSource>& source, bool opened);
    void _setupVideoContext();
    void _setupAudio();
    void recorderSetupFailed(const av::Error& error);
    void _setupVideoAndStartRecording();
    void recordingTimer();
    void _sendDelegateTimeUpdate();
    void captureLoop();
    // Capture thread: tells the delegate, once, that the movie file failed.
    void noteWriterFailure();
    // Capture thread: tells the delegate, once, that the source stopped giving pictures.
    void noteFrameSourceFailure();
    void _captureShot(int64_t frameNumber, int fps);
    void _finishEncoding();

    // Engine state (see the class comment for which thread touches what).
    int _fps = kDefaultVideoQuality.fps;
    int _kbps = kDefaultVideoQuality.kbps;
    int _width = 0;
    int _height = 0;
    int _bytesPerRow = 0;
    std::string frameSourceKind_;
    FrameSourceFactory frameSourceFactory_;
    std::atomic<bool> _isRecording{false};
    std::shared_ptr<base::DispatchQueue> _videoQueue;
    std::shared_ptr<base::Timer> _recordingTimer;
    base::RunLoop::TaskId timerStart_ = 0;
    std::optional<double> _recordStartDate;
    std::shared_ptr<av::AudioRecorder> _audioRecorder;
    std::shared_ptr<av::AssetWriter> _videoWriter;
    std::shared_ptr<av::AssetWriterInput> _videoWriterInput;
    std::shared_ptr<av::AssetWriterInputPixelBufferAdaptor> _pixelBufferAdaptor;
    std::shared_ptr<av::FrameSource> _surface;
    bool writerFailureNoted_ = false;  // capture thread
    bool sourceFailureNoted_ = false;  // capture thread
    // Main thread: where the recording stands. Opening: the source is being opened (it may ask
    // the user); Capturing: frames are taken; NoPicture: the source failed, the recording waits
    // for its stop; Stopping: stopped, the finish is under way.
    enum class Phase { Idle, Opening, Capturing, NoPicture, Stopping };
    Phase phase_ = Phase::Idle;
    std::shared_ptr<av::FrameSource> opening_;  // main thread: the source being opened
    std::shared_ptr<base::DispatchQueue> sourceQueue_;
    // When frame 0 is due, on the monotonic clock: set before the capture loop starts, read by it
    // and by the stop, which ends the sound where the last frame ends.
    double captureStart_ = 0;
    // The number of the frame showing when the stop came: it is still taken if the capture
    // thread wakes for it only after the stop, since the sound lasts until its end.
    std::atomic<int64_t> lastFrame_{INT64_MAX};
    std::shared_ptr<av::PixelBuffer> _pixelBuffer;  // the writer's frame being filled (capture thread)
    std::atomic<uint64_t> capturedFrames_{0};
    std::atomic<uint64_t> droppedFrames_{0};

    // Main thread's own handles on this recording's writer and its input.
    std::shared_ptr<av::AssetWriter> writer_;
    std::shared_ptr<av::AssetWriterInput> writerInput_;
    // Main thread: a recording runs or finishes from its start until its stop was reported.
    bool busy_ = false;
    bool startPending_ = false;
};
