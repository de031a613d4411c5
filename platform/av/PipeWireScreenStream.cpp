/*
 * Receives a shared screen as raw BGRx/BGRA pictures over a PipeWire connection made from a given
 * file descriptor. connect starts a loop thread, connects the core, watches the registry for the
 * node's removal and connects an input stream to nodeId; every callback then runs on that loop
 * thread. onProcess keeps only the newest usable buffer as held, under the mutex, and gives the
 * rest back to the producer, while readPicture hands held's pixels to a reader under the same
 * lock. received, ended and cancelled reach waiting callers through the condition variable.
 */
#include "av/PipeWireScreenStream.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace av {

namespace {

// The picture being held: its buffer stays out of the producer's hands until a newer one comes.
struct Picture {
    pw_buffer* buffer = nullptr;
    const uint8_t* pixels = nullptr;
    int bytesPerRow = 0;
    int width = 0;
    int height = 0;
};

}  // namespace

struct PipeWireScreenStream::Impl {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_stream* stream = nullptr;
    spa_hook coreListener{};
    spa_hook registryListener{};
    spa_hook streamListener{};
    // The screen's node. Its removal from the registry ends the stream.
    uint32_t nodeId = SPA_ID_INVALID;
    // The negotiated size (loop thread only).
    int width = 0;
    int height = 0;

    mutable std::mutex mutex;
    std::condition_variable changed;
    Picture held;
    // waitForFirstPicture waits for this to pass zero.
    uint64_t received = 0;
    bool ended = false;
    bool cancelled = false;
    std::string endReason;

    // Only the first call takes effect, so endReason keeps the earliest reason.
    void end(const std::string& reason) {
        {
            std::lock_guard lock(mutex);
            if (ended) return;
            ended = true;
            endReason = reason;
        }
        changed.notify_all();
    }

    // Whether a buffer holds a whole picture of the negotiated size. Its layout comes from
    // another process and is checked against the memory it maps before anything reads it.
    bool describe(pw_buffer* b, Picture& picture) const {
        spa_buffer* buffer = b->buffer;
        if (!buffer || buffer->n_datas < 1 || width <= 0 || height <= 0) return false;
        const spa_data& d = buffer->datas[0];
        if (!d.data || !d.chunk || d.chunk->size == 0 || (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) return false;
        if (d.type != SPA_DATA_MemFd && d.type != SPA_DATA_MemPtr) return false;
        const uint64_t rowBytes = uint64_t(width) * 4;
        // A zero stride means packed rows: a width of 1920 gives 7680 bytes a row.
        const uint64_t stride = d.chunk->stride > 0 ? uint64_t(d.chunk->stride) : rowBytes;
        const uint64_t offset = d.chunk->offset;
        // The cap lets the stride fit bytesPerRow's int.
        if (stride < rowBytes || stride > INT32_MAX) return false;
        // The last row must end inside the mapping. At 1920×1080 with stride 7680 and offset 0,
        // that needs 7680×1079+7680 = 8294400 bytes. The 64-bit products cannot wrap.
        if (offset + stride * uint64_t(height - 1) + rowBytes > d.maxsize) return false;
        picture = Picture{b, static_cast<const uint8_t*>(d.data) + offset, int(stride), width, height};
        return true;
    }

    static void onProcess(void* data) {
        auto& self = *static_cast<Impl*>(data);
        // Only the newest picture matters; the rest go back at once.
        Picture newest;
        // Drains the queue. Unusable buffers go back at once, and each newer usable one replaces
        // the one kept so far, which goes back.
        while (pw_buffer* b = pw_stream_dequeue_buffer(self.stream)) {
            Picture picture;
            if (!self.describe(b, picture)) {
                pw_stream_queue_buffer(self.stream, b);
                continue;
            }
            if (newest.buffer) pw_stream_queue_buffer(self.stream, newest.buffer);
            newest = picture;
        }
        if (!newest.buffer) return;
        {
            std::lock_guard lock(self.mutex);
            // The new picture becomes held. The one held before ends up in newest and is returned
            // to the producer after the lock is released.
            std::swap(self.held, newest);
            ++self.received;
        }
        self.changed.notify_all();
        // Only on the first picture is held empty, leaving nothing to return.
        if (newest.buffer) pw_stream_queue_buffer(self.stream, newest.buffer);
    }

    static void onRemoveBuffer(void* data, pw_buffer* buffer) {
        auto& self = *static_cast<Impl*>(data);
        std::lock_guard lock(self.mutex);
        // The producer is taking this memory back, so the held picture is dropped rather than left
        // pointing at it. The lock means no readPicture is reading it meanwhile.
        if (self.held.buffer == buffer) self.held = Picture{};
    }

    static void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
        auto& self = *static_cast<Impl*>(data);
        if (id != SPA_PARAM_Format || !param) return;
        uint32_t mediaType = 0, mediaSubtype = 0;
        if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
            mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
            return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0) return;
        // Saved for describe, which rejects every buffer until a format has set these.
        self.width = int(info.size.width);
        self.height = int(info.size.height);
        // Pictures in memory the app can read; at least two buffers, since one is always held.
        uint8_t storage[256];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
        // Asks for 4 buffers, between 2 and 16, as shared memory or plain pointers: the two kinds
        // describe accepts.
        const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))))};
        pw_stream_update_params(self.stream, params, 1);
    }

    static void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
        auto& self = *static_cast<Impl*>(data);
        if (state == PW_STREAM_STATE_ERROR)
            self.end(std::string("the stream failed: ") + (error ? error : "unknown error"));
        else if (state == PW_STREAM_STATE_UNCONNECTED)
            self.end("the stream was disconnected");
    }

    static void onCoreError(void* data, uint32_t id, int, int res, const char* message) {
        if (id != PW_ID_CORE) return;  // an object's own error; the stream reports its own
        static_cast<Impl*>(data)->end(std::string("PipeWire: ") + (message ? message : spa_strerror(res)));
    }

    static void onGlobalRemove(void* data, uint32_t id) {
        auto& self = *static_cast<Impl*>(data);
        // Other globals can come and go; only the screen's own node ends the stream.
        if (id == self.nodeId) self.end("the shared screen went away");
    }
};

