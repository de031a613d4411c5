#include "web/VideoElementView.h"

#include "av/VideoFrameReader.h"
#include "base/Clock.h"
#include "base/RunLoop.h"
#include "web/Address.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace web {

namespace {

// Decoded frames held ahead of the one shown: enough to ride over a slow read, little memory.
constexpr size_t kFramesAhead = 6;

}  // namespace

// Shared by the element and its decoding thread; the thread holds it alive until it sees `stop`.
struct VideoElementView::Pipeline {
    std::string source;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<av::VideoFrame> frames;
    std::optional<double> seekTo;
    uint64_t seekSerial = 0;  // frames of an older position are dropped
    bool opened = false;
    bool ended = false;
    bool failed = false;
    int width = 0;
    int height = 0;
    double duration = 0;
    // Tells the element on the main thread that something changed (a frame, the end, a failure).
    std::function<void()> notify;

    static void run(const std::shared_ptr<Pipeline>& self) {
        av::Error error;
        auto reader = av::VideoFrameReader::open(self->source, &error, &self->stop);
        {
            std::lock_guard lock(self->mutex);
            if (!reader) {
                self->failed = true;
                base::RunLoop::main().post(self->notify);
                return;
            }
            self->opened = true;
            self->width = reader->width();
            self->height = reader->height();
            self->duration = reader->duration();
        }
        bool atEnd = false;
        for (;;) {
            std::optional<double> seek;
            uint64_t serial = 0;
            {
                std::unique_lock lock(self->mutex);
                self->wake.wait(lock, [&] {
                    return self->stop || self->seekTo || (!atEnd && self->frames.size() < kFramesAhead);
                });
                if (self->stop) return;
                seek = self->seekTo;
                self->seekTo.reset();
                serial = self->seekSerial;
            }
            if (seek) {
                atEnd = false;
                reader->seek(*seek);
            }
            auto frame = reader->nextFrame();
            std::lock_guard lock(self->mutex);
            if (serial != self->seekSerial) continue;  // sought again meanwhile
            if (frame) {
                self->frames.push_back(std::move(*frame));
            } else {
                atEnd = true;
                self->ended = true;
                self->failed = reader->error().has_value() && self->frames.empty();
            }
            base::RunLoop::main().post(self->notify);
        }
    }
};

VideoElementView::VideoElementView() {
    setBackgroundColor(ui::Color::black());
    setClipsToBounds(true);
    picture_ = std::make_shared<ui::ImageView>();
    picture_->setContentMode(ui::ContentMode::ScaleAspectFit);
    addSubview(picture_);
}

VideoElementView::~VideoElementView() {
    stopTicking();
    stopPipeline();
}

void VideoElementView::layoutSubviews() { picture_->setFrame(bounds()); }

bool VideoElementView::setSource(const std::string& url) {
    pause();
    stopPipeline();
    picture_->setImage(nullptr);
    naturalSize_.reset();
    shownTime_ = 0;
    duration_ = 0;
    ended_ = failed_ = false;
    if (!isLoadableScheme(url)) {
        source_.clear();
        return false;
    }
    source_ = url;
    return true;
}

void VideoElementView::startPipeline() {
    pipeline_ = std::make_shared<Pipeline>();
    pipeline_->source = source_;
    pipeline_->notify = [weak = weak_from_this()] {
        if (auto self = std::static_pointer_cast<VideoElementView>(weak.lock())) self->tick();
    };
    // Detached: closing a stream may wait on the network, and the page must not. The thread ends
    // on its own once it sees `stop` (a blocking read is interrupted by it too).
    std::thread([pipeline = pipeline_] { Pipeline::run(pipeline); }).detach();
}

void VideoElementView::stopPipeline() {
    if (!pipeline_) return;
    {
        std::lock_guard lock(pipeline_->mutex);
        pipeline_->stop = true;
    }
    pipeline_->wake.notify_all();
    pipeline_.reset();
}

void VideoElementView::play() {
    if (source_.empty() || failed_) return;
    if (ended_) setCurrentTime(0);
    if (!pipeline_) startPipeline();
    paused_ = false;
    anchorClock_.reset();
    if (!timer_) {
        timer_ = base::Timer::schedule(kTickInterval, true, [weak = weak_from_this()](base::Timer&) {
            if (auto self = std::static_pointer_cast<VideoElementView>(weak.lock())) self->tick();
        });
    }
}

void VideoElementView::pause() {
    paused_ = true;
    anchorClock_.reset();
    stopTicking();
}

void VideoElementView::stopTicking() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void VideoElementView::setCurrentTime(double seconds) {
    ended_ = false;
    shownTime_ = std::max(0.0, seconds);
    anchorClock_.reset();
    if (!pipeline_) return;
    {
        std::lock_guard lock(pipeline_->mutex);
        pipeline_->frames.clear();
        pipeline_->ended = false;
        pipeline_->seekTo = shownTime_;
        ++pipeline_->seekSerial;
    }
    pipeline_->wake.notify_all();
}

void VideoElementView::tick() {
    if (!pipeline_ || paused_) return;
    std::optional<av::VideoFrame> due;
    bool ended = false;
    {
        std::lock_guard lock(pipeline_->mutex);
        if (pipeline_->failed) {
            failed_ = true;
        } else if (pipeline_->opened && !naturalSize_) {
            naturalSize_ = ui::Size{double(pipeline_->width), double(pipeline_->height)};
            duration_ = pipeline_->duration;
            if (auto parent = superview()) parent->setNeedsLayout();
            if (auto page = superview() ? superview()->superview() : nullptr) page->setNeedsLayout();
        }
        auto& frames = pipeline_->frames;
        if (!frames.empty()) {
            const double now = base::Clock::monotonicNow();
            if (!anchorClock_) {
                // The clock goes on from the frame shown (or from the first one to come): after
                // a stall the next frame waits its turn rather than jumping in.
                anchorClock_ = now;
                anchorMedia_ = picture_->image() ? shownTime_ : std::max(shownTime_, frames.front().time);
            }
            const double mediaTime = anchorMedia_ + (now - *anchorClock_);
            while (!frames.empty() && frames.front().time <= mediaTime + 1e-6) {
                due = std::move(frames.front());
                frames.pop_front();
            }
        }
        ended = pipeline_->ended && frames.empty();
        // Run dry while the movie goes on: the clock waits for the next frame (buffering).
        if (frames.empty() && !pipeline_->ended) anchorClock_.reset();
    }
    pipeline_->wake.notify_all();
    if (due) {
        shownTime_ = due->time;
        picture_->setImage(ui::Image::withPixels(due->width, due->height, std::move(due->pixels)));
    }
    if (failed_ || ended) {
        ended_ = ended && !failed_;
        paused_ = true;
        stopTicking();
    }
}

}  // namespace web
