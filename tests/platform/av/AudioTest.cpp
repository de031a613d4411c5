/*
 * Tests the audio path. CafAudioFileWriter output is probed and decoded back through mediaprobe to
 * check codec, sample rate, length and the timing of a tone whose pitch changes each second.
 * AudioRecorder is run under virtual time with a generated tone, and session activation is tried
 * without any sound input. AudioRecorderTest swaps the device profile's audio source and restores
 * it after each test, leaving the shared AudioSession inactive. Recorder creation is also checked
 * against settings and paths it must refuse.
 */
#include "MediaProbe.h"
#include "TestSupport.h"
#include "av/AudioRecorder.h"
#include "av/AudioSession.h"
#include "av/CafAudioFile.h"
#include "base/DeviceProfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// The tone's pitch in each second is ToneGenerator::frequencyAt of that second, which the timing
// tests compare against.
bool writeTone(const std::string& path, double seconds) { return mediaprobe::writeToneFile(path, seconds); }

TEST(CafAudioFile, FFmpegReadsBackAacLcMonoWithEveryPacket) {
    testsupport::TempDir dir;
    struct Case {
        double seconds;
    };
    for (Case c : {Case{0.5}, Case{3.3}}) {
        SCOPED_TRACE(c.seconds);
        std::string path = dir.file("tone-" + std::to_string(c.seconds) + ".caf");
        ASSERT_TRUE(writeTone(path, c.seconds));
        auto file = mediaprobe::probe(path);
        ASSERT_TRUE(file.opened);
        EXPECT_EQ(file.formatName, "caf");
        ASSERT_TRUE(file.audio());
        EXPECT_EQ(file.audio()->codec, "aac");
        EXPECT_EQ(file.audio()->profile, 1);  // LC (FF_PROFILE_AAC_LOW)
        EXPECT_EQ(file.audio()->sampleRate, 44100);
        EXPECT_EQ(file.audio()->channels, 1);
        int rate = 0;
        // Decoding from 0 with a 1000-second length reads the whole file.
        auto samples = mediaprobe::decodeAudio(path, 0, 1000, &rate);
        EXPECT_EQ(rate, 44100);
        // Decoded length: the sound plus at most the encoder's priming and last-packet padding.
        EXPECT_GE(samples.size(), size_t(c.seconds * 44100));
        // For 3.3 s, the count must lie between 145530 and 148602 samples.
        EXPECT_LE(samples.size(), size_t(c.seconds * 44100) + 2 * 1024 + 1024);
    }
}

TEST(CafAudioFile, SoundKeepsItsTimingThroughEncoding) {
    testsupport::TempDir dir;
    std::string path = dir.file("steps.caf");
    ASSERT_TRUE(writeTone(path, 4.0));
    int rate = 0;
    for (int second : {0, 1, 2, 3}) {
        // Each 0.4-second window runs from 0.3 to 0.7 s into its second, so it hears one pitch and
        // fails only if the sound has shifted by more than 0.3 s.
        auto samples = mediaprobe::decodeAudio(path, second + 0.3, 0.4, &rate);
        EXPECT_NEAR(mediaprobe::pitch(samples, rate), av::ToneGenerator::frequencyAt(second), 10) << second;
    }
}

TEST(CafAudioFile, SoundDeliveredInOneLongStretchKeepsEverySampleInPlace) {
    // A stalled input hands over seconds of sound at once; it must come out as if it had
    // arrived in device-sized blocks.
    testsupport::TempDir dir;
    std::string path = dir.file("stretch.caf");
    // 8 * 44100 + 333 = 353133 frames, about 344.9 frames of 1024 samples.
    const uint64_t total = 8 * 44100 + 333;  // not a whole number of encoder frames
    std::vector<float> sound(total);
    av::ToneGenerator::fill(sound.data(), 0, total, 44100);
    av::Error error;
    auto file = av::CafAudioFileWriter::create(path, 44100, 1, 64000, &error);
    ASSERT_TRUE(file);
    // A short first write followed by one long write covers both a device-sized block and the long
    // stretch.
    ASSERT_TRUE(file->write(sound.data(), 1000));
    ASSERT_TRUE(file->write(sound.data() + 1000, total - 1000));
    ASSERT_TRUE(file->finish());
    auto table = av::cafPacketTable(path);
    ASSERT_TRUE(table);
    // validFrames must equal every frame written, with neither the priming nor any last-packet
    // padding counted.
    EXPECT_EQ(table->validFrames, total);
    EXPECT_EQ(table->primingFrames, 1024u);  // the AAC encoder's delay, left out on reading
    int rate = 0;
    for (int second = 0; second < 8; ++second) {
        auto samples = mediaprobe::decodeAudio(path, second + 0.3, 0.4, &rate);
        EXPECT_NEAR(mediaprobe::pitch(samples, rate), av::ToneGenerator::frequencyAt(second), 10) << second;
    }
}

