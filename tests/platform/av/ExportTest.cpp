/*
 * Tests export of compositions to QuickTime movies. Synthetic movies whose frames carry time
 * codes, and tone files whose pitch marks each second, are opened as assets. Their time ranges are
 * inserted into a MutableComposition and exported with the passthrough preset through
 * exportAndWait. The output is checked by its boxes and by decoding, so copying, placement,
 * rotation and frame count can be seen. Further tests cover export and insertion failures, how
 * ScreenFrameSource::fit places a desktop in a portrait frame, and reading the drawn time code
 * back.
 */
#include "MediaProbe.h"
#include "TestSupport.h"
#include "av/Asset.h"
#include "av/AssetExportSession.h"
#include "av/AssetWriter.h"
#include "av/AudioRecorder.h"
#include "av/CafAudioFile.h"
#include "av/Composition.h"
#include "av/SceneFrameSource.h"
#include "av/ScreenFrameSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>

namespace {

// Frames `firstFrame` to `frames` - 1 of a session that starts at frame 0.
void writeVideo(const std::string& path, int fps, int frames, int firstFrame = 0) {
    ASSERT_TRUE(mediaprobe::writeSceneMovie(path, {.fps = fps, .frames = frames, .firstFrame = firstFrame}));
}

void writeTone(const std::string& path, double seconds) { ASSERT_TRUE(mediaprobe::writeToneFile(path, seconds)); }

// Blocks until the completion handler fires or 30 seconds pass, then returns the session's error;
// an empty optional means the export succeeded.
std::optional<av::Error> exportAndWait(std::shared_ptr<av::MutableComposition> composition, const std::string& out) {
    auto session = av::AssetExportSession::create(composition, av::AssetExportSession::kPresetPassthrough);
    session->outputPath = out;
    session->outputFileType = av::AssetExportSession::kFileTypeQuickTimeMovie;
    // The first test expects output exported with this flag to put the moov index ahead of mdat.
    session->shouldOptimizeForNetworkUse = true;
    std::promise<void> done;
    session->exportAsynchronously([&] { done.set_value(); });
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return session->error();
}

class ExportTest : public ::testing::Test {
protected:
    testsupport::TempDir dir_;
};

TEST_F(ExportTest, CopiesTimeRangesIntoAQuickTimeMovieWithItsIndexFirst) {
    std::string video = dir_.file("v.mp4"), audio = dir_.file("a.caf"), out = dir_.file("out.mov");
    writeVideo(video, 10, 40);  // 4 s
    writeTone(audio, 6.0);
    auto videoAsset = av::Asset::open(video);
    auto audioAsset = av::Asset::open(audio);
    ASSERT_TRUE(videoAsset && audioAsset);
    EXPECT_NEAR(videoAsset->duration().seconds(), 4.0, 1e-6);
    EXPECT_NEAR(audioAsset->duration().seconds(), 6.0, 0.05);
    EXPECT_EQ(videoAsset->tracksWithMediaType(av::MediaType::Audio).size(), 0u);

    auto composition = av::MutableComposition::composition();
    auto a = composition->addMutableTrack(av::MediaType::Audio);
    auto v = composition->addMutableTrack(av::MediaType::Video);
    // Using the audio asset's own timescale keeps the 1 s and 4 s values exact in its units.
    int32_t scale = audioAsset->duration().timescale;
    // The range is start then duration: source seconds 1 to 5 land at composition time zero, which
    // is why the output's audio lasts 4 s and opens with the pitch of second 1.
    ASSERT_TRUE(a->insertTimeRange({av::Time::seconds(1, scale), av::Time::seconds(4, scale)},
                                   audioAsset->tracksWithMediaType(av::MediaType::Audio)[0], av::Time::zero()));
    ASSERT_TRUE(v->insertTimeRange({av::Time{0, 10}, videoAsset->duration()},
                                   videoAsset->tracksWithMediaType(av::MediaType::Video)[0], av::Time::zero()));
    // A quarter turn stored as a transform, which the probe reports as -90 degrees.
    v->preferredTransform = av::AffineTransform::rotation(M_PI / 2);
    EXPECT_FALSE(exportAndWait(composition, out).has_value());

    auto boxes = mediaprobe::topLevelBoxes(out);
    auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_TRUE(moov != boxes.end() && mdat != boxes.end());
    EXPECT_LT(moov - boxes.begin(), mdat - boxes.begin());
    EXPECT_EQ(mediaprobe::majorBrand(out), "qt  ");

    auto file = mediaprobe::probe(out);
    ASSERT_TRUE(file.video() && file.audio());
    EXPECT_EQ(file.video()->codec, "h264");
    EXPECT_EQ(file.video()->rotation, -90.0);
    EXPECT_NEAR(file.audio()->duration, 4.0, 0.05);
    auto frames = mediaprobe::decodeVideo(out);
    ASSERT_EQ(frames.size(), 40u);  // copied, not re-encoded: every frame with its code
    EXPECT_EQ(frames.front().timeCode, 0u);
    EXPECT_EQ(frames.back().timeCode, 39u);
    int rate = 0;
    auto sound = mediaprobe::decodeAudio(out, 0.1, 0.3, &rate);
    EXPECT_NEAR(mediaprobe::pitch(sound, rate),
                av::ToneGenerator::frequencyAt(1), 10);
}

// Under load the capture can miss the frame at the very session start: the movie's first sample
// then starts one interval in, and its last one must still fall inside the asset's duration.
TEST_F(ExportTest, AMovieWhoseFirstFrameStartsLateKeepsEveryFrame) {
    std::string video = dir_.file("late.mp4"), out = dir_.file("late.mov");
    // Frames 1 to 14 are written, so the asset lasts 15/16 s while holding 14 samples, and all 14
    // must come out.
    writeVideo(video, 16, 15, /*firstFrame=*/1);
    auto asset = av::Asset::open(video);
    ASSERT_TRUE(asset);
    EXPECT_NEAR(asset->duration().seconds(), 15 / 16.0, 1e-9);
    auto composition = av::MutableComposition::composition();
    auto track = composition->addMutableTrack(av::MediaType::Video);
    ASSERT_TRUE(track->insertTimeRange(av::TimeRange{av::Time{0, 16}, asset->duration()},
                                       asset->tracksWithMediaType(av::MediaType::Video).front(), av::Time{0, 16}));
    ASSERT_FALSE(exportAndWait(composition, out).has_value());
    EXPECT_EQ(mediaprobe::decodeVideo(out).size(), 14u);
}

TEST_F(ExportTest, FailsWithAnErrorInsteadOfOverwritingOrExportingNothing) {
    std::string video = dir_.file("v.mp4");
    writeVideo(video, 10, 5);
    auto asset = av::Asset::open(video);
    ASSERT_TRUE(asset);

    std::string taken = dir_.file("taken.mov");
    std::ofstream(taken) << "x";
    auto composition = av::MutableComposition::composition();
    composition->addMutableTrack(av::MediaType::Video)
        ->insertTimeRange({av::Time{0, 10}, asset->duration()}, asset->tracks()[0], av::Time::zero());
    // The existing one-byte file makes the export fail, and the file stays one byte long.
    EXPECT_TRUE(exportAndWait(composition, taken).has_value());
    EXPECT_EQ(std::filesystem::file_size(taken), 1u);

    auto empty = av::MutableComposition::composition();
    empty->addMutableTrack(av::MediaType::Video);
    std::string nothing = dir_.file("nothing.mov");
    // A track with nothing inserted gives an error and no output file at all.
    EXPECT_TRUE(exportAndWait(empty, nothing).has_value());
    EXPECT_FALSE(std::filesystem::exists(nothing));
}

TEST_F(ExportTest, CompositionRefusesEmptyAndForeignRanges) {
    std::string video = dir_.file("v.mp4");
    writeVideo(video, 10, 20);
    auto asset = av::Asset::open(video);
    ASSERT_TRUE(asset);
    auto track = asset->tracks()[0];
    auto composition = av::MutableComposition::composition();
    auto audio = composition->addMutableTrack(av::MediaType::Audio);
    auto v = composition->addMutableTrack(av::MediaType::Video);
    // Refused: a video track inserted into an audio track, a zero-length range, and a start at 3
    // s, past the 2-second track's end.
    EXPECT_FALSE(audio->insertTimeRange({av::Time{0, 10}, av::Time{10, 10}}, track, av::Time::zero()));
    EXPECT_FALSE(v->insertTimeRange({av::Time{0, 10}, av::Time{0, 10}}, track, av::Time::zero()));
    EXPECT_FALSE(v->insertTimeRange({av::Time{30, 10}, av::Time{5, 10}}, track, av::Time::zero()));
    // A range running past the end takes what the track has.
    EXPECT_TRUE(v->insertTimeRange({av::Time{10, 10}, av::Time{50, 10}}, track, av::Time::zero()));
    // The range from 1 s asks for 5 s, but only 1 s of the 2-second track remains.
    EXPECT_NEAR(v->durationSeconds(), 1.0, 1e-9);
    EXPECT_FALSE(av::Asset::open(dir_.file("missing.mp4")));
}

TEST(ScreenFrameSource, LandscapeDesktopTurnsIntoThePortraitFrameLetterboxed) {
    struct Case {
        int dw, dh, fw, fh;
        bool rotate;
        int scaledW, scaledH, offX, offY;
    };
    const Case cases[] = {
        {1920, 1080, 640, 1136, true, 1136, 638, 0, 0},   // turned, a thin bar right (sizes even)
        {1920, 1200, 640, 1136, true, 1024, 640, 0, 56},  // turned, bars top and bottom
        {1080, 1920, 640, 1136, false, 638, 1136, 0, 0},  // portrait desktop: scaled only
        {1920, 1080, 540, 958, true, 958, 538, 0, 0},     // straight to a quality level's size
        {1024, 768, 2048, 1536, false, 2048, 1536, 0, 0}, // landscape frame: nothing to turn
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dw << "x" << c.dh << " in " << c.fw << "x" << c.fh);
        // Example: 1920x1200 into 640x1136 is turned and scaled by 640/1200 to 1024x640, and the
        // 112 spare rows split into 56 above and 56 below; 1080 scaled by 1136/1920 gives 639,
        // evened down to 638.
        auto fit = av::ScreenFrameSource::fit(c.dw, c.dh, c.fw, c.fh);
        EXPECT_EQ(fit.rotate, c.rotate);
        EXPECT_EQ(fit.scaledWidth, c.scaledW);
        EXPECT_EQ(fit.scaledHeight, c.scaledH);
        EXPECT_EQ(fit.offsetY, c.offY);
        EXPECT_EQ(fit.offsetX, c.offX);
    }
}

