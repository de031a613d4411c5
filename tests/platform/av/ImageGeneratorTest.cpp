/*
 * Checks which frame of a generated scene movie the image generator shows, by drawing each frame's
 * number into the picture as a code and reading it back. SetUp writes a 20-second movie at 16
 * frames a second and opens one generator on it. The tests then ask for pictures one at a time or
 * on the generator's background queue. They check the chosen frame and its reported time, how the
 * track rotation and the maximum size shape the picture, and how failures and cancellations are
 * reported.
 */
#include "TestSupport.h"
#include "av/Asset.h"
#include "av/AssetImageGenerator.h"
#include "av/SceneFrameSource.h"
#include "MediaProbe.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

// Frame n starts at n / 16 s, so 12.5 s is frame 200 and the 20-second movie ends with frame 319.
constexpr int kFps = 16;

void writeScene(const std::string& path, int frames, double rotation = 0) {
    // ASSERT_TRUE here only returns from this helper, so the calling test goes on after a failed
    // write.
    ASSERT_TRUE(mediaprobe::writeSceneMovie(path, {.fps = kFps, .frames = frames, .rotation = rotation}));
}

// The scene's frame number in a picture, read after turning it back `turnsBack` quarter turns
// counter-clockwise.
std::optional<uint32_t> frameNumber(const av::PixelBuffer& picture, int turnsBack = 0) {
    int w = picture.width(), h = picture.height();
    // An odd number of quarter turns swaps the two sides of the read-back image.
    int outW = turnsBack % 2 ? h : w, outH = turnsBack % 2 ? w : h;
    std::vector<uint8_t> luma(size_t(outW) * outH);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = picture.baseAddress() + size_t(y) * picture.bytesPerRow() + size_t(x) * 4;
            int ox = x, oy = y;
            // The source pixel (x, y) goes to (y, w-1-x), so the rightmost column becomes the top
            // row; with w = 96, x = 95 lands on row 0.
            if (turnsBack == 1) ox = y, oy = w - 1 - x;  // counter-clockwise undoes a clockwise turn
            // The bytes are in BGRA order, so p[2] is red and p[0] is blue; the 299/587/114
            // per-thousand weights give Rec. 601 luma.
            luma[size_t(oy) * outW + ox] = uint8_t((p[2] * 299 + p[1] * 587 + p[0] * 114) / 1000);
        }
    // The stride is outW because luma is packed; an unreadable code gives no value.
    return av::SceneFrameSource::readTimeCode(luma.data(), outW, outW, outH);
}

class ImageGeneratorTest : public ::testing::Test {
protected:
    // Each test gets a fresh directory and a fresh 320-frame movie.
    void SetUp() override {
        movie_ = dir_.file("scene.mp4");
        writeScene(movie_, 20 * kFps);
        generator_ = av::AssetImageGenerator::assetImageGeneratorWithAsset(av::Asset::open(movie_));
        ASSERT_TRUE(generator_);
    }
    testsupport::TempDir dir_;
    std::string movie_;
    std::shared_ptr<av::AssetImageGenerator> generator_;
};

TEST_F(ImageGeneratorTest, EachTimeShowsTheFrameOnScreenThenInAnyOrder) {
    struct Case {
        double seconds;
        uint32_t frame;
    };
    // Sync samples every second; the order goes forward inside a group, back, and past the end.
    const std::vector<Case> cases = {{12.5, 200}, {12.53, 200}, {12.57, 201}, {12.99, 207}, {13.0, 208},
                                     {0.0, 0},    {0.06, 0},    {12.49, 199}, {19.99, 319}, {20.0, 319},
                                     {25.0, 319}, {3.3125, 53}, {3.3, 52}};
    for (const auto& c : cases) {
        av::Time actual;
        av::Error error;
        auto picture = generator_->copyImageAtTime(av::Time::seconds(c.seconds, 600), &actual, &error);
        ASSERT_TRUE(picture) << c.seconds << ": " << error.message;
        // The picture keeps the movie's stored 64 × 96 size when no maximum size is set.
        EXPECT_EQ(picture->width(), 64);
        EXPECT_EQ(picture->height(), 96);
        EXPECT_EQ(frameNumber(*picture), c.frame) << c.seconds;
        // The reported time is the start of the frame shown, not the time asked for.
        EXPECT_NEAR(actual.seconds(), c.frame / double(kFps), 1e-9) << c.seconds;
    }
}

TEST_F(ImageGeneratorTest, AToleranceBeforeTheTimeAnswersWithTheSyncSampleInsideIt) {
    // The encoder places a sync sample at least every second; the last one before 12.5 s (frame
    // 200) within the second before is decoded and nothing after it.
    uint32_t lastSync = 0;
    // Decoding the whole file finds the last key frame at or before frame 200.
    for (const auto& f : mediaprobe::decodeVideo(movie_))
        if (f.key && f.timeCode && *f.timeCode <= 200) lastSync = *f.timeCode;
    // Sync samples at least every second put it between frame 184 and frame 199.
    ASSERT_GE(lastSync, 184u);
    ASSERT_LT(lastSync, 200u);
    generator_->requestedTimeToleranceBefore = av::Time{1, 1};
    av::Time actual;
    auto picture = generator_->copyImageAtTime(av::Time{25, 2}, &actual);  // 12.5 s
    ASSERT_TRUE(picture);
    EXPECT_EQ(frameNumber(*picture), lastSync);
    // Exact equality holds because every frame number divided by 16 is exact in binary.
    EXPECT_EQ(actual.seconds(), lastSync / double(kFps));
    // Half a frame before is not a whole frame: only the exact one will do.
    generator_->requestedTimeToleranceBefore = av::Time{1, 32};
    picture = generator_->copyImageAtTime(av::Time{25, 2}, &actual);
    ASSERT_TRUE(picture);
    EXPECT_EQ(frameNumber(*picture), 200u);
}

