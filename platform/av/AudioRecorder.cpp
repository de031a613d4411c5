#include "av/AudioRecorder.h"

#include "av/AudioSession.h"
#include "av/CafAudioFile.h"
#include "av/SoundCapture.h"
#include "base/Clock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

namespace av {

namespace {
constexpr const char* kRecorderDomain = "av.audiorecorder";
constexpr int kAacBitRate = 64000;
}  // namespace

double ToneGenerator::frequencyAt(double seconds) {
    return 300.0 + 100.0 * double(int64_t(std::floor(seconds)) % 8);
}

void ToneGenerator::fill(float* out, uint64_t first, size_t count, int sampleRate) {
    for (size_t i = 0; i < count; ++i) {
        double t = double(first + i) / sampleRate;
        out[i] = float(0.5 * std::sin(2.0 * M_PI * frequencyAt(t) * t));
    }
}

class AudioRecorder::Input {
public:
    virtual ~Input() = default;
    virtual bool start(int sampleRate) = 0;
    // Appends the samples that arrived since the last call.
    virtual void pull(std::vector<float>& out) = 0;
    // Appends the last samples: the sound then lasts from the start until `end` on the clock.
    virtual void finish(double end, std::vector<float>& out) = 0;
    virtual void stop() {}
    // When its first sample was heard, on the clock.
    double startTime() const { return start_; }

protected:
    double start_ = 0;
};

namespace {

// Produces the tone in step with the clock, so a virtual clock drives it like the video.
class ToneInput : public AudioRecorder::Input {
public:
    bool start(int sampleRate) override {
        rate_ = sampleRate;
        start_ = base::Clock::monotonicNow();
        return true;
    }
    void pull(std::vector<float>& out) override { makeUntil(base::Clock::monotonicNow(), out); }
    void finish(double end, std::vector<float>& out) override { makeUntil(end, out); }

private:
    void makeUntil(double time, std::vector<float>& out) {
        auto due = uint64_t(std::max(0.0, time - start_) * rate_);
        if (due <= made_) return;
        size_t n = size_t(due - made_);
        size_t at = out.size();
        out.resize(at + n);
        ToneGenerator::fill(out.data() + at, made_, n, rate_);
        made_ = due;
    }

    int rate_ = 44100;
    uint64_t made_ = 0;
};

class MicrophoneInput : public AudioRecorder::Input {
public:
    ~MicrophoneInput() override { stop(); }
    bool start(int sampleRate) override {
        // Frame 0 of the picture is taken at this moment too: sound heard before the device
        // delivers anything is silence.
        start_ = base::Clock::monotonicNow();
        capture_.emplace(sampleRate, start_);
        device_ = SoundDevice::openDefault(sampleRate, [this](const float* samples, size_t count, DeviceTime time) {
            capture_->deliver(samples, count, time);
        });
        return device_ != nullptr;
    }
    void pull(std::vector<float>& out) override { capture_->pull(out); }
    void finish(double end, std::vector<float>& out) override {
        // Sound heard until `end` comes a fragment and the device's delay later: it is waited
        // for a moment; what does not come is silence.
        const double ahead = std::clamp(end - base::Clock::monotonicNow(), 0.0, kLongestWait);
        capture_->finish(end, ahead + kDeviceLag, out);
    }
    void stop() override {
        if (device_) device_->stop();
    }

private:
    static constexpr double kLongestWait = 0.2, kDeviceLag = 0.1;
    std::optional<SoundCapture> capture_;
    std::unique_ptr<SoundDevice> device_;
};

}  // namespace

std::shared_ptr<AudioRecorder> AudioRecorder::create(const std::string& path, const AudioRecorderSettings& settings,
                                                     Error* error) {
    auto fail = [&](const std::string& message) -> std::shared_ptr<AudioRecorder> {
        if (error) *error = Error{kRecorderDomain, EINVAL, message};
        return nullptr;
    };
    if (settings.formatID != "aac ") return fail("unsupported format " + settings.formatID);
    if (settings.numberOfChannels != 1 || settings.sampleRate < 8000 || settings.sampleRate > 96000)
        return fail("unsupported sample rate or channel count");
    std::filesystem::path p(path);
    if (p.extension() != ".caf") return fail("unsupported container for " + path);
    std::error_code ec;
    if (!std::filesystem::is_directory(p.parent_path(), ec)) return fail("no folder for " + path);
    std::shared_ptr<AudioRecorder> recorder(new AudioRecorder(path, settings));
    // The file is made here, so a place that cannot take it fails the creation, not a later
    // record that nobody would hear of.
    recorder->file_ = CafAudioFileWriter::create(path, int(settings.sampleRate), settings.numberOfChannels,
                                                 kAacBitRate, error);
    if (!recorder->file_) return nullptr;
    return recorder;
}

AudioRecorder::AudioRecorder(std::string path, AudioRecorderSettings settings)
    : path_(std::move(path)), settings_(std::move(settings)) {}

AudioRecorder::~AudioRecorder() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        endTime_ = base::Clock::monotonicNow();
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool AudioRecorder::prepareToRecord() { return file_ != nullptr && !recording_; }

bool AudioRecorder::deleteRecording() {
    if (recording_) return false;
    file_.reset();
    std::error_code ec;
    return std::filesystem::remove(path_, ec) || !ec;
}

bool AudioRecorder::record() {
    if (!prepareToRecord()) return false;
    auto& session = AudioSession::sharedInstance();
    if (!session.isActive()) return false;
    if (session.inputSource() == "tone")
        input_ = std::make_unique<ToneInput>();
    else
        input_ = std::make_unique<MicrophoneInput>();
    if (!input_->start(int(settings_.sampleRate))) {
        input_.reset();
        return false;
    }
    recording_ = true;
    startTime_ = input_->startTime();
    thread_ = std::thread([this] { run(); });
    return true;
}

void AudioRecorder::run() {
    std::vector<float> samples;
    std::unique_lock lock(mutex_);
    while (true) {
        bool last = stopping_;
        const double end = endTime_;
        lock.unlock();
        samples.clear();
        if (last)
            input_->finish(end, samples);
        else
            input_->pull(samples);
        if (!samples.empty() && !file_->write(samples.data(), samples.size())) ok_ = false;
        lock.lock();
        if (last) break;
        // The device delivers sound in blocks of about 23 ms; collect a little more than that.
        cv_.wait_for(lock, std::chrono::milliseconds(20), [&] { return stopping_; });
    }
}

void AudioRecorder::stop() { stopAtTime(base::Clock::monotonicNow()); }

void AudioRecorder::stopAtTime(double time) {
    if (!recording_) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        endTime_ = time;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    input_->stop();
    bool ok = file_->finish() && ok_;
    recording_ = false;
    if (auto d = delegate_.lock()) d->audioRecorderDidFinishRecording(*this, ok);
}

}  // namespace av
