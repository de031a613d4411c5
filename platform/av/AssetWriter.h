#pragma once
// The movie writer: one H.264 video input fed pixel buffers, written into an MPEG-4 file.
// Frames travel as the writer's own pooled I420 buffers of the output size: a source that fills
// one of those hands it over without a copy; a BGRA buffer is scaled and converted into one when
// appended (so its owner may reuse it at once). Encoding and muxing run on the input's own
// encoder thread behind a small bounded queue. In real-time mode a full queue makes the input
// "not ready" and the caller drops the frame, so a slow encoder never builds a backlog.

#include "av/MediaTypes.h"
#include "av/PixelBuffer.h"
#include "av/PixelTransferSession.h"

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

struct AVCodecContext;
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
    // The encoder's thread count, set explicitly: the processors this process may run on, at
    // most 4 (more slices cost compression and leave less to the game being recorded).
    static int encoderThreadCount();
    // Gives an allocated libx264 context the settings an input with `settings` and `timeScale`
    // encodes with (size, rate control, key frames, profile and level, speed, threads); the
    // benchmark's bare encoder uses it, so both sides encode alike.
    static void configureEncoder(::AVCodecContext* codec, const VideoSettings& settings, int32_t timeScale);

private:
    friend class AssetWriter;
    friend class AssetWriterInputPixelBufferAdaptor;
    AssetWriterInput(MediaType type, const VideoSettings& settings);

    bool open(AssetWriter* writer, ::AVFormatContext* format, Error* error);
    bool append(const std::shared_ptr<PixelBuffer>& buffer, Time presentationTime);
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
    // BGRA source buffers are `width` × `height` (the capture size).
    static std::shared_ptr<AssetWriterInputPixelBufferAdaptor> create(std::shared_ptr<AssetWriterInput> input,
                                                                      int width, int height);
    // Available once the writer has started writing. It lends the writer's own frames: I420 of
    // the output size, a few at a time; none while they are all queued or being encoded.
    PixelBufferPool* pixelBufferPool();
    // Queues the buffer: a frame of the pool as it is, a BGRA buffer of the source size
    // converted. False when the frame was not taken (not ready, not after the previous frame's
    // time, another size). Frames before the session start are taken and left out of the movie.
    bool appendPixelBuffer(const std::shared_ptr<PixelBuffer>& buffer, Time presentationTime);
    const std::shared_ptr<AssetWriterInput>& assetWriterInput() const { return input_; }

private:
    AssetWriterInputPixelBufferAdaptor(std::shared_ptr<AssetWriterInput> input, int w, int h);
    std::shared_ptr<AssetWriterInput> input_;
    int width_;
    int height_;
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
    // Seconds (> 0, before writing starts): the movie is written as a header followed by
    // fragments of at most this length, each begun at a key frame where one comes sooner. A
    // writer that never finishes (the process killed) or fails (the disk full) leaves a movie
    // readable up to its last whole fragment; a failed one is cut there when it is finished.
    // 0 (the default): one index, written at the end.
    void setMovieFragmentInterval(double seconds) { fragmentInterval_ = seconds; }
    double movieFragmentInterval() const { return fragmentInterval_; }

    bool startWriting();
    void startSessionAtSourceTime(Time t);
    // Flushes the encoder, completes the file and then calls `completion` (on the calling
    // thread; the call returns after it).
    void finishWriting(const std::function<void()>& completion);
    // Stops and removes the file.
    void cancelWriting();

    Status status() const { return status_; }
    // Why the writer failed. A failed write carries the system's error number (ENOSPC, EFBIG...).
    std::optional<Error> error() const;
    const std::string& path() const { return path_; }
    std::optional<Time> sessionStart() const;

private:
    friend class AssetWriterInput;
    explicit AssetWriter(std::string path);
    // 0, or the muxer's negative error code.
    int writePacket(::AVPacket* packet);
    void setFailed(const Error& e);
    void closeFile(bool writeTrailer);

    std::string path_;
    int32_t movieTimeScale_ = 600;
    double fragmentInterval_ = 0;
    std::atomic<Status> status_{Status::Unknown};
    mutable std::mutex mutex_;
    std::optional<Error> error_;
    std::optional<Time> sessionStart_;
    std::vector<std::shared_ptr<AssetWriterInput>> inputs_;
    ::AVFormatContext* format_ = nullptr;
};

}  // namespace av
