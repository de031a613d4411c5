#include "MediaProbe.h"
#include "TestSupport.h"
#include "av/Asset.h"
#include "av/AssetWriter.h"
#include "av/MovieFragments.h"
#include "av/SceneFrameSource.h"
#include "base/FileManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <thread>
#include <tuple>
#include <vector>

namespace {

struct MovieSpec {
    int captureWidth = 96, captureHeight = 160;
    int outputWidth = 96, outputHeight = 160;
    int fps = 16;
    int frames = 40;          // frame numbers 0 .. frames-1, one per tick of the time scale
    int sessionStartFrame = 0;
    av::AffineTransform transform;
    double fragmentSeconds = 0;
};

// Writes scene frames whose time code is their frame number, not in real time (nothing dropped).
std::shared_ptr<av::AssetWriter> writeMovie(const std::string& path, const MovieSpec& spec) {
    av::Error error;
    auto writer = av::AssetWriter::create(path, "mp4", &error);
    if (!writer) return nullptr;
    av::VideoSettings settings;
    settings.width = spec.outputWidth;
    settings.height = spec.outputHeight;
    settings.averageBitRate = 800000;
    settings.maxKeyFrameInterval = spec.fps;
    auto input = av::AssetWriterInput::create(av::MediaType::Video, settings);
    input->setTransform(spec.transform);
    input->setMediaTimeScale(spec.fps);
    writer->addInput(input);
    writer->setMovieTimeScale(spec.fps);
    writer->setMovieFragmentInterval(spec.fragmentSeconds);
    auto adaptor = av::AssetWriterInputPixelBufferAdaptor::create(input, spec.captureWidth, spec.captureHeight);
    if (!writer->startWriting()) return writer;
    writer->startSessionAtSourceTime(av::Time{spec.sessionStartFrame, spec.fps});
    // A capture-size BGRA buffer, scaled and converted as it is appended, then drawn again.
    auto buffer = std::make_shared<av::PixelBuffer>(spec.captureWidth, spec.captureHeight);
    for (int n = 0; n < spec.frames; ++n) {
        av::SceneFrameSource::draw(buffer->baseAddress(), buffer->bytesPerRow(), buffer->width(), buffer->height(),
                                   uint32_t(n));
        adaptor->appendPixelBuffer(buffer, av::Time{n, spec.fps});
    }
    input->markAsFinished();
    bool completed = false;
    writer->finishWriting([&] { completed = true; });
    EXPECT_TRUE(completed);
    return writer;
}

class MovieWriterTest : public ::testing::Test {
protected:
    struct Writing {
        std::shared_ptr<av::AssetWriter> writer;
        std::shared_ptr<av::AssetWriterInput> input;
        std::shared_ptr<av::AssetWriterInputPixelBufferAdaptor> adaptor;
    };
    // A writer of `name` with one `width` × `height` input fed buffers of the capture size
    // (the same unless given), not yet started.
    Writing prepare(const std::string& name, int width, int height, int fps, int captureWidth = 0,
                    int captureHeight = 0) {
        Writing w;
        av::Error error;
        w.writer = av::AssetWriter::create(dir_.file(name), "mp4", &error);
        if (!w.writer) return w;
        w.input = av::AssetWriterInput::create(av::MediaType::Video, {width, height, 300000, fps, "H264_Main_4_1"});
        w.input->setMediaTimeScale(fps);
        w.writer->addInput(w.input);
        w.adaptor = av::AssetWriterInputPixelBufferAdaptor::create(w.input, captureWidth ? captureWidth : width,
                                                                   captureHeight ? captureHeight : height);
        return w;
    }
    testsupport::TempDir dir_;
};

struct SizeCase {
    int captureW, captureH, outW, outH, fps, expectW, expectH;
};

TEST_F(MovieWriterTest, WritesMainProfileH264AtTheOutputSizeAndFrameRate) {
    const SizeCase cases[] = {
        {96, 160, 96, 160, 16, 96, 160},
        {96, 160, 81, 135, 12, 80, 134},  // odd sizes made even
        {640, 1136, 540, 958, 12, 540, 958},
        {640, 1136, 400, 710, 10, 400, 710},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.captureW << "x" << c.captureH << " -> " << c.outW << "x" << c.outH);
        std::string path = dir_.file("size-" + std::to_string(c.outW) + ".mp4");
        MovieSpec spec;
        spec.captureWidth = c.captureW, spec.captureHeight = c.captureH;
        spec.outputWidth = c.outW, spec.outputHeight = c.outH;
        spec.fps = c.fps;
        spec.frames = 2 * c.fps + 3;
        auto writer = writeMovie(path, spec);
        ASSERT_TRUE(writer);
        EXPECT_EQ(writer->status(), av::AssetWriter::Status::Completed);

        auto file = mediaprobe::probe(path);
        ASSERT_TRUE(file.video());
        const auto& v = *file.video();
        EXPECT_EQ(v.codec, "h264");
        EXPECT_EQ(v.profile, 77);  // Main
        EXPECT_EQ(v.level, 41);
        EXPECT_EQ(v.width, c.expectW);
        EXPECT_EQ(v.height, c.expectH);
        EXPECT_EQ(v.timeBaseNum, 1);
        EXPECT_EQ(v.timeBaseDen, c.fps);
        EXPECT_DOUBLE_EQ(v.frameRate, c.fps);
        EXPECT_EQ(mediaprobe::movieTimeScale(path), uint32_t(c.fps));
        EXPECT_FALSE(v.rotation.has_value());

        auto frames = mediaprobe::decodeVideo(path);
        ASSERT_EQ(frames.size(), size_t(spec.frames));
        int sinceKey = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            sinceKey = frames[i].key ? 0 : sinceKey + 1;
            EXPECT_LT(sinceKey, c.fps) << "frame " << i;
            ASSERT_TRUE(frames[i].timeCode) << "frame " << i;
            EXPECT_EQ(*frames[i].timeCode, i);
            EXPECT_NEAR(frames[i].pts, double(i) / c.fps, 1e-9);
        }
    }
}