TEST_F(ImageGeneratorTest, TheTrackRotationTurnsThePictureAndTheMaximumSizeFitsTheTurnedOne) {
    std::string turned = dir_.file("portrait.mp4");
    writeScene(turned, 2 * kFps, M_PI / 2);
    auto generator = av::AssetImageGenerator::assetImageGeneratorWithAsset(av::Asset::open(turned));
    ASSERT_TRUE(generator);
    auto stored = generator->copyImageAtTime(av::Time{1, 1});
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->width(), 64);
    // Without the transform the picture is the stored 64-wide one, and at 1 s it shows frame 16.
    EXPECT_EQ(frameNumber(*stored), 16u);

    generator->appliesPreferredTrackTransform = true;
    auto upright = generator->copyImageAtTime(av::Time{1, 1});
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->width(), 96);
    EXPECT_EQ(upright->height(), 64);
    // Read without turning back, the turned picture yields no code.
    EXPECT_FALSE(frameNumber(*upright).has_value());
    EXPECT_EQ(frameNumber(*upright, 1), 16u);  // turned clockwise: the code's top row is now on the right

    struct Case {
        bool turn;
        av::PictureSize max;
        int width, height;
    };
    for (const auto& c : std::vector<Case>{
             {true, {32, 32}, 32, 21}, {false, {32, 32}, 21, 32}, {true, {0, 16}, 24, 16}, {false, {640, 0}, 64, 96}}) {
        generator->appliesPreferredTrackTransform = c.turn;
        generator->maximumSize = c.max;
        auto picture = generator->copyImageAtTime(av::Time{1, 1});
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width(), c.width) << c.max.width << "x" << c.max.height;
        EXPECT_EQ(picture->height(), c.height) << c.max.width << "x" << c.max.height;
    }
}

TEST_F(ImageGeneratorTest, SeveralTimesInOneCallReportEachPictureOnTheBackgroundQueue) {
    struct Report {
        double requested;
        std::optional<uint32_t> frame;
        av::AssetImageGenerator::Result result;
        bool onCaller;
    };
    std::vector<Report> reports;
    std::promise<void> done;
    const auto caller = std::this_thread::get_id();
    std::vector<av::Time> times = {av::Time{0, 1}, av::Time{5, 1}, av::Time{25, 2}, av::Time{-1, 1}};
    generator_->generateImagesAsynchronouslyForTimes(
        times, [&](av::Time requested, std::shared_ptr<av::PixelBuffer> image, av::Time, auto result, auto) {
            reports.push_back({requested.seconds(), image ? frameNumber(*image) : std::nullopt, result,
                               std::this_thread::get_id() == caller});
            if (reports.size() == 4) done.set_value();
        });
    // The 30-second bound makes a hang fail the test instead of blocking it.
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    using R = av::AssetImageGenerator::Result;
    ASSERT_EQ(reports.size(), 4u);
    // The reports are expected in the order the times were given.
    EXPECT_EQ(reports[0].frame, 0u);
    EXPECT_EQ(reports[1].frame, 80u);
    EXPECT_EQ(reports[2].frame, 200u);
    EXPECT_EQ(reports[3].result, R::Failed);  // a time before the start
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reports[i].result, R::Succeeded);
    for (const auto& r : reports) EXPECT_FALSE(r.onCaller);
}

TEST_F(ImageGeneratorTest, CancellingReportsWhatHasNotStartedAsCancelled) {
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<void> blocking;
    // This callback holds the generator's queue until it is released, so requests made after it
    // cannot start.
    generator_->generateImagesAsynchronouslyForTimes({av::Time{1, 1}}, [&](auto, auto, auto, auto, auto) {
        blocking.set_value();
        released.wait();
    });
    // Waiting here makes sure the blocking callback is already running before the next batch is
    // queued.
    blocking.get_future().wait();
    std::vector<av::AssetImageGenerator::Result> results;
    std::promise<void> done;
    generator_->generateImagesAsynchronouslyForTimes({av::Time{2, 1}, av::Time{3, 1}},
                                                     [&](auto, auto image, auto, auto result, auto) {
                                                         EXPECT_FALSE(image);
                                                         results.push_back(result);
                                                         if (results.size() == 2) done.set_value();
                                                     });
    // Cancelling before the release means neither queued time has started, so both report
    // Cancelled and carry no image.
    generator_->cancelAllImageGeneration();
    release.set_value();
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(results, (std::vector<av::AssetImageGenerator::Result>(2, av::AssetImageGenerator::Result::Cancelled)));
}

TEST(ImageGenerator, AMovieWithoutPicturesFailsWithAnError) {
    testsupport::TempDir dir;
    std::string sound = dir.file("tone.caf");
    ASSERT_TRUE(mediaprobe::writeToneFile(sound, 1.0));
    // A file with only sound still gives a generator; only asking it for a picture fails.
    auto generator = av::AssetImageGenerator::assetImageGeneratorWithAsset(av::Asset::open(sound));
    ASSERT_TRUE(generator);
    av::Error error;
    EXPECT_FALSE(generator->copyImageAtTime(av::Time{0, 1}, nullptr, &error));
    EXPECT_FALSE(error.message.empty());
    // A missing file gives no generator at all.
    EXPECT_FALSE(av::AssetImageGenerator::assetImageGeneratorWithAsset(av::Asset::open(dir.file("none.mov"))));
}

}  // namespace
