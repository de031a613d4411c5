/*
 * Opens media files with FFmpeg to report stream facts, decode video frames and audio samples and
 * judge what they show, and reads MP4 box headers straight from the file's bytes. The decoding
 * functions all go through decodeStream, which picks the best stream of one type, feeds each of
 * its packets to a decoder and passes every decoded frame to a callback before unreferencing it,
 * so callbacks copy out what they need. Input and Decoder free their FFmpeg contexts on
 * destruction and leave them null when opening fails, which callers test. The writers make test
 * inputs: a tone file and a scene movie.
 */
#include "MediaProbe.h"

#include "av/AssetWriter.h"
#include "av/AudioRecorder.h"
#include "av/CafAudioFile.h"
#include "av/SceneFrameSource.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace mediaprobe {

namespace {

struct Input {
    AVFormatContext* ctx = nullptr;
    explicit Input(const std::string& path) {
        if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) ctx = nullptr;
        // Without stream info, codec parameters and durations may be unset, so a file that fails
        // this step is treated as unopened.
        if (ctx && avformat_find_stream_info(ctx, nullptr) < 0) avformat_close_input(&ctx);
    }
    ~Input() { avformat_close_input(&ctx); }
};

struct Decoder {
    AVCodecContext* ctx = nullptr;
    Decoder(AVStream* st) {
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, st->codecpar);
        // The decoder needs the stream's time base to fill best_effort_timestamp in those units,
        // which the callbacks convert to seconds.
        ctx->pkt_timebase = st->time_base;
        // A missing decoder or one that will not open leaves ctx null, which decodeStream takes as
        // nothing to decode.
        if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
    }
    ~Decoder() { avcodec_free_context(&ctx); }
};

template <typename OnFrame>
void decodeStream(const std::string& path, AVMediaType type, OnFrame onFrame) {
    Input in(path);
    if (!in.ctx) return;
    int index = av_find_best_stream(in.ctx, type, -1, -1, nullptr, 0);
    if (index < 0) return;
    AVStream* st = in.ctx->streams[index];
    Decoder dec(st);
    if (!dec.ctx) return;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(dec.ctx, frame) >= 0) {
            onFrame(st, frame);
            av_frame_unref(frame);
        }
    };
    // Each packet of the chosen stream is sent and the decoder drained at once; packets of other
    // streams are only released.
    while (av_read_frame(in.ctx, pkt) >= 0) {
        if (pkt->stream_index == index) {
            avcodec_send_packet(dec.ctx, pkt);
            drain();
        }
        av_packet_unref(pkt);
    }
    // A null packet puts the decoder into flush mode, so the final drain returns frames it still
    // held back, such as reordered ones.
    avcodec_send_packet(dec.ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
}

uint32_t be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

const Stream* File::video() const {
    for (const auto& s : streams)
        if (s.isVideo) return &s;
    return nullptr;
}

const Stream* File::audio() const {
    for (const auto& s : streams)
        if (!s.isVideo) return &s;
    return nullptr;
}

File probe(const std::string& path) {
    File f;
    Input in(path);
    if (!in.ctx) return f;
    f.opened = true;
    f.formatName = in.ctx->iformat->name;
    // The container duration counts AV_TIME_BASE units (microseconds); an unknown or zero duration
    // stays 0 seconds.
    f.duration = in.ctx->duration > 0 ? double(in.ctx->duration) / AV_TIME_BASE : 0;
    for (unsigned i = 0; i < in.ctx->nb_streams; ++i) {
        AVStream* st = in.ctx->streams[i];
        AVCodecParameters* par = st->codecpar;
        // Streams other than video and audio are left out, which is why audio() can take the first
        // non-video entry.
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        Stream s;
        s.isVideo = par->codec_type == AVMEDIA_TYPE_VIDEO;
        s.codec = avcodec_get_name(par->codec_id);
        s.profile = par->profile;
        s.level = par->level;
        s.width = par->width;
        s.height = par->height;
        s.sampleRate = par->sample_rate;
        s.channels = par->ch_layout.nb_channels;
        s.timeBaseNum = st->time_base.num;
        s.timeBaseDen = st->time_base.den;
        s.frameRate = st->r_frame_rate.den ? av_q2d(st->r_frame_rate) : 0;
        s.duration = st->duration != AV_NOPTS_VALUE ? double(st->duration) * av_q2d(st->time_base) : 0;
        size_t size = 0;
        // A display matrix is nine 32-bit integers, 36 bytes; without one rotation stays empty.
        if (auto* m = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size); m && size >= 36)
            s.rotation = av_display_rotation_get(reinterpret_cast<const int32_t*>(m));
        f.streams.push_back(s);
    }
    return f;
}

std::vector<Frame> decodeVideo(const std::string& path) {
    std::vector<Frame> frames;
    decodeStream(path, AVMEDIA_TYPE_VIDEO, [&](AVStream* st, AVFrame* frame) {
        Frame f;
        int64_t ts = frame->best_effort_timestamp;
        f.pts = ts == AV_NOPTS_VALUE ? 0 : double(ts) * av_q2d(st->time_base);
        f.key = frame->key_frame;
        f.timeCode =
            av::SceneFrameSource::readTimeCode(frame->data[0], frame->linesize[0], frame->width, frame->height);
        frames.push_back(f);
    });
    return frames;
}

