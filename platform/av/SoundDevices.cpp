// The sound inputs behind SoundDevice::openDefault.
#include "av/LibraryLogs.h"
#include "av/SoundCapture.h"
#include "base/Clock.h"
#include "base/Log.h"

#include <SDL.h>
#include <pulse/pulseaudio.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace av {

namespace {

// The sound server's own input. With every delivery it is asked how long ago the next sample it
// will hand over was heard (its latency, kept current between the server's reports by its own
// interpolation), which dates the delivery to within a fraction of a millisecond. A monitor of an
// output may even hand over sound before it is heard: its latency is negative.
class PulseDevice : public SoundDevice {
public:
    static std::unique_ptr<SoundDevice> open(int sampleRate, Deliver deliver) {
        std::unique_ptr<PulseDevice> device(new PulseDevice(sampleRate, std::move(deliver)));
        if (!device->start()) return nullptr;
        return device;
    }
    ~PulseDevice() override { stop(); }

    void stop() override {
        if (!loop_) return;
        pa_threaded_mainloop_lock(loop_);
        if (stream_) {
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }

private:
    PulseDevice(int sampleRate, Deliver deliver) : rate_(sampleRate), deliver_(std::move(deliver)) {}

    bool start() {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) return false;
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Vistrel");
        if (!context_) return false;
        pa_context_set_state_callback(context_, &PulseDevice::changed<pa_context>, loop_);
        if (pa_threaded_mainloop_start(loop_) < 0) return false;
        pa_threaded_mainloop_lock(loop_);
        const bool ok = connect();
        pa_threaded_mainloop_unlock(loop_);
        return ok;
    }

    // With the loop locked.
    bool connect() {
        // No server is started for us: without one the next input is taken.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
        for (auto state = pa_context_get_state(context_); state != PA_CONTEXT_READY;
             state = pa_context_get_state(context_)) {
            if (!PA_CONTEXT_IS_GOOD(state)) return false;
            pa_threaded_mainloop_wait(loop_);
        }
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(rate_), 1};
        stream_ = pa_stream_new(context_, "microphone", &spec, nullptr);
        if (!stream_) return false;
        pa_stream_set_state_callback(stream_, &PulseDevice::changed<pa_stream>, loop_);
        pa_stream_set_read_callback(stream_, &PulseDevice::readable, this);
        // Small fragments: a delivery is dated as a whole, and the recorder collects every 20 ms.
        pa_buffer_attr attr{};
        attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(pa_usec_to_bytes(kFragmentMicroseconds, &spec));
        const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                             PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_record(stream_, nullptr, &attr, flags) < 0) return false;
        for (auto state = pa_stream_get_state(stream_); state != PA_STREAM_READY; state = pa_stream_get_state(stream_)) {
            if (!PA_STREAM_IS_GOOD(state)) return false;
            pa_threaded_mainloop_wait(loop_);
        }
        return true;
    }

    template <typename T>
    static void changed(T*, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }

    static void readable(pa_stream*, size_t, void* self) { static_cast<PulseDevice*>(self)->take(); }

    // On the loop's thread, with it locked.
    void take() {
        samples_.clear();
        while (pa_stream_readable_size(stream_) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0) break;
            const size_t n = bytes / sizeof(float);
            const auto* from = static_cast<const float*>(data);
            // A hole (sound the server lost) is as long as it says: silence keeps what follows in place.
            if (from)
                samples_.insert(samples_.end(), from, from + n);
            else
                samples_.insert(samples_.end(), n, 0.0f);
            pa_stream_drop(stream_);
        }
        if (samples_.empty()) return;
        taken_ += samples_.size();
        const double now = base::Clock::monotonicNow();
        pa_usec_t latency = 0;
        int negative = 0;
        DeviceTime time{taken_, now};  // until the server has reported: as it arrives
        if (pa_stream_get_latency(stream_, &latency, &negative) == 0)
            time.heardAt = now - (negative ? -1.0 : 1.0) * double(latency) / 1e6;
        deliver_(samples_.data(), samples_.size(), time);
    }

    static constexpr pa_usec_t kFragmentMicroseconds = 10000;
    int rate_;
    Deliver deliver_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    uint64_t taken_ = 0;
    std::vector<float> samples_;
};

// SDL's default capture device. SDL keeps the device's delay to itself, so its sound is taken as
// heard when it arrives: late by that delay, which stays small where SDL talks to the sound card.
class SdlDevice : public SoundDevice {
public:
    static std::unique_ptr<SoundDevice> open(int sampleRate, Deliver deliver) {
        std::unique_ptr<SdlDevice> device(new SdlDevice(std::move(deliver)));
        SDL_AudioSpec want{}, have{};
        want.freq = sampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = 1;
        want.samples = 1024;
        want.callback = &SdlDevice::callback;
        want.userdata = device.get();
        device->id_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
        if (device->id_ == 0) return nullptr;
        SDL_PauseAudioDevice(device->id_, 0);
        return device;
    }
    ~SdlDevice() override { stop(); }
    void stop() override {
        if (id_) SDL_CloseAudioDevice(id_);
        id_ = 0;
    }

private:
    explicit SdlDevice(Deliver deliver) : deliver_(std::move(deliver)) {}
    static void callback(void* self, Uint8* stream, int len) {
        auto* me = static_cast<SdlDevice*>(self);
        const size_t n = size_t(len) / sizeof(float);
        me->delivered_ += n;
        me->deliver_(reinterpret_cast<const float*>(stream), n, DeviceTime{me->delivered_, base::Clock::monotonicNow()});
    }
    Deliver deliver_;
    SDL_AudioDeviceID id_ = 0;
    uint64_t delivered_ = 0;
};

// The sound server is asked directly unless SDL was told to use another driver (a test's dummy
// input, a user's choice).
bool serverWanted() {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return !driver || !*driver || std::strcmp(driver, "pulseaudio") == 0 || std::strcmp(driver, "pipewire") == 0;
}

}  // namespace

std::unique_ptr<SoundDevice> SoundDevice::openDefault(int sampleRate, Deliver deliver) {
    routeLibraryLogs();
    if (serverWanted()) {
        if (auto device = PulseDevice::open(sampleRate, deliver)) return device;
        static std::once_flag once;
        std::call_once(once, [] { base::log::info("no sound server: the microphone is taken through SDL"); });
    }
    return SdlDevice::open(sampleRate, std::move(deliver));
}

}  // namespace av
