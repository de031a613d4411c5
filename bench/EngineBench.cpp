// The recording engine's cost against bare libx264, its real-time hold on two cores, its timing
// over a long recording and its memory.
//
//   vistrel_bench_engine                                   all of it
//   vistrel_bench_engine --benchmark_filter=RecorderCost   the cost comparison only
//
// RecorderCost: the whole recorder on the real clock (capture loop, frame source, pixel work,
// writer queue, encoder, muxer: the process's CPU time from the movie's first frame to the
// finished file) per second of movie, beside bare libx264 encoding the very frames that movie
// holds (each frame's time code is read back from the movie and the picture rebuilt exactly, so
// no picture repeats), with the same encoder settings and the same explicit thread count. The
// sound recorder is left out of both (it is measured by itself in SoundRecorder). Sources: the
// built-in scene, and the X11 screen of a private Xvfb that a separate process animates (its
// drawing and the X server's copying are not in this process's CPU time). Run with
// --benchmark_repetitions=3 for medians.
// CaptureFrame: the frame source alone, one capture into a frame like the writer's (I420 at the
// movie's size), on the calling thread's CPU clock: the screen's grab, scale, turn and
// conversion, or the scene's drawing; what the recorder adds to the encoder per frame, without
// the encoder's own variation under load. Run with --benchmark_repetitions=3 for medians.
// ComposeDesktop: the screen path's pixel work alone on a still desktop, the one-pass reduction
// beside the former libyuv steps; run both interleaved (see the case) to compare them.
// RealTime2Cores: the engine at 2048 × 1536 and 16 fps on the real clock, pinned to two cores.
// LongRecording: a real-time recording; the movie's and the sound's lengths against the time
// that really passed.
// MemoryTenMinutes: ten virtual minutes of phone-size frames; resident memory after the first
// minute and after the tenth.

#include "Xvfb.h"
#include "av/AssetWriter.h"
#include "av/AudioRecorder.h"
#include "av/AudioSession.h"
#include "av/CafAudioFile.h"
#include "av/FrameSource.h"
#include "av/PixelTransferSession.h"
#include "av/SceneFrameSource.h"
#include "av/ScreenFrameSource.h"
#include "base/Clock.h"
#include "base/DeviceProfile.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"
#include "base/UserDefaults.h"
#include "recording/engine/CSScreenRecorder.h"
#include "recording/engine/VideoQuality.h"

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

extern char** environ;

namespace {

std::string g_self;  // this program, for the animator process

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

// --- the animated desktop ---

// The desktop picture for a time code. A landscape desktop recorded into a portrait frame holds
// the scene turned a quarter clockwise, so that the recorder's turn makes it upright again and
// its time code readable in the movie.
struct Desktop {
    int width, height;
    bool turned;
    av::PixelBuffer image{width, height};
    std::optional<av::PixelBuffer> standing;

