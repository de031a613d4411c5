#pragma once
// The sound of a capture device, placed by when it was heard. A device hands its sound over a
// while after hearing it (its own buffer, a sound server's fragments, the system's scheduling),
// and that while changes from one delivery to the next; what it says with each delivery about
// where it stands is what places the sound, so that a sample heard with a frame on the screen
// lands beside that frame in the file.

#include "av/SoundAligner.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace av {

// Where a device stood at a delivery: sample `position` of its sound (counting from its first
// sample, 0) was heard at `heardAt`, on the monotonic clock that times the picture. A device that
// cannot tell says its sound was heard as it arrived (position: what it delivered so far,
// heardAt: now), which is never too early but late by its whole delay.
struct DeviceTime {
    uint64_t position = 0;
    double heardAt = 0;
};

// A sound input device: mono float samples handed over from the device's own thread.
class SoundDevice {
public:
    // `count` samples following those delivered before, and where the device stood.
    using Deliver = std::function<void(const float* samples, size_t count, DeviceTime time)>;
    virtual ~SoundDevice() = default;
    // Once it returns, nothing more is delivered.
    virtual void stop() = 0;

    // The default sound input, started: the sound server's own, which says when its sound was
    // heard, or else SDL's (chosen also when SDL is told which driver to use), whose sound is
    // taken as heard when it arrives. nullptr when none opens.
    static std::unique_ptr<SoundDevice> openDefault(int sampleRate, Deliver deliver);
};

class SoundCapture {
public:
    // `start`: the moment the first sample of the file belongs to, on the clock.
    SoundCapture(int sampleRate, double start);

    // From the device's thread. Sound that nobody collects (a stalled recorder) is capped: what
    // comes beyond ten seconds of it is lost, and silence stands in its place.
    void deliver(const float* samples, size_t count, DeviceTime time);
    // Places what was delivered since the last call; appends the sound that is settled.
    void pull(std::vector<float>& out);
    // Waits, at most `longest` seconds of real time, until the sound heard until `end` has been
    // delivered; then appends the rest, so that the whole sound lasts from the start to `end`.
    void finish(double end, double longest, std::vector<float>& out);

    // The moment just after the last sample delivered so far was heard.
    double heardUntil() const;

private:
    struct Delivery {
        std::vector<float> samples;
        double heardUntil = 0;
    };

    int rate_;
    mutable std::mutex mutex_;
    std::condition_variable delivered_;
    std::deque<Delivery> deliveries_;
    size_t buffered_ = 0;
    uint64_t count_ = 0;
    double heardUntil_;
    SoundAligner aligner_;  // the recorder's thread only
};

}  // namespace av
