/*
 * Plays a movie's sound track. open finds the best audio stream, opens its decoder, an SDL device
 * taking 16-bit stereo and a resampler between them, then starts a thread running State::run,
 * which reads, decodes, converts and queues about a quarter second ahead. start and pause reach
 * that thread only through the flags under the mutex and the condition variable. A seek is handed
 * over in seekTo and carried out on the thread, the only one that touches the demuxer and decoder.
 */
#include "av/MovieAudioOutput.h"

#include "av/FFmpegSupport.h"
#include "base/Clock.h"

#include <algorithm>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace av {

using namespace detail;

struct MovieAudioOutput::State {
    InputFormatPtr input;
    CodecContextPtr codec;
    AVStream* stream = nullptr;
    SwrContext* swr = nullptr;
    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec spec{};

    // Guards playing, quit and seekTo, which start, pause and the destructor set and run reads.
    std::mutex mutex;
    std::condition_variable wake;
    bool playing = false;
    bool quit = false;
    // Read by FFmpeg while it waits on the network, so closing never waits for a stalled stream.
    std::atomic<bool> closing{false};
    double seekTo = -1;  // a new start position the thread has not taken yet
    std::thread thread;

    // The order matters: closing interrupts a blocked FFmpeg read, quit ends the loop, and the
    // join must finish before the device and resampler that run uses are freed.
    ~State() {
        closing = true;
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_all();
        if (thread.joinable()) thread.join();
        if (device) SDL_CloseAudioDevice(device);
        // device is nonzero only after open initialised the audio subsystem, so this balances that
        // init.
        if (device) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        swr_free(&swr);
    }

    // Seconds of sound queued at the device and not yet heard.
    double queuedSeconds() const {
        // Bytes per second are freq × channels × 2: at 48000 Hz stereo that is 192000, so 48000
        // queued bytes are 0.25 s.
        return double(SDL_GetQueuedAudioSize(device)) / (double(spec.freq) * spec.channels * 2);
    }

    void run() {
        PacketPtr packet(av_packet_alloc());
        FramePtr frame(av_frame_alloc());
        std::vector<uint8_t> out;
        double dropUntil = 0;  // after a seek: sound before the new position is not played
        while (true) {
            {
                std::unique_lock lock(mutex);
                // The device drains at its own pace and says nothing: look again shortly.
                auto ready = [&] { return quit || (playing && queuedSeconds() < 0.25) || seekTo >= 0; };
                // After 20 ms with nothing ready, wait_for returns false and the loop waits again;
                // this is how the queue level is polled.
                if (!wake.wait_for(lock, std::chrono::milliseconds(20), ready)) continue;
                if (quit) return;
                if (seekTo >= 0) {
                    // Seconds to stream ticks: 12.5 s with a 1/44100 time base is 551250. Seeking
                    // backward lands at or before the target, and dropUntil trims the rest.
                    int64_t target = int64_t(seekTo / av_q2d(stream->time_base));
                    av_seek_frame(input.get(), stream->index, target, AVSEEK_FLAG_BACKWARD);
                    avcodec_flush_buffers(codec.get());
                    SDL_ClearQueuedAudio(device);
                    dropUntil = seekTo;
                    seekTo = -1;
                }
                if (!playing) continue;
            }
            // Read outside the lock, so start and pause never wait on a slow read.
            int rc = av_read_frame(input.get(), packet.get());
            if (rc < 0) {
                // The end: nothing more to queue until the player seeks again.
                std::unique_lock lock(mutex);
                // No timeout here: only the destructor and start set these, and both notify.
                wake.wait(lock, [&] { return quit || seekTo >= 0; });
                continue;
            }
            if (packet->stream_index == stream->index && avcodec_send_packet(codec.get(), packet.get()) >= 0) {
                while (avcodec_receive_frame(codec.get(), frame.get()) == 0) {
                    double at = frame->best_effort_timestamp == AV_NOPTS_VALUE
                                    ? dropUntil
                                    : double(frame->best_effort_timestamp) * av_q2d(stream->time_base);
                    int skip = 0;
                    // At 44100 Hz, a frame starting 0.1 s before dropUntil loses its first 4410
                    // samples. A frame lying wholly before it fails the check below.
                    if (at < dropUntil) skip = int((dropUntil - at) * frame->sample_rate);
                    if (skip < frame->nb_samples) {
                        int capacity = swr_get_out_samples(swr, frame->nb_samples);
                        out.resize(size_t(std::max(capacity, 0)) * spec.channels * 2);
                        uint8_t* dst = out.data();
                        int made = swr_convert(swr, &dst, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                               frame->nb_samples);
                        // Converts the skip to the output rate: 4410 at 44100 Hz is 4800 at 48000
                        // Hz. max(1, …) keeps a zero rate from dividing.
                        int madeSkip = int(int64_t(skip) * spec.freq / std::max(1, frame->sample_rate));
                        if (made > madeSkip)
                            SDL_QueueAudio(device, out.data() + size_t(madeSkip) * spec.channels * 2,
                                           Uint32(made - madeSkip) * spec.channels * 2);
                    }
                    av_frame_unref(frame.get());
                }
            }
            av_packet_unref(packet.get());
        }
    }
};

