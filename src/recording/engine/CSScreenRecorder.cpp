#include "recording/engine/CSScreenRecorder.h"

#include "av/AudioSession.h"
#include "base/Clock.h"
#include "base/UserDefaults.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

constexpr double kTimerStartDelay = 2.0;
constexpr double kTickInterval = 1.0;
constexpr int kSessionStartSeconds = 2;
constexpr double kFragmentSeconds = 1.0;

bool isNamedTablet(const std::string& machine) {
    return machine == "iPad2,5" || machine == "iPad2,6" || machine == "iPad2,7";
}

}  // namespace

CSScreenRecorder::CSScreenRecorder() = default;

CSScreenRecorder::~CSScreenRecorder() {
    if (opening_) opening_->cancel();
    if (timerStart_) base::RunLoop::main().cancel(timerStart_);
    if (_recordingTimer) _recordingTimer->invalidate();
}

template <typename Message>
void CSScreenRecorder::tellDelegate(Message message) {
    if (auto d = delegate()) message(*d);
}

std::pair<int, int> CSScreenRecorder::captureSizeFor(const base::DeviceProfile& device) {
    int w = int(device.pixelWidth());
    int h = int(device.pixelHeight());
    if (!device.isPad()) return {std::min(w, 640), std::min(h, 1136)};
    if (isNamedTablet(device.machineName)) return {w, h};
    return {h, w};
}

void CSScreenRecorder::startRecordingScreen() {
    // One recording at a time: a start during a recording or its finish waits for the finish.
    if (busy_) {
        startPending_ = true;
        return;
    }
    busy_ = true;
    beginRecording();
}

void CSScreenRecorder::beginRecording() {
    capturedFrames_ = 0;
    droppedFrames_ = 0;
    _videoQueue = base::DispatchQueue::serial("video_queue");
    const auto& device = base::DeviceProfile::current();
    std::tie(_width, _height) = captureSizeFor(device);
    _bytesPerRow = _width * 4;
    frameSourceKind_ = device.frameSource;
    _isRecording = true;
    openFrameSource();
}

void CSScreenRecorder::openFrameSource() {
    phase_ = Phase::Opening;
    std::shared_ptr<av::FrameSource> source =
        frameSourceFactory_ ? frameSourceFactory_(frameSourceKind_) : av::FrameSource::create(frameSourceKind_);
    opening_ = source;
    // Its own thread: a desktop that asks the user which screen to share holds the open for as
    // long as the user takes, and the main thread goes on drawing and answering meanwhile.
    if (!sourceQueue_) sourceQueue_ = base::DispatchQueue::serial("frame_source");
    sourceQueue_->async([weak = weak_from_this(), source, width = _width, height = _height] {
        const bool opened = source->open(width, height);
        base::dispatchMain([weak, source, opened] {
            if (auto self = weak.lock()) self->frameSourceOpened(source, opened);
        });
    });
}

void CSScreenRecorder::frameSourceOpened(const std::shared_ptr<av::FrameSource>& source, bool opened) {
    if (source != opening_) return;
    opening_.reset();
    if (!_isRecording) {
        // Stopped while the source was opening: nothing was written, and nothing is.
        _finishEncoding();
        return;
    }
    if (!opened) {
        phase_ = Phase::NoPicture;
        const av::Error error = source->failure().value_or(
            av::FrameSource::failureError(av::FrameSourceFailure::NoDisplay, "the screen gives no picture"));
        tellDelegate([&](CSScreenRecorderDelegate& d) { d.screenRecorderFrameSourceFailedWithError(this, error); });
        return;
    }
    // The first picture is there: the movie, the sound and the clock start now.
    phase_ = Phase::Capturing;
    _surface = source;
    if (!_videoWriter) _setupVideoContext();
    _setupAudio();
    _setupVideoAndStartRecording();
}

