#include "av/AssetWriter.h"

#include "av/FFmpegSupport.h"
#include "av/MovieFragments.h"
#include "base/Clock.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

namespace av {

using namespace detail;

namespace {
constexpr const char* kWriterDomain = "av.writer";
int evenDown(int v) { return v & ~1; }

// The encoder reads a pooled frame in place; the pool gets it back when the encoder lets go.
void releasePooledFrame(void* holder, uint8_t*) { delete static_cast<std::shared_ptr<PixelBuffer>*>(holder); }

// The muxer's form of a moment: ISO 8601 in UTC, to the second.
std::string creationTimeText(double wallSeconds) {
    const std::time_t whole = std::time_t(std::floor(wallSeconds));
    std::tm utc{};
    if (!gmtime_r(&whole, &utc)) return {};
    char text[32];
    return std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) ? text : std::string();
}
}  // namespace

struct AssetWriterInput::State {
    struct Queued {
        std::shared_ptr<PixelBuffer> frame;
        int64_t pts;
    };

    AssetWriter* writer = nullptr;
    AVStream* stream = nullptr;
    CodecContextPtr codec;
    std::unique_ptr<PixelBufferPool> pool;  // the writer's I420 frames of the output size
    PixelTransferSession transfer;          // BGRA appends, on the appending thread
    int64_t sessionStart = 0;  // in the input's time scale
    std::optional<int64_t> lastPts;

    mutable std::mutex mutex;
    std::condition_variable cv;
    std::deque<Queued> queue;
    bool writing = false;
    bool finished = false;
    bool stopping = false;
    // Read by the encoder thread between frames without taking the lock.
    std::atomic<bool> failed{false};
    std::thread thread;
};

void AssetWriterInput::configureEncoder(AVCodecContext* c, const VideoSettings& settings, int32_t timeScale) {
    c->width = evenDown(settings.width);
    c->height = evenDown(settings.height);
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, timeScale};
    if (timeScale <= 120) c->framerate = AVRational{timeScale, 1};
    c->bit_rate = settings.averageBitRate;
    if (settings.maxKeyFrameInterval > 0) c->gop_size = settings.maxKeyFrameInterval;
    c->profile = FF_PROFILE_H264_MAIN;
    c->level = 41;
    c->thread_count = encoderThreadCount();
    // A recorder must keep up with the screen: the fast preset without look-ahead keeps the
    // encoder's latency and memory at a few frames.
    av_opt_set(c->priv_data, "profile", "main", 0);
    av_opt_set(c->priv_data, "preset", "veryfast", 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
}

int AssetWriterInput::encoderThreadCount() {
    cpu_set_t set;
    int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(cpus, 1, 4);
}

std::shared_ptr<AssetWriterInput> AssetWriterInput::create(MediaType type, const VideoSettings& settings) {
    if (type != MediaType::Video) return nullptr;
    return std::shared_ptr<AssetWriterInput>(new AssetWriterInput(type, settings));
}

AssetWriterInput::AssetWriterInput(MediaType type, const VideoSettings& settings)
    : type_(type), settings_(settings), state_(std::make_unique<State>()) {
    settings_.width = evenDown(settings_.width);
    settings_.height = evenDown(settings_.height);
}

AssetWriterInput::~AssetWriterInput() { stopEncoder(); }

bool AssetWriterInput::isReadyForMoreMediaData() const {
    std::lock_guard lock(state_->mutex);
    if (!state_->writing || state_->finished || state_->failed) return false;
    return !realTime_ || state_->queue.size() < kQueueCapacity;
}

void AssetWriterInput::markAsFinished() {
    std::lock_guard lock(state_->mutex);
    state_->finished = true;
}

void AssetWriterInput::fail(const Error& e) {
    {
        // Under the lock, so a waiting append cannot miss the wake-up.
        std::lock_guard lock(state_->mutex);
        state_->failed = true;
    }
    state_->cv.notify_all();
    if (state_->writer) state_->writer->setFailed(e);
}

