#include "av/SoundAligner.h"
#include "av/SoundCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;

// A capture device as it behaves in the wild, handing blocks to a recorder that collects them
// every 20 ms, up to 4 ms late. Every sample carries the moment it was heard (seconds / 100), so
// where the aligner placed it tells how far off it is.
struct Device {
    std::string name;
    double speed = 1;      // samples it hears per sample of our clock
    double lateStart = 0;  // seconds before it hears anything
    double stallFrom = -1, stallTo = -1;  // nothing is handed over meanwhile
    bool stallKeepsSound = false;         // what it heard meanwhile comes in one burst after
};

struct Placement {
    std::vector<float> sound;
    uint64_t expected = 0;
};

Placement record(const Device& d, double seconds) {
    const int block = 1024;
    const double sampleTime = 1.0 / (kRate * d.speed);  // our seconds from one heard sample to the next
    av::SoundAligner aligner(kRate, 0.0);
    Placement p;
    std::vector<float> arrived, kept;
    uint64_t heard = 0;
    double nextBlock = d.lateStart + block * sampleTime;  // a block is handed over once it is full
    uint32_t seed = 12345;
    for (double now = 0.02; now <= seconds + 1e-9; now += 0.02) {
        arrived.clear();
        for (; nextBlock <= now; nextBlock += block * sampleTime) {
            const bool stalled = nextBlock >= d.stallFrom && nextBlock < d.stallTo;
            for (int i = 0; i < block; ++i, ++heard) {
                const auto code = float((d.lateStart + double(heard) * sampleTime) / 100);
                if (!stalled)
                    arrived.push_back(code);
                else if (d.stallKeepsSound)
                    kept.push_back(code);
            }
        }
        if (now >= d.stallTo && !kept.empty()) {
            arrived.insert(arrived.begin(), kept.begin(), kept.end());
            kept.clear();
        }
        seed = seed * 1103515245u + 12345u;
        const double late = double((seed >> 16) % 5) * 0.001;
        aligner.push(arrived.data(), arrived.size(), now + late, p.sound);
    }
    aligner.finish(seconds, p.sound);
    p.expected = aligner.samplesUntil(seconds);
    return p;
}

// The largest distance between where a heard sample was placed and when it was heard, over the
// placed sound (silence left out) from `from` seconds on, away from the edges of a gap.
double worstOffset(const Placement& p, double from, double skipFrom = -1, double skipTo = -1) {
    double worst = 0;
    for (size_t k = size_t(from * kRate); k < p.sound.size(); ++k) {
        if (p.sound[k] == 0) continue;
        const double placedAt = double(k) / kRate;
        if (placedAt >= skipFrom && placedAt < skipTo) continue;
        // Next to silence the resampler blends the two: not a placement.
        const size_t near = 64;
        if (k < near || k + near >= p.sound.size() || p.sound[k - near] == 0 || p.sound[k + near] == 0) continue;
        worst = std::max(worst, std::abs(double(p.sound[k]) * 100 - placedAt));
    }
    return worst;
}

TEST(SoundAligner, PlacesEverySoundWhereItWasHeardAndEndsWhenAsked) {
    const double seconds = 20;
    struct Case {
        Device device;
        double settledAfter;  // seconds
        double within;        // seconds
    };
    const Case cases[] = {
        {{"a device that keeps our time"}, 0, 0.001},
        // 1024 samples every 24.6 ms: a driver that paces itself by sleeping (SDL's dummy input).
        {{"a driver 5.6% short", 0.9439}, 1, 0.035},
        {{"a sound server that starts 0.9 s late", 1, 0.9}, 0, 0.025},
        {{"a device clock 0.1% fast", 1.001}, 0, 0.020},
        {{"a device clock 2% slow", 0.98}, 0, 0.020},
        {{"a stall of 0.4 s that loses its sound", 1, 0, 10, 10.4}, 0, 0.025},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device.name);
        const Placement p = record(c.device, seconds);
        EXPECT_EQ(p.sound.size(), p.expected) << "the sound lasts exactly until the end asked for";
        EXPECT_EQ(p.expected, uint64_t(seconds * kRate));
        EXPECT_LE(worstOffset(p, c.settledAfter, c.device.stallFrom, c.device.stallTo + 0.05), c.within);
        // Until the first sound was heard the sound is silence.
        if (c.device.lateStart > 0) {
            const auto before = p.sound.begin() + long((c.device.lateStart - 0.05) * kRate);
            EXPECT_EQ(*std::max_element(p.sound.begin(), before), 0);
        }
    }
}

