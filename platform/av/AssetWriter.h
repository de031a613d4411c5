#pragma once
// The movie writer: one H.264 video input fed BGRA pixel buffers, written into an MPEG-4 file.
// Conversion to the output size runs when a buffer is appended (so the caller may reuse its
// buffer at once); encoding and muxing run on the input's own encoder thread behind a small
// bounded queue. In real-time mode a full queue makes the input "not ready" and the caller drops
// the frame, so a slow encoder never builds an unbounded backlog.

#include "av/MediaTypes.h"
#include "av/PixelBuffer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct AVFormatContext;
struct AVPacket;

namespace av {

class AssetWriter;

struct VideoSettings {
    int width = 0;   // output size; odd values are made even (rounded down)
    int height = 0;
    int averageBitRate = 0;        // bit/s
    int maxKeyFrameInterval = 0;   // frames; 0 leaves the encoder's default
    // Only "H264_Main_4_1" is offered: Main profile, level 4.1.
    std::string profileLevel = "H264_Main_4_1";
};

class AssetWriterInput {
public:
    static std::shared_ptr<AssetWriterInput> create(MediaType type, const VideoSettings& settings);
    ~AssetWriterInput();

    const VideoSettings& outputSettings() const { return settings_; }
    void setTransform(const AffineTransform& t) { transform_ = t; }
    const AffineTransform& transform() const { return transform_; }
    void setMediaTimeScale(int32_t scale) { timeScale_ = scale; }
    int32_t mediaTimeScale() const { return timeScale_; }
    void setExpectsMediaDataInRealTime(bool realTime) { realTime_ = realTime; }
    bool expectsMediaDataInRealTime() const { return realTime_; }

    // False before writing started, after markAsFinished, after a failure, and — in real-time
    // mode — while the encoder is still busy with earlier frames.
    bool isReadyForMoreMediaData() const;
    void markAsFinished();

    // Frames accepted for encoding and frames refused because the input was not ready.
    uint64_t appendedFrameCount() const { return appended_; }
    uint64_t refusedFrameCount() const { return refused_; }

    // Frames the encoder may hold in its queue before the input stops being ready.
    static constexpr size_t kQueueCapacity = 3;

private:
    friend class AssetWriter;
    friend class AssetWriterInputPixelBufferAdaptor;
    AssetWriterInput(MediaType type, const VideoSettings& settings);

    bool open(AssetWriter* writer, ::AVFormatContext* format, Error* error);
    bool append(const PixelBuffer& buffer, Time presentationTime);
    void encoderLoop();
    void stopEncoder();
    void fail(const Error& e);

    MediaType type_;
    VideoSettings settings_;
    AffineTransform transform_;
    int32_t timeScale_ = 600;
    bool realTime_ = false;
    std::atomic<uint64_t> appended_{0};
    std::atomic<uint64_t> refused_{0};

    struct State;
    std::unique_ptr<State> state_;
};

class AssetWriterInputPixelBufferAdaptor {
public:
    // Source buffers are BGRA of `width` × `height` (the capture size).
    static std::shared_ptr<AssetWriterInputPixelBufferAdaptor> create(std::shared_ptr<AssetWriterInput> input,
                                                                      int width, int height);
    // Available once the writer has started writing, like the platform's.
    PixelBufferPool* pixelBufferPool();
    // Converts the buffer to the output size and queues it. False when the frame was not taken
    // (not ready, not after the previous frame's time). Frames before the session start are
    // taken and left out of the movie.
    bool appendPixelBuffer(const PixelBuffer& buffer, Time presentationTime);
    const std::shared_ptr<AssetWriterInput>& assetWriterInput() const { return input_; }

private:
    AssetWriterInputPixelBufferAdaptor(std::shared_ptr<AssetWriterInput> input, int w, int h);
    std::shared_ptr<AssetWriterInput> input_;
    PixelBufferPool pool_;
};

class AssetWriter {
public:
    enum class Status { Unknown, Writing, Completed, Failed, Cancelled };

    // Creates the file at `path`; fails (nullptr and `error`) when something already exists
    // there or the file cannot be created. `fileType` is "mp4" (MPEG-4).
    static std::shared_ptr<AssetWriter> create(const std::string& path, const std::string& fileType,
                                               Error* error);
    ~AssetWriter();

    bool canAddInput(const std::shared_ptr<AssetWriterInput>& input) const;
    void addInput(std::shared_ptr<AssetWriterInput> input);
    void setMovieTimeScale(int32_t scale) { movieTimeScale_ = scale; }

    bool startWriting();
    void startSessionAtSourceTime(Time t);
    // Flushes the encoder, completes the file and then calls `completion` (on the calling
    // thread; the call returns after it).
    void finishWriting(const std::function<void()>& completion);
    // Stops and removes the file.
    void cancelWriting();

    Status status() const { return status_; }
    std::optional<Error> error() const;
    const std::string& path() const { return path_; }
    std::optional<Time> sessionStart() const;

private:
    friend class AssetWriterInput;
    explicit AssetWriter(std::string path);
    bool writePacket(::AVPacket* packet);
    void setFailed(const Error& e);
    void closeFile(bool writeTrailer);

    std::string path_;
    int32_t movieTimeScale_ = 600;
    std::atomic<Status> status_{Status::Unknown};
    mutable std::mutex mutex_;
    std::optional<Error> error_;
    std::optional<Time> sessionStart_;
    std::vector<std::shared_ptr<AssetWriterInput>> inputs_;
    ::AVFormatContext* format_ = nullptr;
};

}  // namespace av
