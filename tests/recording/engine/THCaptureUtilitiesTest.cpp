/*
 * Checks the two export paths of THCaptureUtilities: joining an engine recording with a microphone
 * file, and re-exporting a movie with a new rotation. Both calls finish asynchronously by calling
 * mergedidFinish on a MergeTarget, whose promise hands the output path and optional error to
 * waitFor on the test thread. The engine is driven by the EngineTest fixture; record adds the
 * engine's 2 s lead, and the tests use that lead to check that the sound is cut from the
 * microphone's 2 s mark. Later tests cover the "vidorientation" default, short microphone files,
 * replacing an earlier output, and the errors for unusable inputs and output paths.
 */
#include "MediaProbe.h"
#include "av/AudioRecorder.h"
#include "av/CafAudioFile.h"
#include "recording/engine/EngineFixture.h"
#include "recording/engine/THCaptureUtilities.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

namespace {

// Completion sink for one export. The promise can be fulfilled only once, so each export needs its
// own target, and a second call on the same target would throw std::future_error.
struct MergeTarget {
    std::promise<std::pair<std::string, std::optional<av::Error>>> result;
    void mergedidFinish(const std::string& path, const std::optional<av::Error>& error) {
        result.set_value({path, error});
    }
};

// Blocks until the export reports back. Each target's future can be taken only once, so this is
// called once per target. An export that takes more than 30 s fails the expectation.
std::pair<std::string, std::optional<av::Error>> waitFor(const std::shared_ptr<MergeTarget>& target) {
    auto future = target->result.get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return future.get();
}

// Adds export helpers to the engine fixture; each one makes a fresh target and waits for its
// result.
class MergeTest : public EngineTest {
protected:
    // A recording made by the engine: `seconds` of movie after its 2 s lead, with the tone.
    void record(double seconds, int n = 0) {
        // The clock moves 1.9 s and then `seconds` + 0.1 s of frames, so the engine runs `seconds`
        // + 2 s in all. For example, record(1.5) runs 3.5 s, of which the merge keeps the last 1.5
        // s.
        start(n);
        ASSERT_TRUE(waitForFrames(1));
        advance(1.9);
        recordFor(seconds + 0.1);
        stopAndWait();
    }