void CSScreenRecorder::_setupVideoContext() {
    av::Error error;
    _videoWriter = av::AssetWriter::create(videoOutPath, "mp4", &error);
    if (!_videoWriter)
        tellDelegate([&](CSScreenRecorderDelegate& d) { d.screenRecorderVideoContextSetupFailedWithError(this, error); });

    auto& defaults = base::UserDefaults::standard();
    int outWidth = _width, outHeight = _height;
    if (defaults.hasKey("videoquality")) {
        // A level outside the table keeps the previous recording's frame rate and bit rate, at full size.
        if (auto quality = videoQualityAt(defaults.integerForKey("videoquality"))) {
            _fps = quality->fps, _kbps = quality->kbps;
            outWidth = quality->outputWidth(_width), outHeight = quality->outputHeight(_height);
        }
    }
    if (!_videoWriter) return;

    av::VideoSettings settings;
    settings.width = outWidth;
    settings.height = outHeight;
    settings.averageBitRate = _kbps * 1000;
    settings.maxKeyFrameInterval = _fps;
    settings.profileLevel = "H264_Main_4_1";
    _videoWriterInput = av::AssetWriterInput::create(av::MediaType::Video, settings);
    writer_ = _videoWriter;
    writerInput_ = _videoWriterInput;
    if (defaults.hasKey("vidorientation"))
        _videoWriterInput->setTransform(av::AffineTransform::rotation(defaults.floatForKey("vidorientation")));
    _videoWriter->addInput(_videoWriterInput);
    _pixelBufferAdaptor = av::AssetWriterInputPixelBufferAdaptor::create(_videoWriterInput, _width, _height);
    _videoWriterInput->setMediaTimeScale(_fps);
    _videoWriter->setMovieTimeScale(_fps);
    _videoWriterInput->setExpectsMediaDataInRealTime(true);
    // Written in fragments of at most a second: a recording the app never finishes (the process
    // killed) or cannot finish (the disk full) is still a movie up to its last whole second.
    _videoWriter->setMovieFragmentInterval(kFragmentSeconds);
    // A writer that cannot start reports "not ready" to every frame; the recording still runs.
    _videoWriter->startWriting();
    _videoWriter->startSessionAtSourceTime(av::Time{int64_t(kSessionStartSeconds) * _fps, _fps});
}

void CSScreenRecorder::_setupAudio() {
    auto& session = av::AudioSession::sharedInstance();
    av::Error error;
    bool ok = session.setCategory(av::AudioSession::kCategoryPlayAndRecord, av::AudioSession::kOptionDuckOthers, &error);
    if (ok) ok = session.setActive(true, &error);
    if (!ok) {
        tellDelegate([&](CSScreenRecorderDelegate& d) { d.screenRecorderAudioSessionSetupFailedWithError(this, error); });
        return;
    }
    av::AudioRecorderSettings settings;
    settings.sampleRate = 44100.0;
    settings.formatID = "aac ";
    settings.numberOfChannels = 1;
    _audioRecorder = av::AudioRecorder::create(audioOutPath, settings, &error);
    if (!_audioRecorder) {
        recorderSetupFailed(error);
        return;
    }
    session.overrideOutputAudioPortToSpeaker(nullptr);
    _audioRecorder->setDelegate(std::weak_ptr<av::AudioRecorderDelegate>(shared_from_this()));
    // A recorder that cannot start (its input would not open) fails like one that cannot be made.
    if (!_audioRecorder->prepareToRecord() || !_audioRecorder->record()) {
        _audioRecorder->deleteRecording();
        _audioRecorder.reset();
        recorderSetupFailed(av::Error{"av.audiorecorder", EIO, "the sound input cannot be recorded"});
    }
}

void CSScreenRecorder::recorderSetupFailed(const av::Error& error) {
    // No recorder will finish and deactivate the session: nothing else would.
    av::AudioSession::sharedInstance().setActive(false, nullptr);
    tellDelegate([&](CSScreenRecorderDelegate& d) { d.screenRecorderAudioRecorderSetupFailedWithError(this, error); });
}

