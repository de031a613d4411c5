#pragma once
// Decodes a movie's video frames in presentation order into 32-bit premultiplied ARGB pictures,
// turned upright by the track's rotation and bounded in size. Local files and http(s) addresses
// (see MediaInput). Not thread-safe: one reader is used by one thread at a time.

#include "av/FFmpegSupport.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SwsContext;

namespace av {

struct VideoFrame {
    double time = 0;  // seconds from the start of the movie
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // width × height, tightly packed
};

class VideoFrameReader {
public:
    // Frames larger than this on either side are scaled down, aspect kept.
    static constexpr int kMaxSide = 1280;

    // `cancelled`: see openMediaInput.
    static std::unique_ptr<VideoFrameReader> open(const std::string& pathOrAddress, Error* error = nullptr,
                                                  const std::atomic<bool>* cancelled = nullptr);
    ~VideoFrameReader();
    VideoFrameReader(const VideoFrameReader&) = delete;
    VideoFrameReader& operator=(const VideoFrameReader&) = delete;

    // The upright picture size of the frames this reader gives.
    int width() const { return outWidth_; }
    int height() const { return outHeight_; }
    double duration() const { return duration_; }

    // The next frame; nullopt at the end of the movie or on a failure (then error() is set).
    std::optional<VideoFrame> nextFrame();
    // The next frame is the first one shown at `seconds` or later.
    bool seek(double seconds);
    const std::optional<Error>& error() const { return error_; }

private:
    VideoFrameReader() = default;
    std::optional<VideoFrame> convert(const AVFrame& frame);

    detail::InputFormatPtr input_;
    detail::CodecContextPtr decoder_;
    detail::FramePtr frame_;
    detail::PacketPtr packet_;
    SwsContext* scaler_ = nullptr;
    int stream_ = -1;
    int quarterTurns_ = 0;  // clockwise, to turn the coded picture upright
    int scaledWidth_ = 0;
    int scaledHeight_ = 0;
    int outWidth_ = 0;
    int outHeight_ = 0;
    double duration_ = 0;
    double skipUntil_ = -1;
    bool draining_ = false;
    std::optional<Error> error_;
};

}  // namespace av