std::vector<FrameLook> lookAtVideo(const std::string& path) {
    constexpr int kGrid = 16;
    std::vector<FrameLook> looks;
    decodeStream(path, AVMEDIA_TYPE_VIDEO, [&](AVStream* st, AVFrame* frame) {
        FrameLook look;
        const int64_t ts = frame->best_effort_timestamp;
        look.pts = ts == AV_NOPTS_VALUE ? 0 : double(ts) * av_q2d(st->time_base);
        // The app's movies are 4:2:0: one chroma pair for every 2 × 2 lumas.
        if (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P) {
            // Rounding up covers the last chroma column and row of odd sizes: a 641-wide frame has
            // 321 chroma columns.
            const int cw = (frame->width + 1) / 2, ch = (frame->height + 1) / 2;
            long saturated = 0;
            for (int y = 0; y < ch; ++y) {
                const uint8_t* u = frame->data[1] + y * frame->linesize[1];
                const uint8_t* v = frame->data[2] + y * frame->linesize[2];
                // A chroma sample counts as saturated when its U and V together lie more than 48
                // from the neutral 128.
                for (int x = 0; x < cw; ++x) saturated += std::abs(u[x] - 128) + std::abs(v[x] - 128) > 48;
            }
            look.colourful = cw * ch > 0 ? double(saturated) / double(cw * ch) : 0;
        }
        std::vector<uint64_t> sums(kGrid * kGrid, 0), counts(kGrid * kGrid, 0);
        for (int y = 0; y < frame->height; ++y) {
            const uint8_t* row = frame->data[0] + y * frame->linesize[0];
            for (int x = 0; x < frame->width; ++x) {
                // Each luma goes to the cell of its proportional position: in a 640 × 1136 frame,
                // row 1135 gives 1135*16/1136 = 15, the last grid row, and column 40 gives 1.
                const size_t cell = size_t(y * kGrid / frame->height) * kGrid + size_t(x * kGrid / frame->width);
                sums[cell] += row[x];
                ++counts[cell];
            }
        }
        for (size_t i = 0; i < sums.size(); ++i) look.thumbnail.push_back(uint8_t(counts[i] ? sums[i] / counts[i] : 0));
        looks.push_back(std::move(look));
    });
    return looks;
}

double difference(const FrameLook& a, const FrameLook& b) {
    // Thumbnails that cannot be compared score 255, the largest possible mean difference.
    if (a.thumbnail.size() != b.thumbnail.size() || a.thumbnail.empty()) return 255;
    double sum = 0;
    for (size_t i = 0; i < a.thumbnail.size(); ++i) sum += std::abs(int(a.thumbnail[i]) - int(b.thumbnail[i]));
    return sum / double(a.thumbnail.size());
}

std::vector<float> decodeAudio(const std::string& path, double from, double length, int* sampleRate) {
    // Samples stand where their time stamps put them, so silence that the movie's timeline
    // holds in front of the sound shows as zeros rather than as sound moved earlier. The window
    // ends with the last decoded sample.
    std::vector<float> out;
    int rate = 0;
    decodeStream(path, AVMEDIA_TYPE_AUDIO, [&](AVStream* st, AVFrame* frame) {
        rate = frame->sample_rate;
        int64_t ts = frame->best_effort_timestamp;
        double at = ts == AV_NOPTS_VALUE ? 0 : double(ts) * av_q2d(st->time_base);
        // first is the output index of the frame's first sample: a frame stamped 2.5 s with from =
        // 2.0 at 48 kHz starts at 24000; samples before the window (negative k) or past length are
        // dropped.
        auto first = int64_t(std::llround((at - from) * rate));
        auto limit = int64_t(std::llround(length * rate));
        bool isFloat = frame->format == AV_SAMPLE_FMT_FLTP || frame->format == AV_SAMPLE_FMT_FLT;
        for (int i = 0; i < frame->nb_samples; ++i) {
            int64_t k = first + i;
            if (k < 0 || k >= limit) continue;
            // Growing on demand pads with zeros, so gaps between frames and lead-in before the
            // first frame stay silent.
            if (size_t(k) >= out.size()) out.resize(size_t(k) + 1, 0.0f);
            out[size_t(k)] = isFloat ? reinterpret_cast<const float*>(frame->data[0])[i] : 0.0f;
        }
    });
    if (sampleRate) *sampleRate = rate;
    return out;
}

double pitch(const std::vector<float>& samples, int sampleRate) {
    if (samples.size() < 2 || sampleRate <= 0) return 0;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
    // Each period of a tone holds one upward crossing, so 441 crossings in 44100 samples at 44100
    // Hz give 441 Hz.
    return crossings * double(sampleRate) / double(samples.size());
}