PipeWireScreenStream::PipeWireScreenStream() : impl_(std::make_unique<Impl>()) {}

PipeWireScreenStream::~PipeWireScreenStream() {
    Impl& s = *impl_;
    // The loop stops first: no callback runs while everything is taken down.
    if (s.loop) pw_thread_loop_stop(s.loop);
    if (s.stream) pw_stream_destroy(s.stream);
    if (s.registry) {
        spa_hook_remove(&s.registryListener);
        // The registry is a proxy, destroyed as one once its listener is removed.
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(s.registry));
    }
    if (s.core) {
        spa_hook_remove(&s.coreListener);
        pw_core_disconnect(s.core);
    }
    if (s.context) pw_context_destroy(s.context);
    if (s.loop) pw_thread_loop_destroy(s.loop);
}

// Creates the loop and context itself, so it belongs once per object. On failure, whatever was set
// so far stays for the destructor to free.
bool PipeWireScreenStream::connect(int fd, uint32_t nodeId, std::string& error) {
    static std::once_flag initialised;
    // pw_init runs once per process, however many streams connect.
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
    Impl& s = *impl_;
    s.nodeId = nodeId;
    s.loop = pw_thread_loop_new("screen-stream", nullptr);
    if (!s.loop) {
        error = "no PipeWire loop";
        return false;
    }
    s.context = pw_context_new(pw_thread_loop_get_loop(s.loop), nullptr, 0);
    // The loop thread runs from here. The setup below takes the loop lock so that no callback sees
    // half-built objects.
    if (!s.context || pw_thread_loop_start(s.loop) < 0) {
        error = "no PipeWire context";
        return false;
    }

    // Static tables, since a listener keeps a pointer to its events while registered. Each hook's
    // data is this Impl.
    static const pw_core_events coreEvents = [] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.error = Impl::onCoreError;
        return e;
    }();
    static const pw_registry_events registryEvents = [] {
        pw_registry_events e{};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global_remove = Impl::onGlobalRemove;
        return e;
    }();
    static const pw_stream_events streamEvents = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = Impl::onStateChanged;
        e.param_changed = Impl::onParamChanged;
        e.remove_buffer = Impl::onRemoveBuffer;
        e.process = Impl::onProcess;
        return e;
    }();

    // Callbacks cannot run until the unlock below, while the core, registry and stream are still
    // being wired.
    pw_thread_loop_lock(s.loop);
    bool ok = false;
    // The core owns the connection from here on.
    s.core = pw_context_connect_fd(s.context, fd, nullptr, 0);
    if (!s.core) {
        error = "PipeWire refused the connection";
    } else {
        pw_core_add_listener(s.core, &s.coreListener, &coreEvents, &s);
        s.registry = pw_core_get_registry(s.core, PW_VERSION_REGISTRY, 0);
        if (s.registry) pw_registry_add_listener(s.registry, &s.registryListener, &registryEvents, &s);
        s.stream = pw_stream_new(s.core, "vistrel-screen",
                                 pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                   PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        if (!s.stream) {
            error = "no PipeWire stream";
        } else {
            pw_stream_add_listener(s.stream, &s.streamListener, &streamEvents, &s);
            uint8_t storage[512];
            spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
            // Any size from 1×1 to 16384×16384 and up to 1000 frames a second, preferring
            // 1920×1080 at 30. The producer's choice arrives in onParamChanged.
            spa_rectangle sizeDefault{1920, 1080}, sizeMin{1, 1}, sizeMax{16384, 16384};
            spa_fraction rateDefault{30, 1}, rateMin{0, 1}, rateMax{1000, 1};
            // An enum of 3 ids whose first is the default, so BGRx is preferred and BGRA accepted.
            // Both are 4 bytes a pixel, as describe assumes.
            const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
                SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
                SPA_FORMAT_VIDEO_format,
                SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA),
                SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&sizeDefault, &sizeMin, &sizeMax),
                SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rateDefault, &rateMin, &rateMax)))};
            // MAP_BUFFERS maps buffer memory so d.data is readable. DONT_RECONNECT keeps the
            // stream from being moved to another node when the producer goes.
            const auto flags = pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                               PW_STREAM_FLAG_DONT_RECONNECT);
            const int r = pw_stream_connect(s.stream, PW_DIRECTION_INPUT, nodeId, flags, params, 1);
            if (r < 0)
                error = std::string("the stream cannot connect: ") + spa_strerror(r);
            else
                ok = true;
        }
    }
    pw_thread_loop_unlock(s.loop);
    return ok;
}