TEST(CafAudioFile, ReplacesAnEarlierFile) {
    testsupport::TempDir dir;
    std::string path = dir.file("again.caf");
    ASSERT_TRUE(writeTone(path, 3.0));
    // Writing a 1-second file over a 3-second one must leave a duration near 1 s, not the old
    // length.
    ASSERT_TRUE(writeTone(path, 1.0));
    EXPECT_NEAR(mediaprobe::probe(path).duration, 1.0, 0.1);
}

class AudioRecorderTest : public testsupport::VirtualTimeTest {
protected:
    // Saves the current profile before changing only its audio source, so TearDown can restore it.
    void useSource(const std::string& source) {
        base::DeviceProfile profile = base::DeviceProfile::current();
        saved_ = profile;
        profile.audioSource = source;
        base::DeviceProfile::setCurrent(profile);
    }
    // Deactivates the shared session, then restores any saved profile, before the base fixture
    // tears down.
    void TearDown() override {
        av::AudioSession::sharedInstance().setActive(false, nullptr);
        if (saved_) base::DeviceProfile::setCurrent(*saved_);
        VirtualTimeTest::TearDown();
    }
    std::optional<base::DeviceProfile> saved_;
};

// Counts finish callbacks so a test can check that the recorder reports exactly once, and with
// which outcome.
struct FinishListener : av::AudioRecorderDelegate {
    int calls = 0;
    bool success = false;
    void audioRecorderDidFinishRecording(av::AudioRecorder&, bool ok) override {
        ++calls;
        success = ok;
    }
};

TEST_F(AudioRecorderTest, RecordsTheToneForAsLongAsTheClockRuns) {
    useSource("tone");
    auto& session = av::AudioSession::sharedInstance();
    av::Error error;
    ASSERT_TRUE(session.setCategory(av::AudioSession::kCategoryPlayAndRecord, av::AudioSession::kOptionDuckOthers, &error));
    ASSERT_TRUE(session.setActive(true, &error));
    std::string path = home() + "/audio.caf";
    auto recorder = av::AudioRecorder::create(path, {}, &error);
    ASSERT_TRUE(recorder);
    auto listener = std::make_shared<FinishListener>();
    recorder->setDelegate(listener);
    ASSERT_TRUE(recorder->prepareToRecord());
    ASSERT_TRUE(recorder->record());
    // Virtual time advances 2.5 s, so the recording should last 2.5 s within 0.05 s.
    advance(2.5);
    recorder->stop();
    // The finish callback has already run by the time stop returns.
    EXPECT_EQ(listener->calls, 1);
    EXPECT_TRUE(listener->success);
    auto file = mediaprobe::probe(path);
    ASSERT_TRUE(file.audio());
    EXPECT_NEAR(file.duration, 2.5, 0.05);
    int rate = 0;
    // A window from 2.1 to 2.4 s lies in the tone's third second, hence frequencyAt(2).
    auto sound = mediaprobe::decodeAudio(path, 2.1, 0.3, &rate);
    EXPECT_NEAR(mediaprobe::pitch(sound, rate),
                av::ToneGenerator::frequencyAt(2), 10);
}

TEST_F(AudioRecorderTest, MicrophoneWithoutACaptureDeviceFailsActivation) {
    useSource("microphone");
    // No such driver: SDL cannot open any sound input, as on a machine without one.
    setenv("SDL_AUDIODRIVER", "none", 1);
    av::Error error;
    EXPECT_FALSE(av::AudioSession::sharedInstance().setActive(true, &error));
    EXPECT_FALSE(error.message.empty());
    EXPECT_FALSE(av::AudioSession::sharedInstance().isActive());
    // Restores the driver choice for later tests in the same process.
    unsetenv("SDL_AUDIODRIVER");
}

TEST(AudioRecorder, RefusesSettingsAndPlacesItCannotRecordTo) {
    testsupport::TempDir dir;
    struct Case {
        std::string path;
        av::AudioRecorderSettings settings;
    };
    av::AudioRecorderSettings pcm;
    pcm.formatID = "lpcm";
    av::AudioRecorderSettings stereo;
    stereo.numberOfChannels = 2;
    const Case cases[] = {
        {dir.file("a.caf"), pcm},
        {dir.file("a.caf"), stereo},
        {dir.file("a.wav"), {}},
        {dir.file("missing/a.caf"), {}},
        {dir.file("folder.caf"), {}},  // something that is no file stands there
    };
    // The folder is made after the cases are built, since they hold only paths; the last case then
    // meets a directory at its path.
    std::filesystem::create_directory(dir.file("folder.caf"));
    for (const auto& c : cases) {
        av::Error error;
        // Each case returns null and fills the error message: linear PCM, two channels, a .wav
        // name, a missing parent folder, and a directory at the path.
        EXPECT_EQ(av::AudioRecorder::create(c.path, c.settings, &error), nullptr) << c.path;
        EXPECT_FALSE(error.message.empty());
    }
}

}  // namespace
