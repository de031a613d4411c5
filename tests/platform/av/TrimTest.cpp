/*
 * Checks the export session's trims, its preset list and a quality preset, measuring each output
 * with the mediaprobe decoder against a 16 fps scene movie. In that movie each frame carries its
 * index as a time code. runExport starts an export, waits up to a minute for its completion
 * handler and returns the session's error, so an empty result means success. The fixture writes a
 * 10 s scene and decodes it once as a reference. trim builds a passthrough session over asset_, so
 * a test that replaces asset_ trims the new movie instead.
 */
#include "MediaProbe.h"
#include "TestSupport.h"
#include "av/Asset.h"
#include "av/AssetExportSession.h"
#include "av/Composition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace {

constexpr int kFps = 16;

// Width, height and rotation change only the picture's geometry. frames counts pictures at kFps,
// so 160 frames make 10 s.
void writeScene(const std::string& path, int frames, int width = 64, int height = 96, double rotation = 0) {
    ASSERT_TRUE(mediaprobe::writeSceneMovie(
        path, {.fps = kFps, .frames = frames, .width = width, .height = height, .rotation = rotation}));
}

std::optional<av::Error> runExport(const std::shared_ptr<av::AssetExportSession>& session,
                                   av::AssetExportSession::Status* status = nullptr) {
    std::promise<void> done;
    session->exportAsynchronously([&] { done.set_value(); });
    // The session's status and error are read after this wait, whether or not the handler arrived
    // within 60 s.
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    if (status) *status = session->status();
    return session->error();
}

class TrimTest : public ::testing::Test {
protected:
    void SetUp() override {
        source_ = dir_.file("scene.mp4");
        // This gives 160 source frames, indexed 0 to 159. Their key flags tell the first test
        // which cuts land on a sync sample.
        writeScene(source_, 10 * kFps);
        asset_ = av::Asset::open(source_);
        ASSERT_TRUE(asset_);
        sourceFrames_ = mediaprobe::decodeVideo(source_);
        ASSERT_EQ(sourceFrames_.size(), size_t(10 * kFps));
    }

    // The editor's trim: passthrough, a range in the time scale of the movie's duration.
    std::shared_ptr<av::AssetExportSession> trim(double from, double to, const std::string& out,
                                                 const char* preset = av::AssetExportSession::kPresetPassthrough) {
        auto session = av::AssetExportSession::create(asset_, preset);
        EXPECT_TRUE(session);
        if (!session) return nullptr;
        // The range uses the duration's timescale so that both its start and its length are
        // expressed in the asset's own time units.
        int32_t scale = asset_->duration().timescale;
        session->outputPath = out;
        session->outputFileType = av::AssetExportSession::kFileTypeQuickTimeMovie;
        // TimeRange takes a start and a length. For 3.3 to 7.9 that is a start of 3.3 s and a
        // length of 4.6 s.
        session->timeRange = av::TimeRange{av::Time::seconds(from, scale), av::Time::seconds(to - from, scale)};
        return session;
    }

    testsupport::TempDir dir_;
    std::string source_;
    std::shared_ptr<av::Asset> asset_;
    std::vector<mediaprobe::Frame> sourceFrames_;
};

TEST_F(TrimTest, ACutBetweenSyncSamplesDecodesFromItsFirstFrameAndKeepsItsLength) {
    struct Case {
        double from, to;
        bool betweenSyncSamples;
    };
    // The scene changes constantly, so the encoder places sync samples where it likes within
    // every second; the cases say which cuts fall between two.
    for (const auto& c : std::vector<Case>{{3.3, 7.9, true}, {4.25, 6.0, false}, {1.1, 1.6, true}, {9.0, 10.0, true}}) {
        SCOPED_TRACE(testing::Message() << c.from << " - " << c.to);
        std::string out = dir_.file("trim-" + std::to_string(int(c.from * 10)) + ".mov");
        auto status = av::AssetExportSession::Status::Unknown;
        ASSERT_FALSE(runExport(trim(c.from, c.to, out), &status));
        EXPECT_EQ(status, av::AssetExportSession::Status::Completed);

        // The frame on screen at the cut comes first, decodable, at time zero; none before it.
        int first = int(std::lround(c.from * kFps));
        // For 3.3 to 7.9, first is lround(52.8) = 53 and the length is lround(73.6) = 74 frames,
        // so last is 126. For 9.0 to 10.0, first is 144 and last is 159, the movie's final frame.
        int last = first + int(std::lround((c.to - c.from) * kFps)) - 1;
        // A source frame that is a key frame must belong to a case that says the cut is not
        // between sync samples, and the reverse. So 4.25 (frame 68) must be a sync sample and 3.3
        // (frame 53) must not.
        ASSERT_NE(sourceFrames_[size_t(first)].key, c.betweenSyncSamples);
        auto frames = mediaprobe::decodeVideo(out);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.front().timeCode, uint32_t(first));
        EXPECT_NEAR(frames.front().pts, 0.0, 1e-6);
        EXPECT_EQ(frames.back().timeCode, uint32_t(last));
        EXPECT_EQ(frames.size(), size_t(last - first + 1));
        for (const auto& f : frames) EXPECT_TRUE(f.timeCode.has_value());

        auto file = mediaprobe::probe(out);
        ASSERT_TRUE(file.video());
        // The tolerance is one frame period, 1/16 = 0.0625 s. Both the file's own duration and the
        // one the asset reports must match.
        EXPECT_NEAR(file.duration, c.to - c.from, 1.0 / kFps);
        EXPECT_NEAR(av::Asset::open(out)->duration().seconds(), c.to - c.from, 1.0 / kFps);
    }
}

