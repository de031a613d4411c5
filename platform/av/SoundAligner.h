#pragma once
// Keeps the sound of a capture device in step with the clock that times the picture, so that
// sample n of the file belongs n / rate seconds after the start, however the device delivers.
//
// A device starts late (a sound server can take a second or two to hand over its first block),
// delivers in blocks, stalls, and counts time by its own clock, slower or faster than ours (a
// driver that paces itself by sleeping falls behind by every sleep's overrun). Left alone, the
// sound drifts away from the picture and ends early or late. The aligner fills a late start and a
// stall with silence, drops a burst that runs ahead, stretches or squeezes the sound a little
// (resampling, so nothing clicks) to follow a clock that drifts, and at the end makes the sound
// last exactly as long as asked. Small differences (a block's jitter) are left alone.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

struct SwrContext;

namespace av {

class SoundAligner {
public:
    // Mono samples at `sampleRate`; `start`: when the device was started, on the clock that
    // every later time is read from.
    SoundAligner(int sampleRate, double start);
    ~SoundAligner();
    SoundAligner(const SoundAligner&) = delete;
    SoundAligner& operator=(const SoundAligner&) = delete;

    // Samples the device delivered, the last of them heard just before `heardUntil` (a device
    // that cannot say when: the moment they arrived, which is never earlier); appends the
    // aligned sound that is settled to `out`. The last moment of sound is held back, so that an
    // end asked for a little earlier can still cut it.
    void push(const float* samples, size_t count, double heardUntil, std::vector<float>& out);
    // The sound is complete: appends the rest, filled with silence or cut so that the whole sound
    // lasts from the start to `end`.
    void finish(double end, std::vector<float>& out);

    // Samples placed so far (handed out or held), counting what the resampler still holds.
    uint64_t placed() const;
    // Samples a sound lasting until `time` has.
    uint64_t samplesUntil(double time) const;

private:
    // How far the sound placed so far, with `arriving` more samples, is ahead of the clock at
    // `time` (negative: behind), in samples.
    double leadAt(double time, size_t arriving) const;
    void stretch();
    void release(std::vector<float>& out, size_t keep);

    int rate_;
    double start_;
    SwrContext* swr_ = nullptr;
    uint64_t handedOut_ = 0;
    std::vector<float> held_;
    std::vector<float> converted_;
    // Recent (time, lead in samples) pairs: the largest lead of the last moments is the one
    // least delayed by the device's blocks and the system's scheduling (for a device that says
    // when it heard its sound, the spread is that report's own small error).
    std::deque<std::pair<double, double>> leads_;
    double firstLead_ = 0;
    bool stretching_ = false;
};

}  // namespace av
