#include "av/SoundAligner.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace av {

namespace {

// The largest lead over this long is taken as where the sound stands: long enough to see a few
// of the device's blocks arrive, short enough to follow a stall within a moment.
constexpr double kWindow = 0.25;
// Further off than this, the sound is set right at once: silence for a late start or a stall,
// a cut for a burst that runs ahead.
constexpr double kJump = 0.1;
// Stretching starts when the sound is this far off and stops once it is this close again.
constexpr double kStartStretching = 0.010, kStopStretching = 0.002;
// A difference is worked off over this long, by at most this much stretch (10% is heard as a
// slight change of pitch; a device that far off the clock is broken).
constexpr double kHorizon = 0.5, kMostStretch = 0.10;
// Held back from the file so that an end a little earlier than the sound delivered can cut it.
constexpr double kHold = 0.25;

}  // namespace

SoundAligner::SoundAligner(int sampleRate, double start) : rate_(sampleRate), start_(start) {
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&swr_, &mono, AV_SAMPLE_FMT_FLT, rate_, &mono, AV_SAMPLE_FMT_FLT, rate_, 0, nullptr) < 0 ||
        av_opt_set_int(swr_, "flags", SWR_FLAG_RESAMPLE, 0) < 0 || swr_init(swr_) < 0)
        swr_free(&swr_);  // the sound passes as it comes, set right only by silence and cuts
}

SoundAligner::~SoundAligner() { swr_free(&swr_); }

uint64_t SoundAligner::samplesUntil(double time) const {
    return uint64_t(std::max<int64_t>(0, std::llround((time - start_) * rate_)));
}

uint64_t SoundAligner::placed() const {
    const int64_t inResampler = swr_ ? swr_get_delay(swr_, rate_) : 0;
    return handedOut_ + held_.size() + uint64_t(std::max<int64_t>(0, inResampler));
}

double SoundAligner::leadAt(double time, size_t arriving) const {
    return double(placed() + arriving) - (time - start_) * rate_;
}

void SoundAligner::push(const float* samples, size_t count, double heardUntil, std::vector<float>& out) {
    // Only a delivery says where the device stands: between them time passes by itself.
    if (count == 0) return;
    // Whatever was not heard before these samples (a late start, a stall whose sound is lost)
    // goes before them, so they land where they were heard.
    const double lead = leadAt(heardUntil, count);
    const bool jumped = std::abs(lead) > kJump * rate_;
    if (lead < -kJump * rate_) {
        if (swr_) {
            swr_set_compensation(swr_, 0, 0);
            swr_inject_silence(swr_, int(-lead));  // in order behind what the resampler holds
        } else {
            held_.insert(held_.end(), size_t(-lead), 0.0f);
        }
    }
    if (!swr_) {
        held_.insert(held_.end(), samples, samples + count);
    } else {
        const int room = swr_get_out_samples(swr_, int(count));
        converted_.resize(size_t(std::max(room, 0)));
        auto* to = reinterpret_cast<uint8_t*>(converted_.data());
        const auto* from = reinterpret_cast<const uint8_t*>(samples);
        const int made = swr_convert(swr_, &to, room, &from, int(count));
        if (made > 0) held_.insert(held_.end(), converted_.begin(), converted_.begin() + made);
    }
    if (lead > kJump * rate_) {
        // What runs ahead of the clock is the newest sound: that is what goes.
        held_.resize(held_.size() - std::min(held_.size(), size_t(lead)));
        if (swr_) swr_set_compensation(swr_, 0, 0);
    }
    if (jumped) {
        stretching_ = false;
        leads_.clear();
        firstLead_ = heardUntil;
    }
    if (leads_.empty() && !jumped) firstLead_ = heardUntil;
    leads_.emplace_back(heardUntil, leadAt(heardUntil, 0));
    while (leads_.front().first < heardUntil - kWindow) leads_.pop_front();
    // The first moments show too few blocks to tell a drifting clock from a block's jitter.
    if (heardUntil - firstLead_ >= kWindow) stretch();
    release(out, size_t(kHold * rate_));
}

void SoundAligner::stretch() {
    if (!swr_) return;
    double lead = leads_.front().second;
    for (const auto& [time, l] : leads_) lead = std::max(lead, l);
    const double seconds = lead / rate_;
    if (!stretching_ && std::abs(seconds) > kStartStretching) stretching_ = true;
    if (stretching_ && std::abs(seconds) < kStopStretching) {
        stretching_ = false;
        swr_set_compensation(swr_, 0, 0);
    }
    if (!stretching_) return;
    const int distance = int(kHorizon * rate_);
    const double most = kMostStretch * distance;
    swr_set_compensation(swr_, int(std::clamp(-lead, -most, most)), distance);
}

void SoundAligner::release(std::vector<float>& out, size_t keep) {
    if (held_.size() <= keep) return;
    const size_t n = held_.size() - keep;
    out.insert(out.end(), held_.begin(), held_.begin() + long(n));
    held_.erase(held_.begin(), held_.begin() + long(n));
    handedOut_ += n;
}

void SoundAligner::finish(double end, std::vector<float>& out) {
    if (swr_) {
        swr_set_compensation(swr_, 0, 0);
        const int room = swr_get_out_samples(swr_, 0) + 64;
        converted_.resize(size_t(std::max(room, 0)));
        auto* to = reinterpret_cast<uint8_t*>(converted_.data());
        const int made = swr_convert(swr_, &to, room, nullptr, 0);
        if (made > 0) held_.insert(held_.end(), converted_.begin(), converted_.begin() + made);
    }
    const uint64_t want = samplesUntil(end);
    const uint64_t have = handedOut_ + held_.size();
    if (have < want)
        held_.insert(held_.end(), size_t(want - have), 0.0f);
    else
        held_.resize(held_.size() - size_t(std::min<uint64_t>(have - want, held_.size())));
    release(out, 0);
}

}  // namespace av