MovieAudioOutput::MovieAudioOutput() : state_(std::make_unique<State>()) {}

MovieAudioOutput::~MovieAudioOutput() = default;

std::unique_ptr<MovieAudioOutput> MovieAudioOutput::open(const std::string& url) {
    // On the virtual clock the caller gets nullptr and plays without sound.
    if (base::Clock::isVirtual()) return nullptr;
    quietLibraryLogs();
    std::unique_ptr<MovieAudioOutput> output(new MovieAudioOutput());
    State& s = *output->state_;
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return nullptr;
    // A captureless lambda converts to the C function pointer. FFmpeg calls it during blocking I/O
    // and abandons the operation when it returns 1.
    raw->interrupt_callback.callback = [](void* closing) -> int {
        return static_cast<std::atomic<bool>*>(closing)->load() ? 1 : 0;
    };
    raw->interrupt_callback.opaque = &s.closing;
    AVDictionary* options = nullptr;
    addNetworkOptions(url, &options);
    int rc = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    // Each early return destroys output, whose State destructor frees what was set up so far; no
    // thread is running yet.
    if (rc < 0) return nullptr;
    s.input.reset(raw);
    if (avformat_find_stream_info(s.input.get(), nullptr) < 0) return nullptr;
    int index = av_find_best_stream(s.input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) return nullptr;
    s.stream = s.input->streams[index];
    for (unsigned i = 0; i < s.input->nb_streams; ++i)
        if (int(i) != index) s.input->streams[i]->discard = AVDISCARD_ALL;
    const AVCodec* decoder = avcodec_find_decoder(s.stream->codecpar->codec_id);
    if (!decoder) return nullptr;
    s.codec.reset(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(s.codec.get(), s.stream->codecpar);
    s.codec->pkt_timebase = s.stream->time_base;
    if (avcodec_open2(s.codec.get(), decoder, nullptr) < 0) return nullptr;

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    SDL_AudioSpec want{};
    want.freq = s.codec->sample_rate > 0 ? s.codec->sample_rate : 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    // With allowed_changes 0, SDL converts to exactly the wanted spec, so the 2-byte stereo
    // arithmetic in run holds.
    s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &s.spec, 0);
    if (!s.device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&s.swr, &stereo, AV_SAMPLE_FMT_S16, s.spec.freq, &s.codec->ch_layout, s.codec->sample_fmt,
                            s.codec->sample_rate, 0, nullptr) < 0 ||
        swr_init(s.swr) < 0)
        return nullptr;  // the state's destructor closes the device
    // Captures s by reference. It is safe to do so because the State destructor joins the thread
    // before s goes away.
    s.thread = std::thread([&s] { s.run(); });
    return output;
}

void MovieAudioOutput::start(double seconds) {
    {
        std::lock_guard lock(state_->mutex);
        // Negative positions become 0. seekTo is set on every start, so even a resume after pause
        // flushes and repositions.
        state_->seekTo = std::max(0.0, seconds);
        state_->playing = true;
    }
    SDL_PauseAudioDevice(state_->device, 0);
    state_->wake.notify_all();
}

void MovieAudioOutput::pause() {
    {
        std::lock_guard lock(state_->mutex);
        state_->playing = false;
    }
    // A paused device keeps its queue. With playing false, the thread stops reading.
    SDL_PauseAudioDevice(state_->device, 1);
    state_->wake.notify_all();
}

}  // namespace av