// A recording as the app stores it, its sound track first: the seek for a cut between sync samples
// puts the video's frames from the sync sample on ahead of the sound at the cut, and each track
// must still get only its own packets.
TEST_F(TrimTest, ACutOfAMovieWithItsSoundFirstGivesEachTrackItsOwnPackets) {
    const std::string tone = dir_.file("tone.caf"), merged = dir_.file("merged.mov");
    ASSERT_TRUE(mediaprobe::writeToneFile(tone, 10.5));
    auto toneAsset = av::Asset::open(tone);
    ASSERT_TRUE(toneAsset);
    auto composition = av::MutableComposition::composition();
    auto sound = composition->addMutableTrack(av::MediaType::Audio);
    auto video = composition->addMutableTrack(av::MediaType::Video);
    const int32_t scale = asset_->duration().timescale;
    // The sound track is added first, so it comes before the video in the merged movie. Only 10 s
    // of the 10.5 s tone is used, to match the 10 s of video.
    ASSERT_TRUE(sound->insertTimeRange({av::Time::zero(), av::Time::seconds(10, scale)},
                                       toneAsset->tracksWithMediaType(av::MediaType::Audio)[0], av::Time::zero()));
    ASSERT_TRUE(video->insertTimeRange({av::Time::zero(), asset_->duration()},
                                       asset_->tracksWithMediaType(av::MediaType::Video)[0], av::Time::zero()));
    auto merge = av::AssetExportSession::create(composition, av::AssetExportSession::kPresetPassthrough);
    merge->outputPath = merged;
    merge->outputFileType = av::AssetExportSession::kFileTypeQuickTimeMovie;
    ASSERT_FALSE(runExport(merge));
    // From here on trim() cuts the merged movie, not the scene written by SetUp.
    asset_ = av::Asset::open(merged);
    ASSERT_TRUE(asset_);

    for (double from : {3.3, 1.1, 9.0}) {
        SCOPED_TRACE(from);
        // A cut from 9.0 is shortened to end at 10.0, so it holds 16 frames instead of 40.
        const double to = std::min(from + 2.5, 10.0);
        const std::string out = dir_.file("cut-" + std::to_string(int(from * 10)) + ".mov");
        auto status = av::AssetExportSession::Status::Unknown;
        ASSERT_FALSE(runExport(trim(from, to, out), &status));
        EXPECT_EQ(status, av::AssetExportSession::Status::Completed);
        const int first = int(std::lround(from * kFps));
        auto frames = mediaprobe::decodeVideo(out);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.front().timeCode, uint32_t(first));
        EXPECT_EQ(frames.size(), size_t(std::lround((to - from) * kFps)));
        auto file = mediaprobe::probe(out);
        ASSERT_TRUE(file.audio());
        EXPECT_NEAR(file.audio()->duration, to - from, 0.05);
    }
}

TEST_F(TrimTest, PresetsFollowTheMovieAndAQualityPresetReencodesSmaller) {
    using S = av::AssetExportSession;
    // The list is checked in this order, with passthrough last.
    EXPECT_EQ(S::exportPresetsCompatibleWithAsset(asset_),
              (std::vector<std::string>{S::kPresetLowQuality, S::kPresetMediumQuality, S::kPresetHighestQuality,
                                        S::kPresetPassthrough}));
    EXPECT_TRUE(S::exportPresetsCompatibleWithAsset(nullptr).empty());
    EXPECT_FALSE(S::create(asset_, "AVAssetExportPresetNoSuchThing"));

    std::string big = dir_.file("big.mp4");
    writeScene(big, 2 * kFps, 640, 1136, M_PI / 2);
    auto bigAsset = av::Asset::open(big);
    ASSERT_TRUE(bigAsset);
    auto session = S::create(bigAsset, S::kPresetMediumQuality);
    ASSERT_TRUE(session);
    std::string out = dir_.file("medium.mov");
    session->outputPath = out;
    session->outputFileType = S::kFileTypeQuickTimeMovie;
    // The range starts at 5/16 s and lasts 20/16 s, so it holds source frames 5 through 24.
    session->timeRange = av::TimeRange{av::Time{5, kFps}, av::Time{20, kFps}};
    ASSERT_FALSE(runExport(session));
    auto file = mediaprobe::probe(out);
    ASSERT_TRUE(file.video());
    EXPECT_EQ(file.video()->codec, "h264");
    // 1136 rows scaled to 480 gives 640 × 480/1136 ≈ 270.4, so the width becomes 270. The rotation
    // stays as metadata, which the probe reports as -90, and is not applied to the pixels.
    EXPECT_EQ(file.video()->height, 480);
    EXPECT_EQ(file.video()->width, 270);
    EXPECT_EQ(file.video()->rotation, -90.0);
    auto frames = mediaprobe::decodeVideo(out);
    ASSERT_EQ(frames.size(), 20u);
    EXPECT_EQ(frames.front().timeCode, 5u);
    EXPECT_EQ(frames.back().timeCode, 24u);
}

}  // namespace
