/*
 * Writes AAC-encoded sound into a CAF file and reads a CAF file's packet table back. create
 * configures the encoder, allocates one reusable frame and packet, and writes the header with the
 * 'data' chunk's size left open. write buffers interleaved samples and encodes them in whole
 * encoder frames. encodeFrame feeds the encoder and drains each ready packet through writePacket,
 * which appends it to the file and records its size. finish encodes the short remainder, drains,
 * appends 'pakt' and seeks back to patch the data size. Once failed_ is set, write returns false
 * and finish skips the remaining encoding and chunk writes but still closes the file.
 */
#include "av/CafAudioFile.h"

#include "av/FFmpegSupport.h"

#include <cerrno>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace av {

using namespace detail;

namespace {

constexpr const char* kCafDomain = "av.caf";
constexpr uint32_t kAacLcObjectType = 2;

void put32(std::vector<uint8_t>& out, uint32_t v) {
    // Most significant byte first, as CAF stores its integers: 0x12345678 becomes 12 34 56 78.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
void put64(std::vector<uint8_t>& out, uint64_t v) {
    put32(out, uint32_t(v >> 32));
    put32(out, uint32_t(v));
}
void putTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }
// A size of -1 is written as eight 0xFF bytes, which CAF reads as a data chunk running to the end
// of the file.
void putChunkHeader(std::vector<uint8_t>& out, const char* tag, int64_t size) {
    putTag(out, tag);
    put64(out, uint64_t(size));
}
// MPEG-4 descriptor: tag, 4-byte expandable length, body.
void putDescriptor(std::vector<uint8_t>& out, uint8_t tag, const std::vector<uint8_t>& body) {
    out.push_back(tag);
    uint32_t n = uint32_t(body.size());
    // The length always takes four bytes of 7 bits, the first three with the continuation bit set,
    // so it holds up to 28 bits: a 200-byte body gives 80 80 81 48.
    out.push_back(uint8_t(0x80 | ((n >> 21) & 0x7F)));
    out.push_back(uint8_t(0x80 | ((n >> 14) & 0x7F)));
    out.push_back(uint8_t(0x80 | ((n >> 7) & 0x7F)));
    out.push_back(uint8_t(n & 0x7F));
    out.insert(out.end(), body.begin(), body.end());
}
// CAF's variable-length integer: 7 bits per byte, highest group first, every byte but the last
// with the high bit set; 300 gives 82 2C, and zero gives a single 00 byte.
void putVarLength(std::vector<uint8_t>& out, uint64_t v) {
    uint8_t bytes[10];
    int n = 0;
    do {
        bytes[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n > 1) out.push_back(uint8_t(bytes[--n] | 0x80));
    out.push_back(bytes[0]);
}

// The magic cookie: version/flags followed by the elementary stream descriptor, the layout
// of an 'esds' atom's payload.
std::vector<uint8_t> magicCookie(const AVCodecContext* c) {
    // The encoder's extradata goes in unchanged as the innermost descriptor; create has checked it
    // holds at least two bytes.
    std::vector<uint8_t> asc(c->extradata, c->extradata + c->extradata_size);
    std::vector<uint8_t> decoderConfig{0x40, 0x15, 0, 0x18, 0};  // AAC, audio stream, buffer 6144
    put32(decoderConfig, uint32_t(c->bit_rate));                 // max bit rate
    put32(decoderConfig, uint32_t(c->bit_rate));                 // average bit rate
    putDescriptor(decoderConfig, 0x05, asc);
    // Descriptors nest from the inside out: the decoder config with its extradata goes into the ES
    // descriptor, which follows the four zero version/flag bytes.
    std::vector<uint8_t> es{0, 0, 0};                            // ES id, flags
    putDescriptor(es, 0x04, decoderConfig);
    putDescriptor(es, 0x06, {0x02});
    std::vector<uint8_t> cookie{0, 0, 0, 0};
    putDescriptor(cookie, 0x03, es);
    return cookie;
}

}  // namespace

// Defined here only; the header declares it, so the FFmpeg types stay out of it.
struct CafAudioFileWriter::Codec {
    CodecContextPtr context;
    FramePtr frame;
    PacketPtr packet;
};

std::unique_ptr<CafAudioFileWriter> CafAudioFileWriter::create(const std::string& path, int sampleRate,
                                                              int channels, int bitRate, Error* error) {
    // A partly built writer is destroyed on failure, which closes the file if it was already
    // opened.
    auto fail = [&](Error e) -> std::unique_ptr<CafAudioFileWriter> {
        if (error) *error = std::move(e);
        return nullptr;
    };
    if (sampleRate <= 0 || channels < 1 || channels > 2) return fail(Error{kCafDomain, EINVAL, "unsupported format"});
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) return fail(Error{kCafDomain, ENOSYS, "no AAC encoder"});
    std::unique_ptr<CafAudioFileWriter> w(new CafAudioFileWriter());
    w->path_ = path;
    w->channels_ = channels;
    w->codec_ = std::make_unique<Codec>();
    w->codec_->context.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = w->codec_->context.get();
    c->sample_rate = sampleRate;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&c->ch_layout, channels);
    c->bit_rate = bitRate;
    c->profile = FF_PROFILE_AAC_LOW;
    // Timestamps count sample frames, which is why encodeFrame advances nextPts_ by the frames it
    // sends.
    c->time_base = AVRational{1, sampleRate};
    // The encoder's configuration is then placed in extradata, which magicCookie copies.
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    detail::quietLibraryLogs();
    int rc = avcodec_open2(c, codec, nullptr);
    if (rc < 0) return fail(ffmpegError("cannot open the AAC encoder", rc));
    if (!c->extradata || c->extradata_size < 2) return fail(Error{kCafDomain, EINVAL, "no AAC configuration"});
    w->codec_->frame.reset(av_frame_alloc());
    w->codec_->packet.reset(av_packet_alloc());
    AVFrame* f = w->codec_->frame.get();
    if (!f || !w->codec_->packet) return fail(Error{kCafDomain, ENOMEM, "cannot allocate the encoder's buffers"});
    f->format = AV_SAMPLE_FMT_FLTP;
    f->sample_rate = sampleRate;
    // Set before av_frame_get_buffer so the buffer holds one full encoder frame.
    f->nb_samples = c->frame_size;
    if (av_channel_layout_copy(&f->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(f, 0) < 0)
        return fail(Error{kCafDomain, ENOMEM, "cannot allocate the encoder's buffers"});

    // The file is created only after the encoder opened, so a rejected format leaves no file
    // behind; "wb" truncates an existing one.
    w->file_ = std::fopen(path.c_str(), "wb");
    if (!w->file_) {
        int err = errno;
        return fail(Error{kCafDomain, err, "cannot create " + path + ": " + std::strerror(err)});
    }
    std::vector<uint8_t> head;
    putTag(head, "caff");
    head.insert(head.end(), {0, 1, 0, 0});  // version 1, flags 0
    // 32 bytes: the 8-byte rate, the 4-byte format tag and five 4-byte fields.
    putChunkHeader(head, "desc", 32);
    double rate = sampleRate;
    uint64_t rateBits;
    // The sample rate as the bits of an IEEE double, written big-endian.
    std::memcpy(&rateBits, &rate, 8);
    put64(head, rateBits);
    putTag(head, "aac ");
    put32(head, kAacLcObjectType);
    put32(head, 0);                                // bytes per packet: variable
    put32(head, uint32_t(c->frame_size));          // frames per packet
    put32(head, uint32_t(channels));
    put32(head, 0);                                // bits per channel: compressed
    auto cookie = magicCookie(c);
    putChunkHeader(head, "kuki", int64_t(cookie.size()));
    head.insert(head.end(), cookie.begin(), cookie.end());
    // Offset of the data chunk's size field: the header length so far plus the 4-byte tag; finish
    // seeks here to replace the -1.
    w->dataSizeOffset_ = long(head.size()) + 4;
    putChunkHeader(head, "data", -1);              // size unknown until the end
    // The edit count is the start of the data chunk's body, hence the +4 in the size finish
    // patches in.
    put32(head, 0);                                // edit count
    if (std::fwrite(head.data(), 1, head.size(), w->file_) != head.size())
        return fail(Error{kCafDomain, EIO, "cannot write " + path});
    return w;
}