void CSScreenRecorder::_setupVideoAndStartRecording() {
    std::weak_ptr<CSScreenRecorder> weak = weak_from_this();
    timerStart_ = base::dispatchAfter(kTimerStartDelay, [weak] {
        if (auto self = weak.lock()) self->recordingTimer();
    });
    lastFrame_ = INT64_MAX;
    writerFailureNoted_ = false;
    sourceFailureNoted_ = false;
    // Frame 0 and the first sample are the same moment, so sound and picture share one timeline.
    captureStart_ = _audioRecorder ? _audioRecorder->startTime() : base::Clock::monotonicNow();
    base::DispatchQueue::global().async([self = shared_from_this()] { self->captureLoop(); });
}

void CSScreenRecorder::recordingTimer() {
    timerStart_ = 0;
    _recordStartDate = base::Clock::wallNow();
    std::weak_ptr<CSScreenRecorder> weak = weak_from_this();
    _recordingTimer = base::Timer::schedule(kTickInterval, true, [weak](base::Timer&) {
        if (auto self = weak.lock()) self->_sendDelegateTimeUpdate();
    });
}

void CSScreenRecorder::_sendDelegateTimeUpdate() {
    if (!_recordStartDate) return;
    double seconds = base::Clock::wallNow() - *_recordStartDate;
    tellDelegate([&](CSScreenRecorderDelegate& d) { d.screenRecorderRecordingTimeChanged(this, seconds); });
}

void CSScreenRecorder::stopRecordingScreen() {
    startPending_ = false;
    const bool wasRecording = _isRecording && phase_ == Phase::Capturing;
    // The frame showing now is the last, and the sound lasts until its end: sound and picture
    // end together.
    const double now = base::Clock::monotonicNow();
    double soundEnd = now;
    if (wasRecording && _fps > 0) {
        const auto last = int64_t(std::floor(std::max(0.0, now - captureStart_) * _fps + 1e-9));
        lastFrame_ = last;
        soundEnd = captureStart_ + double(last + 1) / _fps;
    }
    _isRecording = false;
    base::Clock::wakeSleepers();  // the capture loop may be waiting for its next due time
    if (opening_) opening_->cancel();  // it reports back, and the finish follows
    // A source that gave no picture ran no capture loop to finish the recording.
    if (phase_ == Phase::NoPicture) _finishEncoding();
    if (phase_ != Phase::Idle) phase_ = Phase::Stopping;
    if (timerStart_) base::RunLoop::main().cancel(timerStart_);
    timerStart_ = 0;
    if (_recordingTimer) _recordingTimer->invalidate();
    _recordingTimer.reset();
    if (_audioRecorder) _audioRecorder->stopAtTime(soundEnd);
    _audioRecorder.reset();
    _recordStartDate.reset();
    videoOutPath.clear();
    audioOutPath.clear();
}

void CSScreenRecorder::audioRecorderDidFinishRecording(av::AudioRecorder&, bool) {
    av::AudioSession::sharedInstance().setActive(false, nullptr);
}

// --- capture thread ---

void CSScreenRecorder::captureLoop() {
    const int fps = _fps;
    // Frame n is due n/fps seconds after the start, on the monotonic clock: the movie lasts as
    // long as the recording did, and the sound stays with the picture however long it runs.
    const double start = captureStart_;
    int64_t frameNumber = 0;  // the first frame is taken at once
    while (true) {
        if (!_isRecording) {
            _finishEncoding();
            return;
        }
        // One sleep to the due time, cut short by a stop; nothing spins meanwhile.
        base::Clock::sleepUntil(start + double(frameNumber) / fps, [this] { return !_isRecording; });
        const bool stopped = !_isRecording;
        if (stopped && frameNumber > lastFrame_) continue;
        noteWriterFailure();
        // Woken late (a capture or the system overran): the frame takes the latest due time that
        // has passed, and the ones missed are skipped, so numbers rise without repeating, no
        // burst follows, and a picture is never stamped earlier than it was taken.
        auto passed = int64_t((base::Clock::monotonicNow() - start) * fps + 1e-9);
        frameNumber = std::max(frameNumber, passed);
        if (stopped) frameNumber = std::min<int64_t>(frameNumber, lastFrame_);
        _captureShot(frameNumber, fps);
        noteFrameSourceFailure();
        ++frameNumber;
    }
}