TEST_F(MovieWriterTest, FramesBeforeTheSessionStartStayOutOfTheMovie) {
    MovieSpec spec;
    spec.fps = 10;
    spec.frames = 35;
    spec.sessionStartFrame = 20;
    std::string path = dir_.file("session.mp4");
    ASSERT_TRUE(writeMovie(path, spec));
    auto frames = mediaprobe::decodeVideo(path);
    ASSERT_EQ(frames.size(), 15u);
    EXPECT_TRUE(frames.front().key);
    EXPECT_EQ(frames.front().timeCode, 20u);
    EXPECT_DOUBLE_EQ(frames.front().pts, 0.0);
    EXPECT_NEAR(mediaprobe::probe(path).duration, 1.5, 0.01);
}

TEST_F(MovieWriterTest, NeverWritesOverAnExistingFile) {
    std::string path = dir_.file("taken.mp4");
    std::ofstream(path) << "keep me";
    av::Error error;
    EXPECT_EQ(av::AssetWriter::create(path, "mp4", &error), nullptr);
    EXPECT_FALSE(error.message.empty());
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "keep me");
}

TEST_F(MovieWriterTest, AppendsOutOfOrderOrAfterFinishAreRefused) {
    auto [writer, input, adaptor] = prepare("order.mp4", 64, 64, 10);
    ASSERT_TRUE(writer);
    EXPECT_EQ(adaptor->pixelBufferPool(), nullptr);  // not before writing started
    EXPECT_FALSE(input->isReadyForMoreMediaData());
    ASSERT_TRUE(writer->startWriting());
    auto buffer = adaptor->pixelBufferPool()->createPixelBuffer();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->pixelFormat(), av::PixelFormat::I420);  // the writer's own frame
    EXPECT_TRUE(adaptor->appendPixelBuffer(buffer, av::Time{3, 10}));
    EXPECT_FALSE(adaptor->appendPixelBuffer(buffer, av::Time{3, 10}));
    EXPECT_FALSE(adaptor->appendPixelBuffer(buffer, av::Time{2, 10}));
    EXPECT_FALSE(adaptor->appendPixelBuffer(std::make_shared<av::PixelBuffer>(32, 32), av::Time{4, 10}));
    EXPECT_FALSE(adaptor->appendPixelBuffer(std::make_shared<av::PixelBuffer>(32, 32, av::PixelFormat::I420),
                                            av::Time{4, 10}));
    input->markAsFinished();
    EXPECT_FALSE(input->isReadyForMoreMediaData());
    EXPECT_FALSE(adaptor->appendPixelBuffer(buffer, av::Time{5, 10}));
    writer->finishWriting(nullptr);
    EXPECT_EQ(mediaprobe::decodeVideo(writer->path()).size(), 1u);
}

