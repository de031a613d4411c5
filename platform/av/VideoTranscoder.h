#pragma once
// Internal to the export: re-encodes one video track for the quality presets. Packets go in as
// the passthrough path reads them (timeline times, the sync sample before the range included);
// frames before the range's start are decoded for reference only, the frame on screen at the
// start becomes the first one, and H.264 packets come out for the muxer.

#include "av/FFmpegSupport.h"
#include "av/PictureConverter.h"

#include <functional>
#include <optional>
#include <string>

namespace av::detail {

struct TranscodeSettings {
    int maxLongSide = 0;  // 0: the source's size
    int averageBitRate = 0;
};

// The settings of a quality preset, nullopt for a preset that does not re-encode.
std::optional<TranscodeSettings> transcodeSettingsForPreset(const std::string& preset);

class VideoTranscoder {
public:
    using Sink = std::function<std::optional<Error>(AVPacket* packet)>;

    ~VideoTranscoder();

    // Opens the decoder for `source` and the encoder, and describes the encoded stream on `out`
    // (before the muxer's header is written). `out`'s time base must already be set.
    std::optional<Error> open(const AVCodecParameters* source, AVStream* out, const TranscodeSettings& settings,
                              bool globalHeader);
    // One source packet, times in `out`'s time base (as the muxer settled it); encoded packets go
    // to `sink` in that time base too.
    std::optional<Error> send(const AVPacket* packet, const Sink& sink);
    // Drains the decoder and the encoder.
    std::optional<Error> finish(const Sink& sink);

private:
    std::optional<Error> receiveFrames(const Sink& sink);
    std::optional<Error> encode(AVFrame* frame, const Sink& sink);

    AVStream* out_ = nullptr;
    CodecContextPtr decoder_;
    CodecContextPtr encoder_;
    PictureConverter converter_;
    FramePtr decoded_;
    FramePtr held_;  // the last frame before the start, shown at the start when no frame falls on it
    FramePtr scaled_;
    PacketPtr packet_;
    int64_t lastPts_ = -1;
};

}  // namespace av::detail