TEST(SceneFrameSource, TimeCodeSurvivesScalingAndFramesChange) {
    // Codes up to 2^24 - 1 must survive the draw-and-read round trip.
    for (uint32_t code : {0u, 1984u, 600000u, (1u << 24) - 1}) {
        av::PixelBuffer frame(160, 284);
        av::SceneFrameSource::draw(frame.baseAddress(), frame.bytesPerRow(), 160, 284, code);
        std::vector<uint8_t> luma(160 * 284);
        for (int y = 0; y < 284; ++y)
            for (int x = 0; x < 160; ++x) luma[size_t(y) * 160 + x] = frame.baseAddress()[y * frame.bytesPerRow() + x * 4 + 1];
        EXPECT_EQ(av::SceneFrameSource::readTimeCode(luma.data(), 160, 160, 284), code);
    }
    av::PixelBuffer a(64, 96), b(64, 96);
    av::SceneFrameSource::draw(a.baseAddress(), a.bytesPerRow(), 64, 96, 100);
    av::SceneFrameSource::draw(b.baseAddress(), b.bytesPerRow(), 64, 96, 162);
    // Frames drawn with two different codes must differ within their first 40 rows.
    EXPECT_NE(0, std::memcmp(a.baseAddress() + 40 * a.bytesPerRow(), b.baseAddress() + 40 * b.bytesPerRow(),
                             size_t(a.bytesPerRow()) * 40));
}

}  // namespace