bool AssetWriterInput::open(AssetWriter* writer, AVFormatContext* format, Error* error) {
    auto& s = *state_;
    s.writer = writer;
    if (settings_.width < 2 || settings_.height < 2 || timeScale_ <= 0) {
        *error = Error{kWriterDomain, EINVAL, "invalid output settings"};
        return false;
    }
    if (settings_.profileLevel != "H264_Main_4_1") {
        *error = Error{kWriterDomain, EINVAL, "unsupported profile level " + settings_.profileLevel};
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        *error = Error{kWriterDomain, ENOSYS, "no H.264 encoder"};
        return false;
    }
    s.codec.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = s.codec.get();
    configureEncoder(c, settings_, timeScale_);
    if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(c, codec, nullptr);
    if (rc < 0) {
        *error = ffmpegError("cannot open the H.264 encoder", rc);
        return false;
    }
    s.stream = avformat_new_stream(format, nullptr);
    if (!s.stream) {
        *error = Error{kWriterDomain, ENOMEM, "cannot add the video track"};
        return false;
    }
    s.stream->time_base = c->time_base;
    if (c->framerate.num) s.stream->avg_frame_rate = c->framerate;
    avcodec_parameters_from_context(s.stream->codecpar, c);
    if (!transform_.isIdentity()) {
        auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(s.stream, AV_PKT_DATA_DISPLAYMATRIX,
                                                                          9 * sizeof(int32_t)));
        if (matrix) writeDisplayMatrix(transform_, matrix);
    }
    // Enough frames for a full queue, the one being encoded and the one being filled.
    s.pool = std::make_unique<PixelBufferPool>(c->width, c->height, PixelFormat::I420, kQueueCapacity + 2);
    return true;
}

bool AssetWriterInput::append(const std::shared_ptr<PixelBuffer>& buffer, Time presentationTime) {
    auto& s = *state_;
    int64_t pts = 0;
    {
        std::unique_lock lock(s.mutex);
        if (!realTime_)
            s.cv.wait(lock, [&] { return s.queue.size() < kQueueCapacity || s.failed || !s.writing; });
        if (!s.writing || s.finished || s.failed || s.queue.size() >= kQueueCapacity) {
            ++refused_;
            return false;
        }
        pts = presentationTime.convertScale(timeScale_).value;
        if (pts < s.sessionStart) {
            ++appended_;
            return true;  // before the session: kept out of the movie
        }
        pts -= s.sessionStart;
        if (s.lastPts && pts <= *s.lastPts) {
            ++refused_;
            return false;
        }
    }
    std::shared_ptr<PixelBuffer> frame = buffer;
    if (buffer->pixelFormat() == PixelFormat::BGRA) {
        // Waits for a pooled frame as the queue does: only a real-time input gives up at once.
        if (!realTime_) {
            std::unique_lock lock(s.mutex);
            s.cv.wait(lock, [&] { return (frame = s.pool->createPixelBuffer()) || s.failed || !s.writing; });
        } else {
            frame = s.pool->createPixelBuffer();
        }
        if (!frame || !s.transfer.transfer(*buffer, *frame)) {
            ++refused_;
            return false;
        }
    } else if (buffer->width() != s.pool->width() || buffer->height() != s.pool->height()) {
        ++refused_;
        return false;
    }
    {
        std::lock_guard lock(s.mutex);
        // The writer may have finished while this frame was converted; its encoder thread is
        // gone or about to be, so a frame queued now would never reach the movie.
        if (s.stopping || s.finished || s.failed) {
            ++refused_;
            return false;
        }
        s.lastPts = pts;
        s.queue.push_back({std::move(frame), pts});
    }
    s.cv.notify_all();
    ++appended_;
    return true;
}