void CSScreenRecorder::noteWriterFailure() {
    // The writer is dropped only by the finish, which this thread queues once it leaves the loop.
    if (writerFailureNoted_ || !_videoWriter || _videoWriter->status() != av::AssetWriter::Status::Failed) return;
    writerFailureNoted_ = true;
    const av::Error error = _videoWriter->error().value_or(av::Error{"av.writer", EIO, "the movie cannot be written"});
    base::dispatchMain([weak = weak_from_this(), error] {
        if (auto self = weak.lock())
            self->tellDelegate(
                [&](CSScreenRecorderDelegate& d) { d.screenRecorderVideoWritingFailedWithError(self.get(), error); });
    });
}

void CSScreenRecorder::noteFrameSourceFailure() {
    if (sourceFailureNoted_ || !_surface) return;
    const auto failure = _surface->failure();
    if (!failure) return;
    sourceFailureNoted_ = true;
    base::dispatchMain([weak = weak_from_this(), error = *failure] {
        if (auto self = weak.lock())
            self->tellDelegate(
                [&](CSScreenRecorderDelegate& d) { d.screenRecorderFrameSourceFailedWithError(self.get(), error); });
    });
}

void CSScreenRecorder::_captureShot(int64_t frameNumber, int fps) {
    if (!_surface || !_pixelBufferAdaptor) return;
    auto* pool = _pixelBufferAdaptor->pixelBufferPool();
    if (!pool) return;  // the writer never started: no frames
    // The source draws straight into one of the writer's own frames, which goes to the encoder
    // as it is. When every frame is still queued or being encoded, this one is dropped.
    _pixelBuffer = pool->createPixelBuffer();
    bool filled = false;
    if (_pixelBuffer) {
        _pixelBuffer->lockBaseAddress();
        filled = _surface->captureFrame(*_pixelBuffer);
        _pixelBuffer->unlockBaseAddress();
        if (!filled) {
            _pixelBuffer.reset();
            return;
        }
    }
    // Handed over on the writer queue, behind which the finish is queued.
    _videoQueue->sync([&] {
        bool taken = _pixelBuffer && _videoWriterInput->isReadyForMoreMediaData() &&
                     _pixelBufferAdaptor->appendPixelBuffer(_pixelBuffer, av::Time{frameNumber, fps});
        if (!taken) ++droppedFrames_;
    });
    _pixelBuffer.reset();  // back to the pool once the encoder has it
    ++capturedFrames_;     // counted once handed over
}

void CSScreenRecorder::_finishEncoding() {
    // Queued behind every frame handed over; nothing is appended after the input is finished.
    _videoQueue->async([self = shared_from_this()]() mutable {
        if (self->_videoWriterInput) self->_videoWriterInput->markAsFinished();
        if (self->_videoWriter) self->_videoWriter->finishWriting(nullptr);
        self->_videoWriter.reset();
        self->_videoWriterInput.reset();
        self->_pixelBufferAdaptor.reset();
        self->_pixelBuffer.reset();
        self->_surface.reset();
        // The queue cannot be released from its own thread; the main thread lets it go.
        base::dispatchMain([self = std::move(self)] {
            self->_videoQueue.reset();
            self->writer_.reset();
            self->writerInput_.reset();
            self->busy_ = false;
            self->phase_ = Phase::Idle;
            self->tellDelegate([&](CSScreenRecorderDelegate& d) { d.screenRecorderDidStopRecording(self.get()); });
            if (self->startPending_ && !self->busy_) {
                self->startPending_ = false;
                self->startRecordingScreen();
            }
        });
    });
}
