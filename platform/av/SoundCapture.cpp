/*
 * Passes sound from the device's thread to the recorder's: deliver() dates each block and queues
 * it under the mutex, pull() swaps out the whole queue and feeds the aligner outside the lock, and
 * finish() waits for the device to reach the end before the aligner closes the sound.
 */
#include "av/SoundCapture.h"

#include <chrono>
#include <limits>

namespace av {

namespace {
constexpr size_t kMostBufferedSeconds = 10;
}  // namespace

SoundCapture::SoundCapture(int sampleRate, double start)
    : rate_(sampleRate), heardUntil_(-std::numeric_limits<double>::infinity()), aligner_(sampleRate, start) {}

void SoundCapture::deliver(const float* samples, size_t count, DeviceTime time) {
    if (count == 0) return;
    {
        std::lock_guard lock(mutex_);
        count_ += count;
        // The device's report may be about a sample before or after the last one delivered.
        const double until = time.heardAt + (double(count_) - double(time.position)) / rate_;
        heardUntil_ = std::max(heardUntil_, until);
        // A dropped block still advances heardUntil_, so finish() does not wait for it.
        if (buffered_ + count <= kMostBufferedSeconds * size_t(rate_)) {
            deliveries_.push_back({std::vector<float>(samples, samples + count), until});
            buffered_ += count;
        }
    }
    delivered_.notify_all();
}

double SoundCapture::heardUntil() const {
    std::lock_guard lock(mutex_);
    return heardUntil_;
}

void SoundCapture::pull(std::vector<float>& out) {
    std::deque<Delivery> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(deliveries_);
        buffered_ = 0;
    }
    for (const auto& d : taken) aligner_.push(d.samples.data(), d.samples.size(), d.heardUntil, out);
}

void SoundCapture::finish(double end, double longest, std::vector<float>& out) {
    {
        std::unique_lock lock(mutex_);
        delivered_.wait_for(lock, std::chrono::duration<double>(longest), [&] { return heardUntil_ >= end; });
    }
    pull(out);
    aligner_.finish(end, out);
}

}  // namespace av