TEST(SoundAligner, SoundHandedOverLateInOneBurstKeepsItsPlace) {
    Device d{"a stall whose sound comes in one burst", 1, 0, 10, 10.4, true};
    const Placement p = record(d, 20);
    EXPECT_EQ(p.sound.size(), p.expected);
    EXPECT_LE(worstOffset(p, 0), 0.025) << "the kept sound lands where it was heard";
}

TEST(SoundAligner, AnEndBeforeTheLastSoundCutsItAndAnEndAfterFillsIt) {
    for (double end : {4.9, 5.0, 5.08}) {
        SCOPED_TRACE(end);
        av::SoundAligner aligner(kRate, 100.0);
        std::vector<float> out, block(441, 0.25f);
        for (int i = 1; i <= 500; ++i) aligner.push(block.data(), block.size(), 100.0 + i * 0.01, out);
        aligner.finish(100.0 + end, out);
        EXPECT_EQ(out.size(), size_t(std::llround(end * kRate)));
        EXPECT_EQ(out.size(), aligner.samplesUntil(100.0 + end));
    }
}

// A device that says where it stands: it hears sample k at lateStart + k / (rate * speed) (its
// sample clock against ours), hands its sound over in fragments, each `delay` plus up to
// `jitter` after the fragment's last sample was heard, nothing between `stallFrom` and `stallTo`
// and then all it kept in one burst; with every delivery it says which sample it hears at that
// moment, up to `reportError` off. Every sample carries the moment it was heard (seconds / 100).
struct ReportingDevice {
    std::string name;
    double delay = 0.03;
    double jitter = 0;
    double speed = 1;
    double stallFrom = -1, stallTo = -1;
    double reportError = 0.0005;
    double lateStart = 0.3;
    size_t fragment = 441;
};

Placement capture(const ReportingDevice& d, double seconds) {
    const double sampleTime = 1.0 / (kRate * d.speed);
    av::SoundCapture capture(kRate, 0.0);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    Placement p;
    std::vector<float> fragment(d.fragment);
    uint64_t heard = 0;
    double lastArrival = 0, nextPull = 0.02;
    // Every fragment whose sound was heard by the end is delivered; the recorder collects every
    // 20 ms in between.
    while (d.lateStart + double(heard + d.fragment) * sampleTime <= seconds) {
        for (auto& sample : fragment) sample = float((d.lateStart + double(heard++) * sampleTime) / 100);
        const double heardUntil = d.lateStart + double(heard) * sampleTime;
        double arrival = std::max(lastArrival, heardUntil + d.delay + d.jitter * unit(random));
        if (arrival >= d.stallFrom && arrival < d.stallTo) arrival = d.stallTo;
        lastArrival = arrival;
        for (; nextPull <= arrival; nextPull += 0.02) capture.pull(p.sound);
        const auto hearing = uint64_t((arrival - d.lateStart) / sampleTime);
        const double error = d.reportError * (2 * unit(random) - 1);
        capture.deliver(fragment.data(), fragment.size(), av::DeviceTime{hearing, arrival + error});
    }
    capture.finish(seconds, 0, p.sound);
    p.expected = uint64_t(seconds * kRate);
    return p;
}

// Placed by when they arrived, these sounds would come late by the device's delay (a sound
// server's fragments and buffer), wander with its jitter and its bursts, and drift with its
// clock; placed by when the device says it heard them, each lands within a few milliseconds.
TEST(SoundCapture, PlacesSoundWhereTheDeviceSaysItWasHeard) {
    const double seconds = 30;
    struct Case {
        ReportingDevice device;
        double within;  // seconds, from the first second on
    };
    const Case cases[] = {
        {{"a constant delay of 120 ms", 0.12}, 0.003},
        {{"a delay of 20 ms and up to 150 ms more at random", 0.02, 0.15}, 0.003},
        {{"big fragments (100 ms) late by 60 ms", 0.06, 0, 1, -1, -1, 0.0005, 0.3, 4410}, 0.003},
        {{"a sample clock 0.3% fast", 0.05, 0.01, 1.003}, 0.015},
        {{"a sample clock 0.5% slow", 0.05, 0.01, 0.995}, 0.015},
        {{"a stall of 0.8 s, then a burst", 0.04, 0.005, 1, 10, 10.8}, 0.003},
        {{"reports off by up to 2 ms", 0.08, 0.02, 1, -1, -1, 0.002}, 0.005},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device.name);
        const Placement p = capture(c.device, seconds);
        EXPECT_EQ(p.sound.size(), p.expected) << "the sound lasts exactly until the end asked for";
        EXPECT_LE(worstOffset(p, 1), c.within);
        // Nothing was heard before the device started.
        const auto before = p.sound.begin() + long((c.device.lateStart - 0.01) * kRate);
        EXPECT_EQ(*std::max_element(p.sound.begin(), before), 0);
    }
}

}  // namespace