    Desktop(int w, int h, bool turn) : width(w), height(h), turned(turn) {
        if (turned) standing.emplace(h, w);
    }
    void draw(uint32_t code) {
        if (!turned) {
            av::SceneFrameSource::draw(image.baseAddress(), image.bytesPerRow(), width, height, code);
            return;
        }
        av::SceneFrameSource::draw(standing->baseAddress(), standing->bytesPerRow(), height, width, code);
        libyuv::ARGBRotate(standing->baseAddress(), standing->bytesPerRow(), image.baseAddress(), image.bytesPerRow(),
                           height, width, libyuv::kRotate90);
    }
};

// The animator process: draws the desktop on the X server's root window `rate` times a second,
// its time code the milliseconds since it began.
int animate(int width, int height, bool turned, int rate) {
    Display* x = XOpenDisplay(nullptr);
    if (!x) return 1;
    int screen = DefaultScreen(x);
    Window root = RootWindow(x, screen);
    GC gc = DefaultGC(x, screen);
    Desktop desktop(width, height, turned);
    XImage* image = XCreateImage(x, DefaultVisual(x, screen), unsigned(DefaultDepth(x, screen)), ZPixmap, 0,
                                 reinterpret_cast<char*>(desktop.image.baseAddress()), unsigned(width),
                                 unsigned(height), 32, desktop.image.bytesPerRow());
    auto start = std::chrono::steady_clock::now();
    for (int n = 0;; ++n) {
        auto due = start + std::chrono::microseconds(int64_t(n) * 1000000 / rate);
        std::this_thread::sleep_until(due);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        desktop.draw(uint32_t(ms.count()) & ((1u << av::SceneFrameSource::kCodeBits) - 1));
        XPutImage(x, root, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
        XSync(x, False);
    }
}

// A private X server of the given size with the animator drawing on it; DISPLAY points at it
// while the object lives.
class AnimatedScreen {
public:
    AnimatedScreen(int width, int height, bool turned, int rate) {
        std::string error;
        if (!testsupport::Xvfb::installed() ||
            !xvfb_.start(error, std::to_string(width) + "x" + std::to_string(height) + "x24"))
            return;
        setenv("DISPLAY", xvfb_.display().c_str(), 1);
        std::string w = std::to_string(width), h = std::to_string(height), t = turned ? "1" : "0",
                    r = std::to_string(rate);
        const char* argv[] = {g_self.c_str(), "--animate", w.c_str(), h.c_str(), t.c_str(), r.c_str(), nullptr};
        if (posix_spawn(&animator_, g_self.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
            animator_ = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // its first pictures are up
    }
    ~AnimatedScreen() {
        if (animator_ > 0) {
            kill(animator_, SIGTERM);
            waitpid(animator_, nullptr, 0);
        }
        unsetenv("DISPLAY");
    }
    bool ready() const { return animator_ > 0; }

private:
    testsupport::Xvfb xvfb_;
    pid_t animator_ = 0;
};

// --- the recorder on the real clock ---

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

// `sound`: the built-in tone; otherwise no sound input can be opened and the recorder records
// the picture alone.
void useDevice(bool tablet, const std::string& source, bool sound) {
    base::DeviceProfile device;
    device.idiom = tablet ? base::Idiom::Tablet : base::Idiom::Phone;
    device.machineName = tablet ? "iPad4,1" : "iPhone6,2";
    device.screenWidth = tablet ? 768 : 320;
    device.screenHeight = tablet ? 1024 : 568;
    device.scale = 2;
    device.frameSource = source;
    device.audioSource = sound ? "tone" : "microphone";
    if (!sound) setenv("SDL_AUDIODRIVER", "none", 1);
    base::DeviceProfile::setCurrent(device);
}

void runFor(double seconds) {
    base::RunLoop::main().runUntil([] { return false; }, seconds);
}

// The time codes of a movie's frames, in order; a frame whose code cannot be read takes its
// neighbour's.
std::vector<uint32_t> movieTimeCodes(const std::string& path, int* width, int* height) {
    std::vector<std::optional<uint32_t>> codes;
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return {};
    avformat_find_stream_info(in, nullptr);
    int index = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(in->streams[index]->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, in->streams[index]->codecpar);
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(dec, frame) >= 0) {
            *width = frame->width, *height = frame->height;
            codes.push_back(av::SceneFrameSource::readTimeCode(frame->data[0], frame->linesize[0], frame->width,
                                                               frame->height));
        }
    };
    while (av_read_frame(in, pkt) >= 0) {
        if (pkt->stream_index == index) avcodec_send_packet(dec, pkt), drain();
        av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&in);
    std::vector<uint32_t> out;
    std::optional<uint32_t> last;
    for (auto& c : codes) {
        if (c) last = c;
        out.push_back(last.value_or(0));
    }
    return out;
}

// libx264 alone, set up as the writer sets it up, on `pictures`; CPU seconds of the encoding.
double bareEncodeCpu(const std::vector<std::unique_ptr<av::PixelBuffer>>& pictures, const VideoQuality& q) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    AVCodecContext* c = avcodec_alloc_context3(codec);
    av::VideoSettings settings{pictures.front()->width(), pictures.front()->height(), q.kbps * 1000, q.fps,
                               "H264_Main_4_1"};
    av::AssetWriterInput::configureEncoder(c, settings, q.fps);
    avcodec_open2(c, codec, nullptr);
    AVFrame* f = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    double cpu0 = processCpuSeconds();
    for (size_t n = 0; n <= pictures.size(); ++n) {
        AVFrame* send = nullptr;
        if (n < pictures.size()) {
            auto& p = *pictures[n];
            f->format = AV_PIX_FMT_YUV420P;
            f->width = p.width();
            f->height = p.height();
            for (int i = 0; i < 3; ++i) f->data[i] = p.baseAddressOfPlane(i), f->linesize[i] = p.bytesPerRowOfPlane(i);
            f->pts = int64_t(n);
            send = f;
        }
        avcodec_send_frame(c, send);
        while (avcodec_receive_packet(c, pkt) >= 0) av_packet_unref(pkt);
    }
    double cpu = processCpuSeconds() - cpu0;
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return cpu;
}

// The pictures a recorder fed its encoder, rebuilt from the movie's time codes.
std::vector<std::unique_ptr<av::PixelBuffer>> rebuildPictures(const std::string& movie, bool screen,
                                                              const std::optional<Desktop>& desktopShape) {
    int w = 0, h = 0;
    auto codes = movieTimeCodes(movie, &w, &h);
    std::vector<std::unique_ptr<av::PixelBuffer>> pictures;
    av::PixelTransferSession transfer;
    std::optional<Desktop> desktop;
    if (screen) desktop.emplace(desktopShape->width, desktopShape->height, desktopShape->turned);
    for (uint32_t code : codes) {
        auto picture = std::make_unique<av::PixelBuffer>(w, h, av::PixelFormat::I420);
        if (screen) {
            desktop->draw(code);
            av::ScreenFrameSource::compose(desktop->image.baseAddress(), desktop->image.bytesPerRow(), desktop->width,
                                           desktop->height, *picture, transfer);
        } else {
            av::SceneFrameSource::drawFrame(*picture, code);
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

// The animated desktop a screen case records: a phone records a landscape desktop turned into
// its portrait frame, a tablet a desktop of its own shape. False, with the case skipped, when no
// private X server comes up.
bool showDesktop(benchmark::State& state, bool tablet, const VideoQuality& q, std::optional<Desktop>& shape,
                 std::optional<AnimatedScreen>& display) {
    shape.emplace(tablet ? 2048 : 1920, tablet ? 1536 : 1080, !tablet);
    display.emplace(shape->width, shape->height, shape->turned, 2 * q.fps);
    if (display->ready()) return true;
    state.SkipWithError("no Xvfb");
    return false;
}

// Args: source (0 scene, 1 screen), device (0 phone 640 × 1136, 1 tablet 2048 × 1536), quality.
void RecorderCost(benchmark::State& state) {
    const bool screen = state.range(0) == 1, tablet = state.range(1) == 1;
    const VideoQuality& q = kVideoQualities[state.range(2)];
    const double movieSeconds = 6.0;
    std::optional<Desktop> shape;
    std::optional<AnimatedScreen> display;
    if (screen && !showDesktop(state, tablet, q, shape, display)) return;
    base::Clock::useReal();
    base::Sandbox::setUp(scratchDir() + "/home-cost");
    base::UserDefaults::standard().setInteger("videoquality", int(state.range(2)));
    useDevice(tablet, screen ? "screen" : "scene", false);
    double recorderCpu = 0, bareCpu = 0;
    size_t frames = 0;
    uint64_t dropped = 0;
    for (auto _ : state) {
        auto listener = std::make_shared<Listener>();
        auto recorder = startRecording("cost", listener);
        std::string movie = recorder->videoOutPath;
        runFor(2.0);  // frames before the movie's start are captured, not encoded
        double cpu0 = processCpuSeconds();
        runFor(movieSeconds);
        recorder->stopRecordingScreen();
        base::RunLoop::main().runUntil([&] { return listener->stopped; }, 60);
        recorderCpu = processCpuSeconds() - cpu0;
        dropped = recorder->droppedFrameCount();
        auto pictures = rebuildPictures(movie, screen, shape);
        frames = pictures.size();
        if (frames == 0) {
            state.SkipWithError("the recorder wrote no frames");
            return;
        }
        bareCpu = bareEncodeCpu(pictures, q);
    }
    unsetenv("SDL_AUDIODRIVER");
    double seconds = double(frames) / q.fps;
    state.counters["recorder_cpu_ms_per_s"] = 1000 * recorderCpu / seconds;
    state.counters["x264_cpu_ms_per_s"] = 1000 * bareCpu / seconds;
    state.counters["recorder_vs_x264"] = recorderCpu / bareCpu;
    state.counters["frames"] = double(frames);
    state.counters["dropped"] = double(dropped);
    state.counters["x264_threads"] = av::AssetWriterInput::encoderThreadCount();
    state.SetLabel(std::string(screen ? "X11 screen " : "scene ") + (tablet ? "2048x1536" : "640x1136") +
                   " quality " + std::to_string(state.range(2)));
}
BENCHMARK(RecorderCost)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Args: source (0 scene, 1 screen), device (0 phone, 1 tablet), quality.
void CaptureFrame(benchmark::State& state) {
    const bool screen = state.range(0) == 1, tablet = state.range(1) == 1;
    const VideoQuality& q = kVideoQualities[state.range(2)];
    std::optional<Desktop> shape;
    std::optional<AnimatedScreen> display;
    if (screen && !showDesktop(state, tablet, q, shape, display)) return;
    base::Clock::useReal();
    useDevice(tablet, screen ? "screen" : "scene", false);
    const auto [width, height] = CSScreenRecorder::captureSizeFor(base::DeviceProfile::current());
    auto source = av::FrameSource::create(screen ? "screen" : "scene");
    if (!source->open(width, height)) {
        state.SkipWithError("the source does not open");
        return;
    }
    av::PixelBuffer frame(q.outputWidth(width), q.outputHeight(height), av::PixelFormat::I420);
    for (auto _ : state) benchmark::DoNotOptimize(source->captureFrame(frame));
    unsetenv("SDL_AUDIODRIVER");
    state.SetLabel(std::string(screen ? "X11 screen " : "scene ") + std::to_string(width) + "x" +
                   std::to_string(height) + " into " + std::to_string(frame.width()) + "x" +
                   std::to_string(frame.height()));
}
BENCHMARK(CaptureFrame)->ArgsProduct({{0, 1}, {0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

// The screen path's pixel work as it was before the one-pass reduction: libyuv scales a band of
// rows to BGRA, converts it to I420 and turns that into the frame. Kept as the yardstick.
void libyuvBands(const av::PixelBuffer& desktop, av::PixelBuffer& frame, const av::ScreenFrameSource::Fit& f,
                 std::optional<av::PixelBuffer>& scaledBand, std::optional<av::PixelBuffer>& planarBand) {
    const int bandRows = 64, w = f.scaledWidth, h = f.scaledHeight;
    if (w == desktop.width() && h == desktop.height() && !f.rotate) {  // converted as it is
        uint8_t* y = frame.baseAddressOfPlane(0) + size_t(f.offsetY) * size_t(frame.bytesPerRowOfPlane(0)) +
                     size_t(f.offsetX);
        uint8_t* u = frame.baseAddressOfPlane(1) + size_t(f.offsetY / 2) * size_t(frame.bytesPerRowOfPlane(1)) +
                     size_t(f.offsetX / 2);
        uint8_t* v = frame.baseAddressOfPlane(2) + size_t(f.offsetY / 2) * size_t(frame.bytesPerRowOfPlane(2)) +
                     size_t(f.offsetX / 2);
        libyuv::ARGBToI420(desktop.baseAddress(), desktop.bytesPerRow(), y, frame.bytesPerRowOfPlane(0), u,
                           frame.bytesPerRowOfPlane(1), v, frame.bytesPerRowOfPlane(2), w, h);
        return;
    }
    if (!scaledBand) scaledBand.emplace(w, bandRows);
    if (!planarBand) planarBand.emplace(w, bandRows, av::PixelFormat::I420);
    auto plane = [](av::PixelBuffer& b, int p, int x, int y) {
        const int s = p ? 1 : 0;
        return b.baseAddressOfPlane(p) + size_t(y >> s) * size_t(b.bytesPerRowOfPlane(p)) + size_t(x >> s);
    };
    av::PixelBuffer& pb = *planarBand;
    for (int top = 0; top < h; top += bandRows) {
        const int rows = std::min(bandRows, h - top);
        auto* origin = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(scaledBand->baseAddress()) -
                                                  uintptr_t(top) * uintptr_t(scaledBand->bytesPerRow()));
        libyuv::ARGBScaleClip(desktop.baseAddress(), desktop.bytesPerRow(), desktop.width(), desktop.height(), origin,
                              scaledBand->bytesPerRow(), w, h, 0, top, w, rows, libyuv::kFilterBox);
        if (!f.rotate) {
            const int y = f.offsetY + top;
            libyuv::ARGBToI420(scaledBand->baseAddress(), scaledBand->bytesPerRow(), plane(frame, 0, f.offsetX, y),
                               frame.bytesPerRowOfPlane(0), plane(frame, 1, f.offsetX, y), frame.bytesPerRowOfPlane(1),
                               plane(frame, 2, f.offsetX, y), frame.bytesPerRowOfPlane(2), w, rows);
            continue;
        }
        libyuv::ARGBToI420(scaledBand->baseAddress(), scaledBand->bytesPerRow(), pb.baseAddressOfPlane(0),
                           pb.bytesPerRowOfPlane(0), pb.baseAddressOfPlane(1), pb.bytesPerRowOfPlane(1),
                           pb.baseAddressOfPlane(2), pb.bytesPerRowOfPlane(2), w, rows);
        const int x = f.offsetX + top;
        libyuv::I420Rotate(pb.baseAddressOfPlane(0), pb.bytesPerRowOfPlane(0), pb.baseAddressOfPlane(1),
                           pb.bytesPerRowOfPlane(1), pb.baseAddressOfPlane(2), pb.bytesPerRowOfPlane(2),
                           plane(frame, 0, x, f.offsetY), frame.bytesPerRowOfPlane(0), plane(frame, 1, x, f.offsetY),
                           frame.bytesPerRowOfPlane(1), plane(frame, 2, x, f.offsetY), frame.bytesPerRowOfPlane(2), w,
                           rows, libyuv::kRotate270);
    }
}

// The screen path's pixel work alone on a still desktop (no X server, no grab): the desktop
// fitted, turned and converted into a frame like the writer's, on the calling thread's CPU
// clock. Args: method (0 the former libyuv bands, 1 the one-pass reduction), device (0 phone,
// 1 tablet), quality. Run with --benchmark_repetitions=3 --benchmark_enable_random_interleaving
// to have both methods measured side by side under the same load.
void ComposeDesktop(benchmark::State& state) {
    const bool onePass = state.range(0) == 1, tablet = state.range(1) == 1;
    const VideoQuality& q = kVideoQualities[state.range(2)];
    useDevice(tablet, "screen", false);
    unsetenv("SDL_AUDIODRIVER");
    const auto [width, height] = CSScreenRecorder::captureSizeFor(base::DeviceProfile::current());
    Desktop desktop(tablet ? 2048 : 1920, tablet ? 1536 : 1080, !tablet);
    desktop.draw(1234);
    av::PixelBuffer frame(q.outputWidth(width), q.outputHeight(height), av::PixelFormat::I420);
    const auto f = av::ScreenFrameSource::fit(desktop.width, desktop.height, frame.width(), frame.height());
    av::PixelTransferSession transfer;
    std::optional<av::PixelBuffer> scaledBand, planarBand;
    for (auto _ : state) {
        if (onePass)
            av::ScreenFrameSource::compose(desktop.image.baseAddress(), desktop.image.bytesPerRow(), desktop.width,
                                           desktop.height, frame, transfer);
        else
            libyuvBands(desktop.image, frame, f, scaledBand, planarBand);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(onePass ? "one pass    " : "libyuv bands ") + std::to_string(desktop.width) + "x" +
                   std::to_string(desktop.height) + " into " + std::to_string(frame.width()) + "x" +
                   std::to_string(frame.height()) + (f.rotate ? " turned" : ""));
}
BENCHMARK(ComposeDesktop)->ArgsProduct({{0, 1}, {0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

// The sound recorder alone (the built-in tone into AAC in CAF) on the real clock.
void SoundRecorder(benchmark::State& state) {
    base::Clock::useReal();
    base::Sandbox::setUp(scratchDir() + "/home-sound");
    useDevice(false, "scene", true);
    const double seconds = 10;
    double cpu = 0;
    for (auto _ : state) {
        auto& session = av::AudioSession::sharedInstance();
        session.setCategory(av::AudioSession::kCategoryPlayAndRecord, av::AudioSession::kOptionDuckOthers, nullptr);
        session.setActive(true, nullptr);
        auto recorder = av::AudioRecorder::create(base::Sandbox::home() + "/sound.caf", {}, nullptr);
        double cpu0 = processCpuSeconds();
        recorder->record();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        recorder->stop();
        cpu = processCpuSeconds() - cpu0;
        session.setActive(false, nullptr);
    }
    state.counters["sound_cpu_ms_per_s"] = 1000 * cpu / seconds;
}
BENCHMARK(SoundRecorder)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The engine on the real clock at 2048 × 1536 and 16 fps, pinned to two cores. Args: source.
void RealTime2Cores(benchmark::State& state) {
    const bool screen = state.range(0) == 1;
    std::optional<AnimatedScreen> display;
    if (screen) {
        display.emplace(2048, 1536, false, 32);
        if (!display->ready()) {
            state.SkipWithError("no Xvfb");
            return;
        }
    }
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
    useDevice(true, screen ? "screen" : "scene", true);
    const double seconds = double(state.range(1));
    uint64_t captured = 0, dropped = 0;
    double cpu = 0;
    for (auto _ : state) {
        auto listener = std::make_shared<Listener>();
        auto recorder = startRecording("rt", listener);
        double cpu0 = processCpuSeconds();
        base::dispatchAfter(seconds, [recorder] { recorder->stopRecordingScreen(); });
        base::RunLoop::main().runUntil([&] { return listener->stopped; }, seconds + 60);
        cpu = processCpuSeconds() - cpu0;
        captured = recorder->capturedFrameCount();
        dropped = recorder->droppedFrameCount();
    }
    sched_setaffinity(0, sizeof saved, &saved);
    state.counters["captured_fps"] = double(captured) / seconds;
    state.counters["dropped_frames"] = double(dropped);
    state.counters["captured"] = double(captured);
    state.counters["cores_busy"] = cpu / seconds;
    state.SetLabel(std::string(screen ? "X11 screen" : "scene") + " 2048x1536, 16 fps target, 2 cores, with sound");
}
BENCHMARK(RealTime2Cores)->Args({0, 20})->Args({1, 20})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// How long the movie and the sound of a real-time recording are against the time that passed.
void LongRecording(benchmark::State& state) {
    base::Clock::useReal();
    base::Sandbox::setUp(scratchDir() + "/home-long");
    base::UserDefaults::standard().setInteger("videoquality", 2);
    useDevice(false, "scene", true);
    const double seconds = double(state.range(0));
    double real = 0, movie = 0, sound = 0;
    uint64_t dropped = 0;
    for (auto _ : state) {
        auto listener = std::make_shared<Listener>();
        auto recorder = startRecording("long", listener);
        std::string video = recorder->videoOutPath, audio = recorder->audioOutPath;
        double start = base::Clock::monotonicNow();
        runFor(seconds);
        recorder->stopRecordingScreen();
        real = base::Clock::monotonicNow() - start;
        base::RunLoop::main().runUntil([&] { return listener->stopped; }, 60);
        dropped = recorder->droppedFrameCount();
        AVFormatContext* in = nullptr;
        if (avformat_open_input(&in, video.c_str(), nullptr, nullptr) == 0) {
            avformat_find_stream_info(in, nullptr);
            AVStream* st = in->streams[0];
            // The movie starts 2 s into the recording and its last frame lasts one interval.
            movie = 2.0 + double(st->duration) * av_q2d(st->time_base);
            avformat_close_input(&in);
        }
        if (auto table = av::cafPacketTable(audio)) sound = double(table->validFrames) / 44100.0;
    }
    state.counters["real_s"] = real;
    state.counters["movie_minus_real_ms"] = 1000 * (movie - real);
    state.counters["sound_minus_real_ms"] = 1000 * (sound - real);
    state.counters["one_frame_ms"] = 1000.0 / 16;
    state.counters["dropped"] = double(dropped);
    state.SetLabel("640x1136, 16 fps, scene and tone");
}
BENCHMARK(LongRecording)->Arg(600)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Ten minutes of phone-size recording on the virtual clock; resident memory must stay flat.
void MemoryTenMinutes(benchmark::State& state) {
    base::Clock::useVirtual();
    base::RunLoop::resetMain();
    base::Sandbox::setUp(scratchDir() + "/home-mem");
    base::UserDefaults::standard().setInteger("videoquality", 2);
    useDevice(false, "scene", true);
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
        const double step = 1.0 / 16 + 1e-6;  // just past each due time
        const int perMinute = 60 * 16;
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
    g_self = std::filesystem::canonical("/proc/self/exe").string();
    if (argc == 6 && std::string(argv[1]) == "--animate")
        return animate(std::atoi(argv[2]), std::atoi(argv[3]), std::string(argv[4]) == "1", std::atoi(argv[5]));
    base::RunLoop::main();  // this thread is the main thread
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::error_code ec;
    std::filesystem::remove_all(scratchDir(), ec);
    benchmark::Shutdown();
}
