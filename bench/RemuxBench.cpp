// Merge, rotate and trim of a ten-minute recording against FFmpeg's own stream copy of the same
// files with the same options (QuickTime movie, index first), by processing time: this process's
// CPU time for ours, the child's user and system time for `ffmpeg -c copy`. Each side runs
// several times, in turn, and the medians are reported; ffmpeg's start-up (loading and setting
// up its libraries, measured as `ffmpeg -version`) is given apart, since a remux in the app pays
// none. The recording (640 × 1136 at 16 fps and 1500 kbit/s, the tone as AAC in CAF) is made
// once and kept in the temp folder.

#include "av/Asset.h"
#include "av/AssetExportSession.h"
#include "av/AssetWriter.h"
#include "av/AudioRecorder.h"
#include "av/CafAudioFile.h"
#include "av/SceneFrameSource.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"
#include "recording/engine/THCaptureUtilities.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kFps = 16;
constexpr int kSeconds = 600;
// Runs of each side per case; the medians are reported.
constexpr int kRuns = 5;

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

std::string dir() {
    static const std::string d = [] {
        auto p = std::filesystem::temp_directory_path() / "vistrel-remux-bench";
        std::filesystem::create_directories(p);
        return p.string();
    }();
    return d;
}
std::string videoPath() { return dir() + "/video.mp4"; }
std::string audioPath() { return dir() + "/audio.caf"; }
std::string mergedPath() { return dir() + "/merged.mov"; }

bool makeRecording() {
    if (std::filesystem::exists(videoPath()) && std::filesystem::exists(audioPath())) return true;
    std::filesystem::remove(videoPath());
    av::Error error;
    auto writer = av::AssetWriter::create(videoPath(), "mp4", &error);
    if (!writer) return false;
    auto input = av::AssetWriterInput::create(av::MediaType::Video, {640, 1136, 1500000, kFps, "H264_Main_4_1"});
    input->setMediaTimeScale(kFps);
    writer->addInput(input);
    writer->setMovieTimeScale(kFps);
    auto adaptor = av::AssetWriterInputPixelBufferAdaptor::create(input, 640, 1136);
    if (!writer->startWriting()) return false;
    writer->startSessionAtSourceTime(av::Time{2 * kFps, kFps});
    auto frame = std::make_shared<av::PixelBuffer>(640, 1136);
    for (int n = 0; n < (kSeconds + 2) * kFps; ++n) {
        av::SceneFrameSource::draw(frame->baseAddress(), frame->bytesPerRow(), 640, 1136, uint32_t(n * 1000 / kFps));
        adaptor->appendPixelBuffer(frame, av::Time{n, kFps});
    }
    input->markAsFinished();
    writer->finishWriting(nullptr);
    auto sound = av::CafAudioFileWriter::create(audioPath(), 44100, 1, 64000, &error);
    if (!sound) return false;
    std::vector<float> block(4410);
    for (uint64_t at = 0; at < uint64_t(kSeconds + 2) * 44100; at += block.size()) {
        av::ToneGenerator::fill(block.data(), at, block.size(), 44100);
        sound->write(block.data(), block.size());
    }
    return sound->finish() && writer->status() == av::AssetWriter::Status::Completed;
}