// A timeout, an end or a cancel all give false. True only when a picture came while the stream was
// still live and not cancelled.
bool PipeWireScreenStream::waitForFirstPicture(double limitSeconds) {
    Impl& s = *impl_;
    std::unique_lock lock(s.mutex);
    s.changed.wait_for(lock, std::chrono::duration<double>(limitSeconds),
                       [&] { return s.received > 0 || s.ended || s.cancelled; });
    return s.received > 0 && !s.ended && !s.cancelled;
}

// Wakes a waitForFirstPicture on another thread; the stream itself goes on.
void PipeWireScreenStream::cancel() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->cancelled = true;
    }
    impl_->changed.notify_all();
}

// The reader runs with the mutex held, so it must not call hasEnded, endReason or
// picturesReceived, which take the same non-recursive lock.
bool PipeWireScreenStream::readPicture(const Reader& read) {
    Impl& s = *impl_;
    // Held while reading: a newer picture waits until this one is read, then takes its place.
    std::lock_guard lock(s.mutex);
    // Once ended there is no picture, even if one is still held.
    if (s.ended || !s.held.buffer) return false;
    return read(s.held.pixels, s.held.bytesPerRow, s.held.width, s.held.height);
}

bool PipeWireScreenStream::hasEnded() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->ended;
}

std::string PipeWireScreenStream::endReason() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->endReason;
}

uint64_t PipeWireScreenStream::picturesReceived() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

}  // namespace av