void AssetWriterInput::encoderLoop() {
    auto& s = *state_;
    PacketPtr packet(av_packet_alloc());
    auto drain = [&]() -> bool {
        while (true) {
            int rc = avcodec_receive_packet(s.codec.get(), packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) {
                fail(ffmpegError("encoding failed", rc));
                return false;
            }
            av_packet_rescale_ts(packet.get(), s.codec->time_base, s.stream->time_base);
            packet->stream_index = s.stream->index;
            if (int written = s.writer->writePacket(packet.get()); written < 0) {
                av_packet_unref(packet.get());
                // The system's reason (a full disk, a file grown past its limit) is what the
                // recording's owner tells the user.
                const int reason = written == AVERROR_EOF ? EIO : AVUNERROR(written);
                fail(Error{kWriterDomain, reason, "cannot write the movie file: " + ffmpegMessage(written)});
                return false;
            }
        }
    };
    FramePtr picture(av_frame_alloc());
    while (true) {
        State::Queued item;
        {
            std::unique_lock lock(s.mutex);
            s.cv.wait(lock, [&] { return !s.queue.empty() || s.stopping; });
            if (s.queue.empty()) break;
            item = std::move(s.queue.front());
            s.queue.pop_front();
        }
        s.cv.notify_all();
        if (s.failed) continue;
        AVFrame* f = picture.get();
        f->format = AV_PIX_FMT_YUV420P;
        f->width = item.frame->width();
        f->height = item.frame->height();
        for (int p = 0; p < 3; ++p) {
            f->data[p] = item.frame->baseAddressOfPlane(p);
            f->linesize[p] = item.frame->bytesPerRowOfPlane(p);
        }
        f->pts = item.pts;
        auto* holder = new std::shared_ptr<PixelBuffer>(std::move(item.frame));
        f->buf[0] = av_buffer_create((*holder)->baseAddress(), (*holder)->dataSize(), releasePooledFrame, holder, 0);
        if (!f->buf[0]) {
            delete holder;
            fail(Error{kWriterDomain, ENOMEM, "cannot hand a frame to the encoder"});
            continue;
        }
        int rc = avcodec_send_frame(s.codec.get(), f);
        av_frame_unref(f);
        {
            // Under the lock, so an append waiting for a pooled frame cannot miss its return.
            std::lock_guard lock(s.mutex);
        }
        s.cv.notify_all();
        if (rc < 0) {
            fail(ffmpegError("encoding failed", rc));
            continue;
        }
        drain();
    }
    if (!s.failed && avcodec_send_frame(s.codec.get(), nullptr) >= 0) drain();
}

void AssetWriterInput::stopEncoder() {
    auto& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        s.stopping = true;
        s.finished = true;
    }
    s.cv.notify_all();
    if (s.thread.joinable()) s.thread.join();
    std::lock_guard lock(s.mutex);
    s.writing = false;
}

std::shared_ptr<AssetWriterInputPixelBufferAdaptor> AssetWriterInputPixelBufferAdaptor::create(
    std::shared_ptr<AssetWriterInput> input, int width, int height) {
    if (!input || width <= 0 || height <= 0) return nullptr;
    return std::shared_ptr<AssetWriterInputPixelBufferAdaptor>(
        new AssetWriterInputPixelBufferAdaptor(std::move(input), width, height));
}

AssetWriterInputPixelBufferAdaptor::AssetWriterInputPixelBufferAdaptor(std::shared_ptr<AssetWriterInput> input,
                                                                       int w, int h)
    : input_(std::move(input)), width_(w), height_(h) {}

PixelBufferPool* AssetWriterInputPixelBufferAdaptor::pixelBufferPool() {
    std::lock_guard lock(input_->state_->mutex);
    return input_->state_->writing ? input_->state_->pool.get() : nullptr;
}

bool AssetWriterInputPixelBufferAdaptor::appendPixelBuffer(const std::shared_ptr<PixelBuffer>& buffer,
                                                           Time presentationTime) {
    if (!buffer) return false;
    if (buffer->pixelFormat() == PixelFormat::BGRA && (buffer->width() != width_ || buffer->height() != height_))
        return false;
    return input_->append(buffer, presentationTime);
}

// --- AssetWriter ---

AssetWriter::AssetWriter(std::string path) : path_(std::move(path)) {}

std::shared_ptr<AssetWriter> AssetWriter::create(const std::string& path, const std::string& fileType,
                                                 Error* error) {
    if (fileType != "mp4") {
        if (error) *error = Error{kWriterDomain, EINVAL, "unsupported file type " + fileType};
        return nullptr;
    }
    // O_EXCL: the writer never writes over an existing file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        int err = errno;
        if (error) *error = Error{kWriterDomain, err, "cannot create " + path + ": " + std::strerror(err)};
        return nullptr;
    }
    ::close(fd);
    return std::shared_ptr<AssetWriter>(new AssetWriter(path));
}

AssetWriter::~AssetWriter() {
    if (status_ == Status::Writing) cancelWriting();
    for (auto& input : inputs_) input->stopEncoder();
    closeFile(false);
}

bool AssetWriter::canAddInput(const std::shared_ptr<AssetWriterInput>& input) const {
    return input && status_ == Status::Unknown && inputs_.empty();
}

void AssetWriter::addInput(std::shared_ptr<AssetWriterInput> input) {
    if (canAddInput(input)) inputs_.push_back(std::move(input));
}