CafAudioFileWriter::~CafAudioFileWriter() {
    // finish clears file_, so this closes only a writer that never finished, leaving no 'pakt' and
    // a data size of -1.
    if (file_) std::fclose(file_);
}

bool CafAudioFileWriter::write(const float* samples, size_t frames) {
    if (failed_ || finished_) return false;
    pending_.insert(pending_.end(), samples, samples + frames * size_t(channels_));
    // Whole encoder frames go straight from the buffer; the remainder moves to its front once,
    // so a long stretch of sound costs one pass rather than one shift per encoder frame.
    const size_t frameSize = size_t(codec_->context->frame_size);
    // Counted in floats: stereo with a 1024-frame encoder frame steps 2048, so 5000 pending floats
    // encode two frames and 904 stay.
    const size_t step = frameSize * size_t(channels_);
    size_t at = 0;
    while (pending_.size() - at >= step && encodeFrame(pending_.data() + at, frameSize, false)) at += step;
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(at));
    return !failed_;
}

bool CafAudioFileWriter::encodeFrame(const float* samples, size_t count, bool flush) {
    AVCodecContext* c = codec_->context.get();
    AVFrame* f = codec_->frame.get();
    int rc = 0;
    if (count > 0) {
        // The frame's buffer is made once; it is only replaced while the encoder still holds it.
        f->nb_samples = c->frame_size;
        // The copy made when the encoder still holds the buffer is sized from nb_samples, hence
        // the full size set just before; the assignment sets failed_ and returns false.
        if (av_frame_make_writable(f) < 0) return !(failed_ = true);
        // Short only for the last frame, from finish.
        f->nb_samples = int(count);
        for (int ch = 0; ch < channels_; ++ch) {
            auto* plane = reinterpret_cast<float*>(f->data[ch]);
            // Deinterleaves into planar floats: L0 R0 L1 R1 becomes L0 L1 and R0 R1.
            for (size_t i = 0; i < count; ++i) plane[i] = samples[i * size_t(channels_) + size_t(ch)];
        }
        f->pts = nextPts_;
        nextPts_ += int64_t(count);
        // Counts only input frames, never the encoder's priming or padding.
        validFrames_ += count;
        rc = avcodec_send_frame(c, f);
    }
    // A null frame starts draining; called with no samples, this only drains.
    if (rc >= 0 && flush) rc = avcodec_send_frame(c, nullptr);
    if (rc < 0) return !(failed_ = true);
    AVPacket* p = codec_->packet.get();
    while ((rc = avcodec_receive_packet(c, p)) >= 0) {
        bool ok = writePacket(p->data, size_t(p->size));
        av_packet_unref(p);
        if (!ok) return !(failed_ = true);
    }
    // EAGAIN (more input needed) and EOF (fully drained) end the loop without failing.
    if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) failed_ = true;
    return !failed_;
}