    std::pair<std::string, std::optional<av::Error>> merge(const std::string& video, const std::string& audio,
                                                           const std::string& out) {
        auto target = std::make_shared<MergeTarget>();
        // The member-function pointer is called on the shared target once the export ends, with
        // the output path and, on failure, an error.
        THCaptureUtilities::mergeVideoAndAudio(video, audio, out, target, &MergeTarget::mergedidFinish);
        return waitFor(target);
    }
    std::pair<std::string, std::optional<av::Error>> rotate(const std::string& in, const std::string& out, float angle) {
        auto target = std::make_shared<MergeTarget>();
        // `angle` is in radians, as the tests pass M_PI / 2 and M_PI and read back 90° and 180°.
        THCaptureUtilities::mergeVideoOutVideo(in, out, target, angle, &MergeTarget::mergedidFinish);
        return waitFor(target);
    }
    void writeTone(const std::string& path, double seconds) { ASSERT_TRUE(mediaprobe::writeToneFile(path, seconds)); }
    // Decodes 0.2 s of the movie's sound starting at `from` and returns its pitch. decodeAudio
    // fills `rate`, which pitch needs.
    double pitchAt(const std::string& path, double from) {
        int rate = 0;
        auto sound = mediaprobe::decodeAudio(path, from, 0.2, &rate);
        return mediaprobe::pitch(sound, rate);
    }
};

TEST_F(MergeTest, RecordingMergedWithItsMicrophoneFromTheTwoSecondMark) {
    // About π/2 radians; the merged movie then carries a −90° rotation (checked below).
    defaults().setFloat("vidorientation", 1.5708f);
    record(1.5);
    std::string out = home() + "/merged.mov";
    auto [path, error] = merge(videoPath(), audioPath(), out);
    EXPECT_EQ(path, out);
    EXPECT_FALSE(error.has_value());
    auto file = mediaprobe::probe(out);
    ASSERT_TRUE(file.video() && file.audio());
    EXPECT_EQ(file.audio()->codec, "aac");
    EXPECT_NEAR(*file.video()->rotation, -90.0, 1e-3);
    EXPECT_NEAR(file.video()->duration, 1.5, 0.1);
    // The microphone ran 2 s longer than the movie shows; what is left lines up with the video.
    EXPECT_NEAR(file.audio()->duration, file.video()->duration, 0.15);
    // Movie time t is microphone time t + 2: 0.05 s falls in the tone's second-2 part, and 1.1 s
    // (microphone 3.1 s) falls in its second-3 part.
    EXPECT_NEAR(pitchAt(out, 0.05), av::ToneGenerator::frequencyAt(2), 15);
    EXPECT_NEAR(pitchAt(out, 1.1), av::ToneGenerator::frequencyAt(3), 15);
    // The movie starts at the engine's 2 s frame. On a loaded machine the capture loop may wake
    // past that frame's due time and skip it, so the next frame can be the first one kept.
    auto frames = mediaprobe::decodeVideo(out);
    ASSERT_FALSE(frames.empty());
    // The time code in milliseconds is scaled by 16 frames per second, so the engine's 2 s frame
    // is 32 and the one after it is 33.
    auto first = std::llround(*frames.front().timeCode * 16 / 1000.0);
    EXPECT_GE(first, 32);
    EXPECT_LE(first, 33);
}

// The movie's sound is the microphone's from its 2 s mark, sample for sample: nothing silent in
// front, the encoder's priming left out, and a rotation of the movie keeps it so.
TEST_F(MergeTest, TheMicrophoneSoundStartsExactlyWithTheMovie) {
    record(1.5);
    std::string mic = home() + "/mic.caf", merged = home() + "/merged.mov", turned = home() + "/turned.mov";
    // A 6 s tone rather than the engine's own microphone, so the sound runs longer than the 1.5 s
    // of video.
    writeTone(mic, 6);
    ASSERT_FALSE(merge(videoPath(), mic, merged).second.has_value());
    // The rotated copy is checked in the same loop, so a rotation must not shift or pad the sound.
    ASSERT_FALSE(rotate(merged, turned, float(M_PI / 2)).second.has_value());
    for (const std::string& movie : {merged, turned}) {
        SCOPED_TRACE(movie);
        int rate = 0;
        auto opening = mediaprobe::decodeAudio(movie, 0, 0.02, &rate);
        // The zero padding keeps a short decode from passing the peak check by having fewer
        // samples.
        opening.resize(882, 0.0f);  // sound that starts late leaves the window short
        EXPECT_GT(*std::max_element(opening.begin(), opening.end()), 0.3f) << "silence in front";
        // The pitch step at 3 s of microphone time.
        auto step = mediaprobe::decodeAudio(movie, 0.95, 0.1, &rate);
        // Movie time 0.95 s is microphone time 2.95 s. The tone's step must fall where toneLag
        // expects it, within 5 ms.
        EXPECT_NEAR(mediaprobe::toneLag(step, rate, 2.95), 0.0, 0.005);
        // 6 s of microphone minus the 2 s lead is 4 s. The sound is not cut to the 1.5 s video.
        EXPECT_NEAR(mediaprobe::probe(movie).audio()->duration, 4.0, 0.03);
    }
}

TEST_F(MergeTest, OrientationAndMicrophoneLengthDecideTheMovie) {
    // A 1 s video for every case; only the orientation default and the microphone length change.
    record(1.0);
    struct Case {
        std::optional<float> orientation;
        double micSeconds;
        std::optional<double> rotation;
        bool audio;
    };
    const Case cases[] = {
        {std::nullopt, 8, std::nullopt, true},
        {0.0f, 8, std::nullopt, true},
        {1.5708f, 8, -90.0, true},
        {std::nullopt, 2.0, std::nullopt, false},  // 2 s or less: no sound left
        {std::nullopt, 1.0, std::nullopt, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(++n);
        if (c.orientation)
            defaults().setFloat("vidorientation", *c.orientation);
        else
            defaults().removeObject("vidorientation");
        // Each case writes to its own files, so no case reads a file an earlier case wrote.
        std::string mic = home() + "/mic" + std::to_string(n) + ".caf";
        writeTone(mic, c.micSeconds);
        std::string out = home() + "/out" + std::to_string(n) + ".mov";
        auto [path, error] = merge(videoPath(), mic, out);
        ASSERT_FALSE(error.has_value());
        auto file = mediaprobe::probe(out);
        ASSERT_TRUE(file.video());
        EXPECT_EQ(file.video()->rotation, c.rotation);
        EXPECT_EQ(file.audio() != nullptr, c.audio);
        if (c.audio) {
            EXPECT_NEAR(pitchAt(out, 0.05), av::ToneGenerator::frequencyAt(2), 15);
            // The sound keeps everything after the 2 s mark; for example, 8 s of microphone gives
            // 6 s, longer than the 1 s video.
            EXPECT_NEAR(file.audio()->duration, c.micSeconds - 2, 0.1);
        }
    }
}

TEST_F(MergeTest, RotationReplacesTheEarlierOneAndTheOutputIsReplaced) {
    record(1.0);
    std::string once = home() + "/once.mov", twice = home() + "/twice.mov";
    // A non-movie file already stands at the second output, so that export must replace it.
    std::ofstream(twice) << "an earlier export";
    ASSERT_FALSE(rotate(videoPath(), once, float(M_PI / 2)).second.has_value());
    ASSERT_FALSE(rotate(once, twice, float(M_PI)).second.has_value());
    auto file = mediaprobe::probe(twice);
    ASSERT_TRUE(file.video());
    // A movie already turned by π/2 and turned again by π reads ±180°. The new angle replaces the
    // old one instead of adding to it, which would give 3π/2.
    EXPECT_NEAR(std::fabs(*file.video()->rotation), 180.0, 1e-3);  // π in all, not 3π/2
    // Re-exporting keeps every frame.
    EXPECT_EQ(mediaprobe::decodeVideo(twice).size(), mediaprobe::decodeVideo(videoPath()).size());
    ASSERT_FALSE(rotate(twice, once, 0.0f).second.has_value());
    // Angle 0 leaves no rotation entry at all, even on a movie that had one.
    EXPECT_FALSE(mediaprobe::probe(once).video()->rotation.has_value());
}

// Only a regular file at the output path is replaced; whatever else stands there stays whole and
// the export fails with its error.
TEST_F(MergeTest, AnythingButAFileAtTheOutputPathFailsTheExportAndIsKept) {
    record(1.0);
    std::string kept = home() + "/kept.txt";
    // This file is the target of the first link. Its content is checked after each case to show
    // the link was not followed and written through.
    std::ofstream(kept) << "keep me";
    struct Case {
        std::string name;
        std::function<void(const std::string&)> make;
        std::function<bool(const std::string&)> intact;
    };
    const Case cases[] = {
        {"folder",
         [](const std::string& at) {
             std::filesystem::create_directory(at);
             std::ofstream(at + "/inside.txt") << "keep me";
         },
         [](const std::string& at) { return std::filesystem::exists(at + "/inside.txt"); }},
        {"link", [&](const std::string& at) { std::filesystem::create_symlink(kept, at); },
         [](const std::string& at) { return std::filesystem::is_symlink(at); }},
        {"dangling link", [&](const std::string& at) { std::filesystem::create_symlink(home() + "/nowhere", at); },
         [&](const std::string& at) {
             // The link must still dangle, so nothing was created at the place it names.
             return std::filesystem::is_symlink(at) && !std::filesystem::exists(home() + "/nowhere");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = home() + "/" + c.name + ".mov";
        c.make(out);
        auto [mergedPath, mergeError] = merge(videoPath(), audioPath(), out);
        EXPECT_TRUE(mergeError.has_value());
        // The same output path is also refused by the rotation export.
        auto [rotatedPath, rotateError] = rotate(videoPath(), out, 0);
        EXPECT_TRUE(rotateError.has_value());
        EXPECT_TRUE(c.intact(out));
        std::ifstream in(kept);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
    }
}

TEST_F(MergeTest, AMovieWithoutVideoEndsWithAnError) {
    std::string mic = home() + "/mic.caf";
    writeTone(mic, 4);
    struct Case {
        std::string video;
    };
    // The "video" is the audio-only tone file in one case and a file that does not exist in the
    // other.
    for (const Case& c : {Case{mic}, Case{home() + "/missing.mp4"}}) {
        std::string out = home() + "/none.mov";
        auto [path, error] = merge(c.video, mic, out);
        // The callback still names the requested output path when the export fails.
        EXPECT_EQ(path, out);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain, THCaptureUtilities::kErrorDomain);
        // A failed merge leaves no file at the output, so the rotation below meets an empty path.
        EXPECT_FALSE(std::filesystem::exists(out));
        auto [rotatedPath, rotateError] = rotate(c.video, out, 0);
        EXPECT_TRUE(rotateError.has_value());
    }
}

}  // namespace