// `ffmpeg` with `args`; its user and system seconds, or a negative value when it failed.
double ffmpegCpu(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its banner (`-version`) is not the benchmark's output.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

using Completion = THCaptureUtilities::Completion;

// Our side: CPU seconds from opening the inputs to the finished file.
template <typename Start>
double ourCpu(Start start) {
    std::promise<bool> done;
    double cpu0 = processCpuSeconds();
    start([&](const std::string&, const std::optional<av::Error>& error) { done.set_value(!error); });
    bool ok = done.get_future().get();
    double cpu = processCpuSeconds() - cpu0;
    return ok ? cpu : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// What ffmpeg spends before any work: loading and setting up its libraries.
double ffmpegStartCpu() {
    static const double cpu = [] {
        std::vector<double> runs;
        for (int i = 0; i < kRuns; ++i) runs.push_back(ffmpegCpu({"-version"}));
        return median(runs);
    }();
    return cpu;
}

// Runs `ours` and `theirs` in turn, `kRuns` times each, and reports the medians.
template <typename Ours, typename Theirs>
void compare(benchmark::State& state, Ours ours, Theirs theirs, const std::string& label) {
    std::vector<double> o, t;
    for (auto _ : state)
        for (int i = 0; i < kRuns; ++i) {
            // Whose turn is first alternates, so neither always finds the file cached by the other.
            if (i % 2) t.push_back(theirs());
            o.push_back(ours());
            if (i % 2 == 0) t.push_back(theirs());
        }
    const double start = ffmpegStartCpu();
    if (std::any_of(o.begin(), o.end(), [](double v) { return v < 0; }) ||
        std::any_of(t.begin(), t.end(), [](double v) { return v < 0; }) || start < 0) {
        state.SkipWithError("a remux failed");
        return;
    }
    const double mo = median(o), mt = median(t);
    state.counters["ours_cpu_ms"] = 1000 * mo;
    state.counters["ffmpeg_copy_cpu_ms"] = 1000 * mt;
    state.counters["ffmpeg_start_cpu_ms"] = 1000 * start;
    state.counters["ours_vs_ffmpeg"] = mo / mt;
    // Against ffmpeg's work alone, its start-up taken off.
    state.counters["ours_vs_ffmpeg_work"] = mo / std::max(mt - start, 1e-6);
    state.SetLabel(label + ", medians of " + std::to_string(kRuns));
}

void Merge(benchmark::State& state) {
    if (!makeRecording()) return state.SkipWithError("no recording");
    std::string out = dir() + "/merge-ours.mov", copy = dir() + "/merge-ffmpeg.mov";
    compare(
        state,
        [&] {
            std::filesystem::remove(out);
            return ourCpu(
                [&](Completion c) { THCaptureUtilities::mergeVideoAndAudio(videoPath(), audioPath(), out, c); });
        },
        [&] {
            return ffmpegCpu({"-i", videoPath(), "-ss", "2", "-i", audioPath(), "-map", "0:v", "-map", "1:a", "-c",
                              "copy", "-movflags", "+faststart", "-f", "mov", copy});
        },
        "10 min, video + sound from 2 s");
    if (std::filesystem::exists(out))
        std::filesystem::copy_file(out, mergedPath(), std::filesystem::copy_options::overwrite_existing);
}
BENCHMARK(Merge)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void Rotate(benchmark::State& state) {
    if (!std::filesystem::exists(mergedPath())) return state.SkipWithError("run Merge first");
    std::string out = dir() + "/rotate-ours.mov", copy = dir() + "/rotate-ffmpeg.mov";
    compare(
        state,
        [&] {
            std::filesystem::remove(out);
            return ourCpu([&](Completion c) {
                THCaptureUtilities::mergeVideoOutVideo(mergedPath(), out, float(M_PI / 2), c);
            });
        },
        [&] {
            return ffmpegCpu({"-i", mergedPath(), "-map", "0", "-c", "copy", "-metadata:s:v:0", "rotate=90",
                              "-movflags", "+faststart", "-f", "mov", copy});
        },
        "10 min, a quarter turn");
}
BENCHMARK(Rotate)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void Trim(benchmark::State& state) {
    if (!std::filesystem::exists(mergedPath())) return state.SkipWithError("run Merge first");
    std::string out = dir() + "/trim-ours.mov", copy = dir() + "/trim-ffmpeg.mov";
    compare(
        state,
        [&] {
            std::filesystem::remove(out);
            return ourCpu([&](Completion c) {
                auto asset = av::Asset::open(mergedPath());
                auto session = av::AssetExportSession::create(asset, av::AssetExportSession::kPresetPassthrough);
                session->outputPath = out;
                session->outputFileType = av::AssetExportSession::kFileTypeQuickTimeMovie;
                session->shouldOptimizeForNetworkUse = true;
                session->timeRange = av::TimeRange{av::Time{60 * 600, 600}, av::Time{480 * 600, 600}};
                session->exportAsynchronously([session, out, c] { c(out, session->error()); });
            });
        },
        [&] {
            return ffmpegCpu({"-ss", "60", "-i", mergedPath(), "-t", "480", "-map", "0", "-c", "copy", "-movflags",
                              "+faststart", "-f", "mov", copy});
        },
        "10 min, 8 min kept from 1 min on");
}
BENCHMARK(Trim)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    base::RunLoop::main();
    base::Sandbox::setUp(dir() + "/home");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