bool CafAudioFileWriter::writePacket(const uint8_t* data, size_t size) {
    if (std::fwrite(data, 1, size, file_) != size) return false;
    ++packets_;
    dataBytes_ += size;
    putVarLength(packetTable_, size);
    return true;
}

bool CafAudioFileWriter::finish() {
    // A second call returns the first result without touching the file.
    if (finished_) return !failed_;
    finished_ = true;
    if (!failed_) {
        // Less than one encoder frame is left over: the encoder takes a short last frame.
        encodeFrame(pending_.data(), pending_.size() / size_t(channels_), true);
        pending_.clear();
    }
    if (!failed_) {
        AVCodecContext* c = codec_->context.get();
        uint64_t priming = uint64_t(c->initial_padding);
        // Frames the packets decode to; the remainder is what exceeds priming plus sound, e.g. 3
        // packets × 1024 = 3072, priming 1024, valid 2000 gives 48, clamped at zero.
        uint64_t total = packets_ * uint64_t(c->frame_size);
        uint64_t used = priming + validFrames_;
        std::vector<uint8_t> pakt;
        // 24 bytes of fixed fields (two 8-byte counts, two 4-byte counts) before the
        // variable-length sizes.
        putChunkHeader(pakt, "pakt", int64_t(24 + packetTable_.size()));
        put64(pakt, packets_);
        put64(pakt, validFrames_);
        put32(pakt, uint32_t(priming));
        put32(pakt, uint32_t(total > used ? total - used : 0));
        pakt.insert(pakt.end(), packetTable_.begin(), packetTable_.end());
        std::vector<uint8_t> dataSize;
        put64(dataSize, dataBytes_ + 4);
        // 'pakt' goes at the current end, after the packets, before the seek back; the
        // short-circuit skips the seek after a failed write.
        failed_ = std::fwrite(pakt.data(), 1, pakt.size(), file_) != pakt.size() ||
                  std::fseek(file_, dataSizeOffset_, SEEK_SET) != 0 ||
                  std::fwrite(dataSize.data(), 1, 8, file_) != 8;
    }
    // Closed even after a failure; a close error counts too, as buffered bytes are written then.
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

std::optional<CafPacketTable> cafPacketTable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    // Reads `bytes` (at most 8) as a big-endian number.
    auto readBig = [&](int bytes, uint64_t& out) {
        unsigned char b[8];
        if (std::fread(b, 1, size_t(bytes), f) != size_t(bytes)) return false;
        out = 0;
        for (int i = 0; i < bytes; ++i) out = out << 8 | b[i];
        return true;
    };
    std::optional<CafPacketTable> result;
    char tag[4];
    uint64_t size = 0;
    // Skips the 4 version and flag bytes that follow the file tag.
    if (std::fread(tag, 1, 4, f) == 4 && std::memcmp(tag, "caff", 4) == 0 && std::fseek(f, 4, SEEK_CUR) == 0) {
        while (std::fread(tag, 1, 4, f) == 4 && readBig(8, size)) {
            if (std::memcmp(tag, "pakt", 4) == 0) {
                CafPacketTable table;
                uint64_t priming = 0, remainder = 0;
                if (readBig(8, table.packets) && readBig(8, table.validFrames) && readBig(4, priming) &&
                    readBig(4, remainder)) {
                    table.primingFrames = uint32_t(priming);
                    table.remainderFrames = uint32_t(remainder);
                    result = table;
                }
                break;
            }
            // A -1 data size, left by a writer that never finished, reads as negative and stops
            // the walk, so such a file gives nullopt.
            if (int64_t(size) < 0 || std::fseek(f, long(size), SEEK_CUR) != 0) break;
        }
    }
    std::fclose(f);
    return result;
}

}  // namespace av
