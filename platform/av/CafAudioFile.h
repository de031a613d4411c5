#pragma once
// AAC in a Core Audio Format file. FFmpeg can read such files but has no muxer for AAC in CAF,
// so the file is laid out here: header, 'desc', 'kuki' (the AAC magic cookie as an elementary
// stream descriptor), 'data' written as packets arrive, and 'pakt' (packet sizes, priming and
// remainder frames) appended at the end, after which the data size is patched in. Memory stays
// flat: only the packet-size table grows, a byte or two per 23 ms of sound.

#include "av/MediaTypes.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace av {

class CafAudioFileWriter {
public:
    // Opens the encoder (AAC LC) and creates (or replaces) the file.
    static std::unique_ptr<CafAudioFileWriter> create(const std::string& path, int sampleRate, int channels,
                                                      int bitRate, Error* error);
    ~CafAudioFileWriter();

    // Interleaved float samples in [-1, 1]; `frames` per channel.
    bool write(const float* samples, size_t frames);
    // Flushes the encoder and completes the file. True when the file is whole.
    bool finish();

    uint64_t framesWritten() const { return validFrames_; }

private:
    CafAudioFileWriter() = default;
    // Encodes `count` frames of interleaved samples (at most one encoder frame), then, with
    // `flush`, drains the encoder.
    bool encodeFrame(const float* samples, size_t count, bool flush);
    bool writePacket(const uint8_t* data, size_t size);

    std::FILE* file_ = nullptr;
    std::string path_;
    struct Codec;
    std::unique_ptr<Codec> codec_;
    int channels_ = 1;
    std::vector<float> pending_;  // interleaved samples not yet a whole encoder frame
    uint64_t validFrames_ = 0;
    int64_t nextPts_ = 0;
    uint64_t packets_ = 0;
    uint64_t dataBytes_ = 0;
    long dataSizeOffset_ = 0;
    std::vector<uint8_t> packetTable_;  // variable-length packet sizes
    bool failed_ = false;
    bool finished_ = false;
};

// What a CAF file's packet table says: the sound frames it holds (leaving out the encoder's
// priming and padding) and the priming frames in front of them.
struct CafPacketTable {
    uint64_t packets = 0;
    uint64_t validFrames = 0;
    uint32_t primingFrames = 0;
    uint32_t remainderFrames = 0;
};
// nullopt when the file is no CAF or has no packet table.
std::optional<CafPacketTable> cafPacketTable(const std::string& path);

}  // namespace av