// The pool lends a few frames at a time; a frame comes back once the encoder is done with it,
// so a recording holds a fixed handful of frames however long it runs.
TEST_F(MovieWriterTest, ThePoolLendsAFewFramesAndGetsThemBack) {
    auto [writer, input, adaptor] = prepare("pool.mp4", 64, 64, 10);
    ASSERT_TRUE(writer && writer->startWriting());
    auto* pool = adaptor->pixelBufferPool();
    std::vector<std::shared_ptr<av::PixelBuffer>> held;
    while (auto frame = pool->createPixelBuffer()) held.push_back(frame);
    EXPECT_EQ(held.size(), av::AssetWriterInput::kQueueCapacity + 2);
    for (int n = 0; n < 3; ++n) ASSERT_TRUE(adaptor->appendPixelBuffer(held[size_t(n)], av::Time{n, 10}));
    held.clear();
    // Every frame comes back once the encoder has let go of it.
    for (int n = 3; n < 40; ++n) {
        auto frame = pool->createPixelBuffer();
        ASSERT_TRUE(frame) << n;
        ASSERT_TRUE(adaptor->appendPixelBuffer(frame, av::Time{n, 10}));
    }
    input->markAsFinished();
    writer->finishWriting(nullptr);
    EXPECT_EQ(mediaprobe::decodeVideo(writer->path()).size(), 40u);
}

TEST_F(MovieWriterTest, RealTimeInputDropsWhatTheEncoderCannotTakeAndKeepsTheRest) {
    // Frames offered back to back, much faster than they can be encoded: every frame is either
    // in the movie or refused, and the backlog never exceeds the input's small queue.
    auto [writer, input, adaptor] = prepare("realtime.mp4", 1280, 720, 16);
    ASSERT_TRUE(writer);
    input->setExpectsMediaDataInRealTime(true);
    ASSERT_TRUE(writer->startWriting());
    auto buffer = std::make_shared<av::PixelBuffer>(1280, 720);
    int offered = 40, taken = 0;
    for (int n = 0; n < offered; ++n) {
        av::SceneFrameSource::draw(buffer->baseAddress(), buffer->bytesPerRow(), 1280, 720, uint32_t(n));
        if (input->isReadyForMoreMediaData() && adaptor->appendPixelBuffer(buffer, av::Time{n, 16})) ++taken;
    }
    input->markAsFinished();
    writer->finishWriting(nullptr);
    auto frames = mediaprobe::decodeVideo(writer->path());
    EXPECT_EQ(frames.size(), size_t(taken));
    EXPECT_EQ(input->appendedFrameCount(), uint64_t(taken));
    std::optional<uint32_t> previous;
    for (const auto& f : frames) {
        ASSERT_TRUE(f.timeCode);
        EXPECT_NEAR(f.pts * 16, *f.timeCode, 1e-6);
        if (previous) {
            EXPECT_GT(*f.timeCode, *previous);
        }
        previous = f.timeCode;
    }
}

TEST_F(MovieWriterTest, AFrameTakenWhileTheWriterFinishesIsInTheMovie) {
    // One thread appends while another finishes the writer: whatever the interleaving, every
    // append that reported success is a frame of the movie. A large capture scaled to a small
    // output keeps the appender busy converting while the encoder idles, the likeliest moment
    // for the finish to come.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        auto [writer, input, adaptor] = prepare("race-" + std::to_string(round) + ".mp4", 96, 128, 16, 1536, 2048);
        ASSERT_TRUE(writer && writer->startWriting());
        auto buffer = std::make_shared<av::PixelBuffer>(1536, 2048);
        av::SceneFrameSource::draw(buffer->baseAddress(), buffer->bytesPerRow(), 1536, 2048, 1);
        std::atomic<int> taken{0};
        std::thread appender([&] {
            for (int n = 0; adaptor->appendPixelBuffer(buffer, av::Time{n, 16}); ++n) ++taken;
        });
        while (taken < 2 + round % 4) std::this_thread::yield();
        input->markAsFinished();
        writer->finishWriting(nullptr);
        appender.join();
        EXPECT_EQ(writer->status(), av::AssetWriter::Status::Completed);
        EXPECT_EQ(mediaprobe::decodeVideo(writer->path()).size(), size_t(taken.load()));
    }
}

std::string bytesOf(const std::string& path) { return base::files::readFile(path).value_or(""); }

// Top-level boxes: type, where each starts and how long it is.
std::vector<std::tuple<std::string, uint64_t, uint64_t>> boxesOf(const std::string& path) {
    std::vector<std::tuple<std::string, uint64_t, uint64_t>> boxes;
    const std::string bytes = bytesOf(path);
    uint64_t at = 0;
    while (at + 8 <= bytes.size()) {
        uint64_t size = 0;
        for (int i = 0; i < 4; ++i) size = (size << 8) | uint8_t(bytes[at + i]);
        if (size < 8) break;
        boxes.emplace_back(bytes.substr(at + 4, 4), at, size);
        at += size;
    }
    return boxes;
}

