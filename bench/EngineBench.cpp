// The recording engine's cost per frame against the bare encoder, its real-time hold on a
// 2-core machine, and its memory over a long recording.
//
//   vistrel_bench_engine                      all of it
//   vistrel_bench_engine --benchmark_filter=FramePath   per-frame cost only
//
// FramePath: scene capture + copy into the pixel buffer + BGRA→YUV scaling + H.264 encoding +
// muxing, per core-second of CPU (the whole process's CPU time, encoder threads included), beside
// libx264 alone on the same pictures (already YUV at the output size) with the same settings.
// RealTime2Cores: the engine itself on the real clock, pinned to two cores, tablet size, 16 fps.
// MemoryTenMinutes: the engine on the virtual clock through ten minutes of phone-size frames;
// resident memory after the first minute and after the tenth.

#include "av/AssetWriter.h"
#include "av/SceneFrameSource.h"
#include "base/Clock.h"
#include "base/DeviceProfile.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"
#include "base/UserDefaults.h"
#include "recording/engine/CSScreenRecorder.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string scratchDir() {
    auto dir = std::filesystem::temp_directory_path() / ("vistrel-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

// Engine path without the clock: what one captured frame costs the engine end to end.
double engineFramesPerCore(int w, int h, const VideoQuality& q, int frames) {
    std::string path = scratchDir() + "/engine.mp4";
    std::filesystem::remove(path);
    av::Error error;
    auto writer = av::AssetWriter::create(path, "mp4", &error);
    auto input = av::AssetWriterInput::create(
        av::MediaType::Video, {q.outputWidth(w), q.outputHeight(h), q.kbps * 1000, q.fps, "H264_Main_4_1"});
    input->setMediaTimeScale(q.fps);
    writer->addInput(input);
    writer->setMovieTimeScale(q.fps);
    auto adaptor = av::AssetWriterInputPixelBufferAdaptor::create(input, w, h);
    writer->startWriting();
    auto surface = std::make_shared<av::PixelBuffer>(w, h);
    double cpu0 = processCpuSeconds();
    for (int n = 0; n < frames; ++n) {
        av::SceneFrameSource::draw(surface->baseAddress(), surface->bytesPerRow(), w, h, uint32_t(n * 62));
        adaptor->appendPixelBuffer(surface, av::Time{n, q.fps});
    }
    input->markAsFinished();
    writer->finishWriting(nullptr);
    double cpu = processCpuSeconds() - cpu0;
    std::filesystem::remove(path);
    return frames / cpu;
}

// libx264 alone, same settings, on the same pictures already converted to YUV.
double bareFramesPerCore(int w, int h, const VideoQuality& q, int frames) {
    int ow = (q.outputWidth(w)) & ~1, oh = (q.outputHeight(h)) & ~1;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = ow;
    c->height = oh;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = {1, q.fps};
    c->framerate = {q.fps, 1};
    c->bit_rate = q.kbps * 1000;
    c->gop_size = q.fps;
    c->level = 41;
    av_opt_set(c->priv_data, "profile", "main", 0);
    av_opt_set(c->priv_data, "preset", "veryfast", 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    avcodec_open2(c, codec, nullptr);
    std::vector<AVFrame*> pictures;
    av::PixelBuffer surface(w, h);
    SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_BGRA, ow, oh, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                     nullptr, nullptr);
    const int distinct = 32;
    for (int n = 0; n < distinct; ++n) {
        av::SceneFrameSource::draw(surface.baseAddress(), surface.bytesPerRow(), w, h, uint32_t(n * 62));
        AVFrame* f = av_frame_alloc();
        f->format = AV_PIX_FMT_YUV420P;
        f->width = ow;
        f->height = oh;
        av_frame_get_buffer(f, 0);
        const uint8_t* src[1] = {surface.baseAddress()};
        int stride[1] = {surface.bytesPerRow()};
        sws_scale(sws, src, stride, 0, h, f->data, f->linesize);
        pictures.push_back(f);
    }
    sws_freeContext(sws);
    AVPacket* pkt = av_packet_alloc();
    double cpu0 = processCpuSeconds();
    for (int n = 0; n <= frames; ++n) {
        AVFrame* f = n < frames ? pictures[size_t(n % distinct)] : nullptr;
        if (f) f->pts = n;
        avcodec_send_frame(c, f);
        while (avcodec_receive_packet(c, pkt) >= 0) av_packet_unref(pkt);
    }
    double cpu = processCpuSeconds() - cpu0;
    av_packet_free(&pkt);
    for (auto* f : pictures) av_frame_free(&f);
    avcodec_free_context(&c);
    return frames / cpu;
}

void FramePath(benchmark::State& state) {
    int w = int(state.range(0)), h = int(state.range(1));
    const VideoQuality& q = kVideoQualities[state.range(2)];
    const int frames = 96;
    double engine = 0, bare = 0;
    for (auto _ : state) {
        engine = engineFramesPerCore(w, h, q, frames);
        bare = bareFramesPerCore(w, h, q, frames);
    }
    state.counters["engine_fps_per_core"] = engine;
    state.counters["x264_fps_per_core"] = bare;
    state.counters["engine_cost_vs_x264"] = bare / engine;  // 1.0 = no overhead beyond the encoder
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h) + " quality " + std::to_string(state.range(2)));
}
BENCHMARK(FramePath)
    ->ArgsProduct({{640}, {1136}, {0, 1, 2}})
    ->ArgsProduct({{2048}, {1536}, {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

struct Listener : CSScreenRecorderDelegate {
    bool stopped = false;
    void screenRecorderDidStopRecording(CSScreenRecorder*) override { stopped = true; }
};

// A recorder writing `name`.mov and `name`.caf in the home, started, its stop heard by `listener`.
std::shared_ptr<CSScreenRecorder> startRecording(const std::string& name, const std::shared_ptr<Listener>& listener) {
    auto recorder = std::make_shared<CSScreenRecorder>();
    recorder->setDelegate(listener);
    std::string video = base::Sandbox::home() + "/" + name + ".mov";
    std::filesystem::remove(video);
    recorder->videoOutPath = video;
    recorder->audioOutPath = base::Sandbox::home() + "/" + name + ".caf";
    recorder->startRecordingScreen();
    return recorder;
}

void useDevice(base::Idiom idiom, double w, double h, double scale) {
    base::DeviceProfile device;
    device.idiom = idiom;
    device.machineName = idiom == base::Idiom::Tablet ? "iPad4,1" : "iPhone6,2";
    device.screenWidth = w;
    device.screenHeight = h;
    device.scale = scale;
    device.frameSource = "scene";
    device.audioSource = "tone";
    base::DeviceProfile::setCurrent(device);
}

// The engine on the real clock at 2048 × 1536 and 16 fps, pinned to two cores.
void RealTime2Cores(benchmark::State& state) {
    cpu_set_t saved;
    sched_getaffinity(0, sizeof saved, &saved);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; ++cpu)
        if (CPU_ISSET(cpu, &saved)) CPU_SET(cpu, &two), ++n;
    sched_setaffinity(0, sizeof two, &two);

    base::Clock::useReal();
    base::Sandbox::setUp(scratchDir() + "/home-rt");
    base::UserDefaults::standard().setInteger("videoquality", 2);
    useDevice(base::Idiom::Tablet, 768, 1024, 2);
    const double seconds = double(state.range(0));
    uint64_t captured = 0, dropped = 0;
    for (auto _ : state) {
        auto listener = std::make_shared<Listener>();
        auto recorder = startRecording("rt", listener);
        base::dispatchAfter(seconds, [recorder] { recorder->stopRecordingScreen(); });
        base::RunLoop::main().runUntil([&] { return listener->stopped; }, seconds + 60);
        captured = recorder->capturedFrameCount();
        dropped = recorder->droppedFrameCount();
    }
    sched_setaffinity(0, sizeof saved, &saved);
    state.counters["captured_fps"] = double(captured) / seconds;
    state.counters["dropped_frames"] = double(dropped);
    state.counters["captured"] = double(captured);
    state.SetLabel("2048x1536, 16 fps target, 2 cores");
}
BENCHMARK(RealTime2Cores)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);

// Ten minutes of phone-size recording on the virtual clock; resident memory must stay flat.
void MemoryTenMinutes(benchmark::State& state) {
    base::Clock::useVirtual();
    base::RunLoop::resetMain();
    base::Sandbox::setUp(scratchDir() + "/home-mem");
    base::UserDefaults::standard().setInteger("videoquality", 2);
    useDevice(base::Idiom::Phone, 320, 568, 2);
    const int minutes = int(state.range(0));
    double afterFirst = 0, afterLast = 0;
    uint64_t dropped = 0, captured = 0;
    for (auto _ : state) {
        auto listener = std::make_shared<Listener>();
        auto recorder = startRecording("mem", listener);
        auto waitFor = [](auto done) {
            while (!done()) std::this_thread::yield();
        };
        waitFor([&] { return recorder->capturedFrameCount() >= 1; });
        const double step = 0.0625;  // one 62 ms frame interval per step
        const int perMinute = int(60 / step);
        for (int m = 0; m < minutes; ++m) {
            for (int i = 0; i < perMinute; ++i) {
                waitFor([&] { return recorder->isWriterReadyForMoreFrames(); });
                uint64_t next = recorder->capturedFrameCount() + 1;
                base::RunLoop::main().advance(step);
                waitFor([&] { return recorder->capturedFrameCount() >= next; });
            }
            if (m == 0) afterFirst = residentMegabytes();
        }
        afterLast = residentMegabytes();
        captured = recorder->capturedFrameCount();
        dropped = recorder->droppedFrameCount();
        recorder->stopRecordingScreen();
        base::RunLoop::main().runUntil([&] { return listener->stopped; }, 60);
        std::filesystem::remove(recorder->videoOutPath);
    }
    base::Clock::useReal();
    state.counters["rss_mb_after_1_min"] = afterFirst;
    state.counters["rss_mb_after_last_min"] = afterLast;
    state.counters["captured"] = double(captured);
    state.counters["dropped_frames"] = double(dropped);
    state.SetLabel("640x1136, 16 fps, " + std::to_string(minutes) + " virtual minutes");
}
BENCHMARK(MemoryTenMinutes)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    base::RunLoop::main();  // this thread is the main thread
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::error_code ec;
    std::filesystem::remove_all(scratchDir(), ec);
    benchmark::Shutdown();
}
