// The sound-and-picture check's stimulus: a window on the X server that lights up at the very
// moment a sound server's output plays a click, every 1.0 to 1.6 s (the gaps vary, so that no
// gap keeps pace with the recorder's frames).
//
//   vistrel_clickflash SECONDS [SINK]
//
// The window does not just flash: from the click on it shows how long ago the click was played,
// its grey rising from 64 to 255 over 250 ms, then it goes black. Any one frame of a recording of
// the screen thus says when the click was played, to a millisecond or two, however the frame's
// moment falls; the recorded sound says when it was heard. The click's moment comes from the
// output itself: after each block written, the server says how long until that block is played.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr size_t kBlock = 441;               // 10 ms
constexpr double kRamp = 0.25;               // seconds of rising grey after a click
constexpr int kLowest = 64, kHighest = 255;  // the grey at the click and at the ramp's end
constexpr double kClickSeconds = 0.01;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void sleepUntil(double t) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(t))));
}

class Flasher {
public:
    Flasher() {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return;
        const int screen = DefaultScreen(display_);
        const int width = DisplayWidth(display_, screen), height = DisplayHeight(display_, screen);
        width_ = width / 4;
        height_ = height / 4;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(display_, screen);
        window_ = XCreateWindow(display_, RootWindow(display_, screen), (width - width_) / 2, (height - height_) / 2,
                                unsigned(width_), unsigned(height_), 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display_, window_);
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        fill(0);
    }
    ~Flasher() {
        if (!display_) return;
        XFreeGC(display_, gc_);
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }

    // From the sound's thread: a click is played at `at`.
    void clickAt(double at) {
        std::lock_guard lock(mutex_);
        clicks_.push_back(at);
        wake_.notify_all();
    }
    void quit() {
        std::lock_guard lock(mutex_);
        quit_ = true;
        wake_.notify_all();
    }

    void run() {
        while (true) {
            double at;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return quit_ || !clicks_.empty(); });
                if (quit_) return;
                at = clicks_.front();
                clicks_.pop_front();
            }
            // Above whatever was raised meanwhile, and ready before the click.
            XRaiseWindow(display_, window_);
            XSync(display_, False);
            sleepUntil(at);
            for (double t = now(); t < at + kRamp; t = now()) {
                fill(kLowest + int(std::lround((kHighest - kLowest) * (t - at) / kRamp)));
                sleepUntil(t + 0.001);
            }
            fill(0);
        }
    }

private:
    void fill(int grey) {
        if (grey == grey_) return;
        grey_ = grey;
        XSetForeground(display_, gc_, (unsigned long)(grey << 16 | grey << 8 | grey));
        XFillRectangle(display_, window_, gc_, 0, 0, unsigned(width_), unsigned(height_));
        XSync(display_, False);
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    GC gc_{};
    int width_ = 0, height_ = 0, grey_ = -1;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<double> clicks_;
    bool quit_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SECONDS [SINK]\n", argv[0]);
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    const char* sink = argc > 2 ? argv[2] : nullptr;
    Flasher flasher;
    if (!flasher.ok()) {
        std::fprintf(stderr, "clickflash: no X display\n");
        return 1;
    }
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kRate, 1};
    pa_buffer_attr attr{};
    attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(100000, &spec));
    int error = 0;
    pa_simple* out = pa_simple_new(nullptr, "clickflash", PA_STREAM_PLAYBACK, sink, "clicks", &spec, nullptr, &attr,
                                   &error);
    if (!out) {
        std::fprintf(stderr, "clickflash: %s\n", pa_strerror(error));
        return 1;
    }
    std::thread drawing([&] { flasher.run(); });
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> gap(1.0, 1.6);
    const auto blocks = uint64_t(seconds * kRate / kBlock);
    uint64_t nextClick = uint64_t(gap(random) * kRate);
    std::vector<float> block(kBlock);
    int clicks = 0;
    for (uint64_t b = 0; b < blocks; ++b) {
        const uint64_t first = b * kBlock;
        std::fill(block.begin(), block.end(), 0.0f);
        long clickIn = -1;
        for (size_t i = 0; i < kBlock; ++i) {
            const uint64_t k = first + i;
            if (k >= nextClick && k < nextClick + uint64_t(kClickSeconds * kRate)) {
                if (k == nextClick) clickIn = long(i);
                block[i] = float(0.8 * std::sin(2 * M_PI * 1000.0 * double(k - nextClick) / kRate));
            }
        }
        if (first + kBlock >= nextClick + uint64_t(kClickSeconds * kRate)) nextClick += uint64_t(gap(random) * kRate);
        if (pa_simple_write(out, block.data(), block.size() * sizeof(float), &error) < 0) {
            std::fprintf(stderr, "clickflash: %s\n", pa_strerror(error));
            break;
        }
        if (clickIn >= 0) {
            // The last sample written is played after the latency; the click that much earlier.
            const pa_usec_t latency = pa_simple_get_latency(out, &error);
            flasher.clickAt(now() + double(latency) / 1e6 - double(long(kBlock) - clickIn) / kRate);
            ++clicks;
        }
    }
    pa_simple_drain(out, &error);
    pa_simple_free(out);
    flasher.quit();
    drawing.join();
    std::printf("%d clicks\n", clicks);
    return 0;
}
