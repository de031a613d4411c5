#pragma once
// A frame source the test steers, standing in for a desktop that asks the user before it shares
// its screen: open() waits until the test lets it end (with a picture or a failure) or the
// recording cancels it; its pictures are the built-in scene (each stamped with the time since
// the first one) until the test ends the sharing.

#include "av/FrameSource.h"
#include "av/SceneFrameSource.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

struct FakeScreen {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<av::FrameSourceFailure> answer;  // how the open ends, once set
    bool opened = false;                           // set: the open ends with a picture
    bool cancelled = false;
    std::atomic<bool> sharingEnded{false};

    void open() {
        std::lock_guard lock(mutex);
        opened = true;
        changed.notify_all();
    }
    void fail(av::FrameSourceFailure failure) {
        std::lock_guard lock(mutex);
        answer = failure;
        changed.notify_all();
    }
};

class FakeFrameSource : public av::FrameSource {
public:
    explicit FakeFrameSource(std::shared_ptr<FakeScreen> screen) : screen_(std::move(screen)) {}

    bool open(int width, int height) override {
        std::unique_lock lock(screen_->mutex);
        screen_->changed.wait(lock, [&] { return screen_->opened || screen_->answer || screen_->cancelled; });
        if (screen_->cancelled) failure_ = failureError(av::FrameSourceFailure::Cancelled, "cancelled");
        else if (screen_->answer) failure_ = failureError(*screen_->answer, "as the test said");
        if (failure_) return false;
        return scene_.open(width, height);
    }
    bool captureFrame(av::PixelBuffer& frame) override {
        if (screen_->sharingEnded) {
            failure_ = failureError(av::FrameSourceFailure::StreamEnded, "the user stopped sharing");
            return false;
        }
        return scene_.captureFrame(frame);
    }
    void cancel() override {
        std::lock_guard lock(screen_->mutex);
        screen_->cancelled = true;
        screen_->changed.notify_all();
    }
    // Read on the capture thread after it wrote it there, and on the main thread once the open ended.
    std::optional<av::Error> failure() const override { return failure_; }

private:
    std::shared_ptr<FakeScreen> screen_;
    av::SceneFrameSource scene_;
    std::optional<av::Error> failure_;
};
