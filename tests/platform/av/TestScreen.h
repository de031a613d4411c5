/*
 * Provides a PipeWire video source that a test can connect to any daemon through a file
 * descriptor, so the test can stand in for a desktop's screen-cast node. start sets up a thread
 * loop, context, core and stream, offers one fixed BGRx 64×48 format, and waits until the daemon
 * has given the stream a node. After that, each push stores a value and triggers the stream. On
 * the loop thread, onParam answers the fixed format with a buffer layout, and onProcess fills one
 * buffer with the pushed value. state_ and value_ are shared with the loop thread, and access from
 * the test's thread happens under the loop lock.
 */
#pragma once
// A screen made by a test: a PipeWire video source on a private daemon (see
// testsupport::SessionDaemons), as a desktop's screen-cast node would be.

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

// A screen made by the test: a PipeWire video source sending BGRx pictures of one colour each
// (blue = the value, green = value + 1, red = value + 2), one picture per push.
class TestScreen {
public:
    static constexpr int kWidth = 64, kHeight = 48;

    ~TestScreen() { stop(); }

    // The fd is handed to pw_context_connect_fd. When this returns false, any loop or context
    // already made is still torn down by stop.
    bool start(int fd) {
        static std::once_flag initialised;
        std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
        loop_ = pw_thread_loop_new("test-screen", nullptr);
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
        if (!context_ || pw_thread_loop_start(loop_) < 0) return false;
        // The table is static because the stream's listener keeps a pointer to it for as long as
        // the stream lives; a local table would go out of scope while callbacks still used it.
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = onState;
            e.param_changed = onParam;
            e.process = onProcess;
            return e;
        }();
        pw_thread_loop_lock(loop_);
        core_ = pw_context_connect_fd(context_, fd, nullptr, 0);
        bool ok = false;
        if (core_) {
            stream_ = pw_stream_new(core_, "test-screen",
                                    pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
                                                      PW_KEY_MEDIA_CATEGORY, "Source", PW_KEY_MEDIA_ROLE, "Screen",
                                                      nullptr));
            pw_stream_add_listener(stream_, &listener_, &events, this);
            uint8_t storage[512];
            spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
            spa_rectangle size{kWidth, kHeight};
            // With a rate of 0/1 and the DRIVER flag below, the stream has no clock of its own,
            // and pictures come from push's pw_stream_trigger_process.
            spa_fraction rate{0, 1};
            const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
                SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
                SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
                SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)))};
            ok = pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                                   pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1) >= 0;
        }
        pw_thread_loop_unlock(loop_);
        // Its node exists once the stream has reached the daemon.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // This polls every 5 ms for up to 20 s. ok stays true even if the stream never leaves
        // UNCONNECTED, and in that case the deadline is what ends the wait.
        while (ok && nodeId() == SPA_ID_INVALID) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return ok;
    }

    // Gives SPA_ID_INVALID until onState has seen PAUSED or a later state. The lock is needed
    // because onState writes state_ on the loop thread.
    uint32_t nodeId() {
        pw_thread_loop_lock(loop_);
        uint32_t id = state_ >= PW_STREAM_STATE_PAUSED ? pw_stream_get_node_id(stream_) : SPA_ID_INVALID;
        pw_thread_loop_unlock(loop_);
        return id;
    }

    // value_ is written under the same lock that onProcess runs under, so the buffer filled for
    // this trigger sees this value.
    void push(uint8_t value) {
        pw_thread_loop_lock(loop_);
        value_ = value;
        pw_stream_trigger_process(stream_);
        pw_thread_loop_unlock(loop_);
    }

    // The screen goes away, as when the user stops sharing.
    void stop() {
        // loop_ being null makes a second call, such as the destructor's after an explicit stop, a
        // no-op. Stopping the thread first means no callback runs while the stream, core and
        // context are destroyed.
        if (!loop_) return;
        pw_thread_loop_stop(loop_);
        if (stream_) pw_stream_destroy(stream_);
        if (core_) pw_core_disconnect(core_);
        if (context_) pw_context_destroy(context_);
        pw_thread_loop_destroy(loop_);
        loop_ = nullptr;
    }

private:
    static void onState(void* data, pw_stream_state, pw_stream_state state, const char*) {
        static_cast<TestScreen*>(data)->state_ = state;
    }
    static void onParam(void* data, uint32_t id, const spa_pod* param) {
        auto& self = *static_cast<TestScreen*>(data);
        // Only a fixed format (non-null param) gets a buffer layout; a cleared format is ignored.
        if (id != SPA_PARAM_Format || !param) return;
        uint8_t storage[256];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
        // Asks for 2 to 8 buffers, preferring 4, in one memfd block each. A block is 64×4 = 256
        // bytes per row and 256×48 = 12288 bytes per picture, the same figures that onProcess
        // writes into the chunk.
        const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
            SPA_POD_Int(kWidth * 4 * kHeight), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(kWidth * 4),
            SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)))};
        pw_stream_update_params(self.stream_, params, 1);
    }
    static void onProcess(void* data) {
        auto& self = *static_cast<TestScreen*>(data);
        pw_buffer* b = pw_stream_dequeue_buffer(self.stream_);
        // With no free buffer the push is dropped, and no picture goes out for it.
        if (!b) return;
        spa_data& d = b->buffer->datas[0];
        if (d.data) {
            auto* pixels = static_cast<uint8_t*>(d.data);
            for (int i = 0; i < kWidth * kHeight; ++i) {
                pixels[i * 4] = self.value_;
                pixels[i * 4 + 1] = uint8_t(self.value_ + 1);
                // The green and red bytes wrap, so a value of 254 gives 254, 255 and 0.
                pixels[i * 4 + 2] = uint8_t(self.value_ + 2);
                pixels[i * 4 + 3] = 255;
            }
            d.chunk->offset = 0;
            d.chunk->stride = kWidth * 4;
            d.chunk->size = kWidth * 4 * kHeight;
        }
        // The buffer is queued back even when it has no mapped data, so it returns to the pool.
        pw_stream_queue_buffer(self.stream_, b);
    }

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    spa_hook listener_{};
    pw_stream_state state_ = PW_STREAM_STATE_UNCONNECTED;
    uint8_t value_ = 0;
};