bool AssetWriter::startWriting() {
    if (status_ != Status::Unknown) return false;
    Error err;
    auto failWith = [&](const Error& e) {
        setFailed(e);
        closeFile(false);
        ::unlink(path_.c_str());
        return false;
    };
    if (inputs_.empty()) return failWith(Error{kWriterDomain, EINVAL, "no input"});
    detail::quietLibraryLogs();
    int rc = avformat_alloc_output_context2(&format_, nullptr, "mp4", path_.c_str());
    if (rc < 0 || !format_) return failWith(ffmpegError("cannot create the MPEG-4 muxer", rc));
    for (auto& input : inputs_)
        if (!input->open(this, format_, &err)) return failWith(err);
    rc = avio_open(&format_->pb, path_.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) return failWith(ffmpegError("cannot open " + path_, rc));
    // Every packet goes to the file as it is muxed: a full disk then fails the packet that met
    // it, rather than seconds later when the buffer is flushed or only when the file is closed.
    format_->flush_packets = 1;
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "movie_timescale", movieTimeScale_, 0);
    av_dict_set_int(&options, "video_track_timescale", inputs_.front()->mediaTimeScale(), 0);
    if (fragmentInterval_ > 0) {
        // The header goes first without samples; every fragment then carries its own index.
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        av_dict_set_int(&options, "frag_duration", int64_t(fragmentInterval_ * 1e6), 0);
    }
    // The movie says when its writing began: whoever finds one that was never finished can still
    // tell when it was recorded.
    const std::string created = creationTimeText(base::Clock::wallNow());
    if (!created.empty()) av_dict_set(&format_->metadata, "creation_time", created.c_str(), 0);
    rc = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (rc < 0) return failWith(ffmpegError("cannot write the movie header", rc));
    status_ = Status::Writing;
    for (auto& input : inputs_) {
        {
            std::lock_guard lock(input->state_->mutex);
            input->state_->writing = true;
        }
        input->state_->thread = std::thread([in = input.get()] { in->encoderLoop(); });
    }
    return true;
}

void AssetWriter::startSessionAtSourceTime(Time t) {
    {
        std::lock_guard lock(mutex_);
        sessionStart_ = t;
    }
    for (auto& input : inputs_) {
        std::lock_guard lock(input->state_->mutex);
        input->state_->sessionStart = t.convertScale(input->mediaTimeScale()).value;
    }
}

std::optional<Time> AssetWriter::sessionStart() const {
    std::lock_guard lock(mutex_);
    return sessionStart_;
}

int AssetWriter::writePacket(AVPacket* packet) {
    std::lock_guard lock(mutex_);
    if (!format_) return AVERROR(EBADF);
    const int rc = av_interleaved_write_frame(format_, packet);
    return rc < 0 ? rc : 0;
}

void AssetWriter::setFailed(const Error& e) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = e;
    status_ = Status::Failed;
}

std::optional<Error> AssetWriter::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void AssetWriter::closeFile(bool writeTrailer) {
    std::lock_guard lock(mutex_);
    if (!format_) return;
    if (writeTrailer) {
        int rc = av_write_trailer(format_);
        if (rc < 0) {
            if (!error_) error_ = ffmpegError("cannot complete the movie file", rc);
            status_ = Status::Failed;
        }
    }
    OutputFormatDeleter()(format_);
    format_ = nullptr;
}

void AssetWriter::finishWriting(const std::function<void()>& completion) {
    // A writer that failed mid-way still has its encoder running and its file open.
    for (auto& input : inputs_) input->stopEncoder();
    bool writing = status_ == Status::Writing;
    bool opened = false;
    {
        std::lock_guard lock(mutex_);
        opened = format_ != nullptr;
    }
    closeFile(writing);
    if (writing && status_ == Status::Writing) status_ = Status::Completed;
    // What a failed write left of its last fragment would end the movie in an error; the
    // fragments before it are whole and stay a movie.
    if (status_ == Status::Failed && opened && fragmentInterval_ > 0) trimToWholeFragments(path_);
    if (completion) completion();
}

void AssetWriter::cancelWriting() {
    for (auto& input : inputs_) input->stopEncoder();
    closeFile(false);
    ::unlink(path_.c_str());
    status_ = Status::Cancelled;
}

}  // namespace av