// A fragmented movie cut anywhere (the writer killed, the disk full) is cut back to its last whole
// fragment and then reads to its end; a whole one is left as it is, and so is a movie that is not
// fragmented, which cutting would only ruin.
TEST_F(MovieWriterTest, AFragmentedMovieCutShortIsTrimmedToItsLastWholeFragment) {
    MovieSpec spec;
    spec.frames = 64;
    spec.fragmentSeconds = 1;
    const std::string whole = dir_.file("fragments.mp4");
    ASSERT_TRUE(writeMovie(whole, spec));
    EXPECT_EQ(mediaprobe::decodeVideo(whole).size(), 64u);
    const std::string bytes = bytesOf(whole);
    std::vector<uint64_t> fragments;  // where each fragment's index begins
    uint64_t header = 0;
    for (const auto& [type, at, size] : boxesOf(whole)) {
        if (type == "moof") fragments.push_back(at);
        if (type == "moov") header = at + size;
    }
    ASSERT_GE(fragments.size(), 4u);
    ASSERT_EQ(fragments.front(), header);

    struct Case {
        const char* name;
        std::string cut;   // what the file holds
        uint64_t keeps;    // its bytes kept by the trim
    };
    const uint64_t third = fragments[2];
    const Case cases[] = {
        {"in a fragment's samples", bytes.substr(0, fragments[3] - 10), third},
        {"in a fragment's index", bytes.substr(0, third + 20), third},
        {"in the next box's header", bytes.substr(0, third + 3), third},
        {"in the first fragment", bytes.substr(0, header + 30), header},
        {"zeros past the end", bytes + std::string(4096, '\0'), bytes.size()},
        {"whole", bytes, bytes.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file("cut.mp4");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.cut;
        ASSERT_TRUE(av::trimToWholeFragments(path));
        EXPECT_EQ(bytesOf(path), bytes.substr(0, c.keeps));
        // Every frame of the whole fragments, in order, and the duration they make.
        const auto frames = mediaprobe::decodeVideo(path);
        for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].timeCode, std::optional<uint32_t>(i));
        if (c.keeps == header) continue;
        ASSERT_FALSE(frames.empty());
        auto asset = av::Asset::open(path);
        ASSERT_TRUE(asset);
        EXPECT_NEAR(asset->duration().seconds(), double(frames.size()) / spec.fps, 1e-6);
    }

    // A movie with its index at the end, cut short: no fragments to keep, and nothing is cut.
    MovieSpec plainSpec;
    plainSpec.frames = 32;
    const std::string plain = dir_.file("plain.mp4");
    ASSERT_TRUE(writeMovie(plain, plainSpec));
    const std::string cutShort = bytesOf(plain).substr(0, 3000);
    std::ofstream(plain, std::ios::binary | std::ios::trunc) << cutShort;
    EXPECT_FALSE(av::trimToWholeFragments(plain));
    EXPECT_EQ(bytesOf(plain), cutShort);
}

// The track rotation as written and as FFmpeg reads it. FFmpeg's angle is counter-clockwise,
// so the phone's quarter turn (which plays turned clockwise) reads as -90.
TEST_F(MovieWriterTest, TrackRotationRoundTripsThroughTheDisplayMatrix) {
    struct Case {
        double radians;
        std::optional<double> ffmpegDegrees;
        int matrixB, matrixC;  // 16.16 entries b and c of the matrix
    };
    const Case cases[] = {
        {0, std::nullopt, 0, 0},
        {M_PI / 2, -90, 0x10000, -0x10000},
        {float(1.5708), -90, 0x10000, -0x10000},
        {M_PI, 180, 0, 0},
        {3 * M_PI / 2, 90, -0x10000, 0x10000},
        {-M_PI / 2, 90, -0x10000, 0x10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radians);
        std::string path = dir_.file("rot-" + std::to_string(c.radians) + ".mp4");
        MovieSpec spec;
        spec.frames = 3;
        spec.transform = av::AffineTransform::rotation(c.radians);
        ASSERT_TRUE(writeMovie(path, spec));
        auto file = mediaprobe::probe(path);
        auto v = file.video();
        ASSERT_TRUE(v);
        if (!c.ffmpegDegrees) {
            EXPECT_FALSE(v->rotation.has_value());
        } else {
            ASSERT_TRUE(v->rotation.has_value());
            EXPECT_NEAR(std::fabs(*v->rotation) == 180 ? 180 : *v->rotation, *c.ffmpegDegrees, 1e-3);
        }
        auto asset = av::Asset::open(path);
        ASSERT_TRUE(asset);
        auto track = asset->tracksWithMediaType(av::MediaType::Video).at(0);
        EXPECT_NEAR(track.preferredTransform.b * 65536, c.matrixB, 1);
        EXPECT_NEAR(track.preferredTransform.c * 65536, c.matrixC, 1);
        EXPECT_NEAR(std::cos(track.preferredTransform.angle()), std::cos(c.radians), 1e-4);
        EXPECT_NEAR(std::sin(track.preferredTransform.angle()), std::sin(c.radians), 1e-4);
    }
}

}  // namespace