double toneLag(const std::vector<float>& samples, int sampleRate, double toneSeconds, double maxLagSeconds) {
    if (samples.empty() || sampleRate <= 0) return 0;
    // The reference tone is generated from reach samples before toneSeconds and runs reach samples
    // past both ends of `samples`, so every lag searched reads inside it; the default 0.05 s at
    // 44100 Hz gives reach 2205.
    const auto reach = int64_t(maxLagSeconds * sampleRate);
    const auto first = int64_t(std::llround(toneSeconds * sampleRate)) - reach;
    // A reference that would start before the stream's start cannot be generated, and 0 is
    // answered.
    if (first < 0) return 0;
    std::vector<float> tone(samples.size() + size_t(2 * reach));
    av::ToneGenerator::fill(tone.data(), uint64_t(first), tone.size(), sampleRate);
    // Sample i of a sound that is `lag` samples late shows the tone at i - lag.
    int64_t best = 0;
    double bestError = -1;
    for (int64_t lag = -reach; lag <= reach; ++lag) {
        double error = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            double d = samples[i] - tone[size_t(int64_t(i) - lag + reach)];
            error += d * d;
        }
        // Squared error decides; on equal errors the earlier, more negative lag is kept.
        if (bestError < 0 || error < bestError) bestError = error, best = lag;
    }
    return double(best) / sampleRate;
}

std::vector<std::string> topLevelBoxes(const std::string& path) {
    std::vector<std::string> boxes;
    std::string data = readAll(path);
    size_t at = 0;
    while (at + 8 <= data.size()) {
        auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
        uint64_t size = be32(p);
        // Size 1 means a 64-bit size follows the type; size 0 means the box runs to the end of the
        // file.
        if (size == 1 && at + 16 <= data.size()) size = uint64_t(be32(p + 8)) << 32 | be32(p + 12);
        if (size == 0) size = data.size() - at;
        boxes.emplace_back(data.data() + at + 4, 4);
        // A size under the 8-byte header cannot advance the walk, so the box is listed and the
        // walk stops there.
        if (size < 8) break;
        at += size;
    }
    return boxes;
}

std::optional<uint32_t> movieTimeScale(const std::string& path) {
    std::string data = readAll(path);
    // The first bytes spelling mvhd anywhere in the file are taken as the movie header; p then
    // points at the version byte after the type.
    size_t at = data.find("mvhd");
    if (at == std::string::npos || at + 24 > data.size()) return std::nullopt;
    auto* p = reinterpret_cast<const unsigned char*>(data.data() + at + 4);
    // version 0: flags(3) created(4) modified(4) timescale; version 1: 8-byte times
    return p[0] == 1 ? be32(p + 20) : be32(p + 12);
}

std::string majorBrand(const std::string& path) {
    std::string data = readAll(path);
    if (data.size() < 12 || data.compare(4, 4, "ftyp") != 0) return {};
    return data.substr(8, 4);
}

bool writeToneFile(const std::string& path, double seconds) {
    av::Error error;
    auto file = av::CafAudioFileWriter::create(path, 44100, 1, 64000, &error);
    if (!file) return false;
    auto total = uint64_t(seconds * 44100);
    std::vector<float> block;
    for (uint64_t at = 0; at < total;) {
        // Piece sizes vary with the position: 700, then 1400 at sample 700, then 1000 at sample
        // 2100.
        size_t n = std::min<uint64_t>(total - at, 700 + at % 900);
        block.resize(n);
        av::ToneGenerator::fill(block.data(), at, n, 44100);
        if (!file->write(block.data(), n)) return false;
        at += n;
    }
    return file->finish();
}

bool writeSceneMovie(const std::string& path, const SceneMovie& m) {
    av::Error error;
    auto writer = av::AssetWriter::create(path, "mp4", &error);
    if (!writer) return false;
    auto input =
        av::AssetWriterInput::create(av::MediaType::Video, {m.width, m.height, 300000, m.fps, "H264_Main_4_1"});
    // A media time scale of fps makes frame n's time {n, fps} exactly n / fps seconds.
    input->setMediaTimeScale(m.fps);
    if (m.rotation != 0) input->setTransform(av::AffineTransform::rotation(m.rotation));
    writer->addInput(input);
    auto adaptor = av::AssetWriterInputPixelBufferAdaptor::create(input, m.width, m.height);
    if (!writer->startWriting()) return false;
    // The session starts at time 0 even when firstFrame is later, so the first frame follows a
    // gap.
    writer->startSessionAtSourceTime(av::Time{0, m.fps});
    auto buffer = std::make_shared<av::PixelBuffer>(m.width, m.height);
    for (int n = m.firstFrame; n < m.frames; ++n) {
        av::SceneFrameSource::draw(buffer->baseAddress(), buffer->bytesPerRow(), m.width, m.height, uint32_t(n));
        if (!adaptor->appendPixelBuffer(buffer, av::Time{n, m.fps})) return false;
    }
    writer->finishWriting(nullptr);
    // Success needs the writer to end in the Completed state, not only every append to succeed.
    return writer->status() == av::AssetWriter::Status::Completed;
}

}  // namespace mediaprobe
