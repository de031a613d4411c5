/*
 * Sends a picture drawn in software to the compositor through shared-memory buffers attached to
 * the surface of SDL's window, and tracks whether the compositor still shows that window. canvas()
 * hands out one pixel array of the window's size in pixels. present() copies the changed parts of
 * that array into a buffer the compositor has released, creating up to three buffers, then damages
 * those areas and commits. Each buffer remembers the areas the canvas changed since it last took
 * its copy, so a buffer that was held for a while catches up by copying only those rows. Frame and
 * sync callbacks are delivered on a private queue that readEvents() drains without blocking, and
 * sight() judges visibility from them.
 */
#include "render/WaylandPresenter.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace render {

namespace {

// A compositor that shows the window answers its frame request by its next output frame; one
// that has answered a later request but still holds this one this long does not show it. Long
// enough for a busy machine's compositor to get from our request to its next frame.
constexpr auto kHiddenAfter = std::chrono::milliseconds(500);
// Buffers the compositor may hold at once (one shown, one on its way) with one to draw into.
constexpr size_t kMostBuffers = 3;
// Past this many separate changed areas a buffer is brought up to date whole.
constexpr size_t kMostAreas = 32;

}  // namespace

// One shared-memory buffer: the wl_buffer, its mapping, whether the compositor holds it, and what
// it lacks of the canvas.
struct WaylandPresenter::Buffer {
    wl_buffer* buffer = nullptr;
    // Starts at MAP_FAILED so the destructor unmaps only a mapping that succeeded.
    void* data = MAP_FAILED;
    size_t size = 0;
    // Set when the buffer is attached and committed, and cleared only by the compositor's release
    // event; until then freeBuffer passes it over.
    bool busy = false;
    // What the canvas changed since this buffer last took its picture.
    bool whole = true;
    // Used only while `whole` is false; it grows with every present() until this buffer is picked
    // again.
    std::vector<Area> stale;

    ~Buffer() {
        if (buffer) wl_buffer_destroy(buffer);
        if (data != MAP_FAILED) munmap(data, size);
    }
    // The release listener, registered in freeBuffer with the Buffer itself as its data.
    static void release(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
};

std::unique_ptr<WaylandPresenter> WaylandPresenter::attach(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return nullptr;
    std::unique_ptr<WaylandPresenter> p(new WaylandPresenter);
    p->window_ = window;
    p->display_ = info.info.wl.display;
    p->surface_ = info.info.wl.surface;
    p->queue_ = wl_display_create_queue(p->display_);
    // Proxies made through these wrappers (the registry, frame and sync callbacks) get their
    // events on queue_, never on SDL's default queue.
    p->displayOnQueue_ = static_cast<wl_display*>(wl_proxy_create_wrapper(p->display_));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(p->displayOnQueue_), p->queue_);
    p->surfaceOnQueue_ = static_cast<wl_surface*>(wl_proxy_create_wrapper(p->surface_));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(p->surfaceOnQueue_), p->queue_);
    p->registry_ = wl_display_get_registry(p->displayOnQueue_);
    // Binds the first wl_shm global it sees, at version 1; globals that go away are ignored.
    static const wl_registry_listener listener{
        [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
            auto* self = static_cast<WaylandPresenter*>(data);
            if (!self->shm_ && std::strcmp(interface, wl_shm_interface.name) == 0)
                self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        },
        [](void*, wl_registry*, uint32_t) {}};
    wl_registry_add_listener(p->registry_, &listener, p.get());
    // The roundtrip on the private queue delivers the registry's globals; without wl_shm no buffer
    // can be made, so the window is not taken.
    if (wl_display_roundtrip_queue(p->display_, p->queue_) < 0 || !p->shm_) return nullptr;
    p->wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (p->wakeFd_ < 0) return nullptr;
    return p;
}

// Callbacks and buffers go before the shm and registry, and the event queue goes last, after every
// proxy that used it.
WaylandPresenter::~WaylandPresenter() {
    if (watchFrame_) wl_callback_destroy(watchFrame_);
    if (watchSync_) wl_callback_destroy(watchSync_);
    dropBuffers();
    if (shm_) wl_shm_destroy(shm_);
    if (registry_) wl_registry_destroy(registry_);
    if (surfaceOnQueue_) wl_proxy_wrapper_destroy(surfaceOnQueue_);
    if (displayOnQueue_) wl_proxy_wrapper_destroy(displayOnQueue_);
    if (queue_) wl_event_queue_destroy(queue_);
    if (wakeFd_ >= 0) close(wakeFd_);
}

void WaylandPresenter::waitForInput(int milliseconds) {
    // Flushing first makes sure the requests already queued reach the compositor before this
    // thread sleeps.
    wl_display_flush(display_);
    pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    while (poll(fds, 2, milliseconds) < 0 && errno == EINTR) {
    }
    uint64_t count = 0;
    // Reading resets the counter to zero, so any number of wake() calls ends just one wait;
    // Wayland events themselves are left unread for SDL.
    if (fds[1].revents & POLLIN) (void)!read(wakeFd_, &count, sizeof count);
}

void WaylandPresenter::wake() {
    const uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
}

void WaylandPresenter::dropBuffers() { buffers_.clear(); }

WaylandPresenter::Canvas WaylandPresenter::canvas() {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    Canvas c;
    if (w != width_ || h != height_) {
        width_ = std::max(w, 0);
        height_ = std::max(h, 0);
        // Zero pixels are black in XRGB; the canvas is cleared because the caller is told to draw
        // it whole anyway.
        canvasPixels_.assign(size_t(width_) * size_t(height_), 0);
        // Buffers of the old size go; the compositor keeps what it shows until the next one comes.
        dropBuffers();
        c.fresh = true;
    }
    c.pixels = reinterpret_cast<unsigned char*>(canvasPixels_.data());
    c.width = width_;
    c.height = height_;
    c.stride = width_ * 4;
    return c;
}

WaylandPresenter::Buffer* WaylandPresenter::freeBuffer() {
    // Reuses the first buffer the compositor has released; a new one is made only when none is
    // free.
    for (auto& b : buffers_)
        if (!b->busy) return b.get();
    // Null when three buffers are all held or the window has no pixels; the caller then keeps its
    // areas for a later frame.
    if (buffers_.size() >= kMostBuffers || width_ <= 0 || height_ <= 0) return nullptr;
    auto b = std::make_unique<Buffer>();
    const int stride = width_ * 4;
    b->size = size_t(stride) * size_t(height_);
    const int fd = memfd_create("vistrel-window", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (ftruncate(fd, off_t(b->size)) != 0) {
        close(fd);
        return nullptr;
    }
    b->data = mmap(nullptr, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (b->data == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    // The buffer keeps its storage after the pool and the descriptor are closed, so neither needs
    // to outlive this call.
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, int32_t(b->size));
    b->buffer = wl_shm_pool_create_buffer(pool, 0, width_, height_, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    static const wl_buffer_listener listener{&Buffer::release};
    wl_buffer_add_listener(b->buffer, &listener, b.get());
    buffers_.push_back(std::move(b));
    return buffers_.back().get();
}

bool WaylandPresenter::present(const std::vector<Area>& areas) {
    // Reading first lets pending release events free buffers before one is picked.
    readEvents();
    for (auto& b : buffers_) {
        if (b->whole) continue;
        // Every buffer that is not already due a whole copy gets these areas, held ones included,
        // since none of them has this frame's change yet. Example: a buffer with 30 stale areas
        // that receives 3 more has 33, which exceeds 32, so it switches to a whole copy.
        b->stale.insert(b->stale.end(), areas.begin(), areas.end());
        if (b->stale.size() > kMostAreas) {
            b->whole = true;
            b->stale.clear();
        }
    }
    Buffer* b = freeBuffer();
    if (!b) return false;
    const auto* canvas = reinterpret_cast<const unsigned char*>(canvasPixels_.data());
    auto* target = static_cast<unsigned char*>(b->data);
    const size_t stride = size_t(width_) * 4;
    if (b->whole) {
        std::memcpy(target, canvas, b->size);
    } else {
        for (const Area& a : b->stale) {
            // Areas are clipped to the canvas so the copy stays inside both; an area wholly
            // outside gives zero bytes.
            const int x0 = std::clamp(a.x, 0, width_), x1 = std::clamp(a.x + a.width, 0, width_);
            const int y0 = std::clamp(a.y, 0, height_), y1 = std::clamp(a.y + a.height, 0, height_);
            for (int y = y0; y < y1; ++y)
                std::memcpy(target + size_t(y) * stride + size_t(x0) * 4, canvas + size_t(y) * stride + size_t(x0) * 4,
                            size_t(x1 - x0) * 4);
        }
    }
    // The buffer now matches the canvas exactly.
    b->whole = false;
    b->stale.clear();
    b->busy = true;
    wl_surface_attach(surface_, b->buffer, 0, 0);
    // wl_surface_damage_buffer exists only from wl_surface version 4; older surfaces take the
    // plain damage request.
    const bool bufferDamage = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface_)) >= 4;
    for (const Area& a : areas) {
        if (bufferDamage)
            wl_surface_damage_buffer(surface_, a.x, a.y, a.width, a.height);
        else
            wl_surface_damage(surface_, a.x, a.y, a.width, a.height);
    }
    wl_surface_commit(surface_);
    // EAGAIN means the socket is full; the requests stay queued and go out with a later flush, so
    // the frame still counts as sent.
    return wl_display_flush(display_) >= 0 || errno == EAGAIN;
}

void WaylandPresenter::watchSight() {
    // Returning here keeps both the pending frame callback and the old sync time, so the wait
    // keeps counting from the earlier watch.
    if (watchFrame_) return;  // the earlier watch still waits for its answer
    static const wl_callback_listener frameListener{&WaylandPresenter::frameDone};
    static const wl_callback_listener syncListener{&WaylandPresenter::syncDone};
    sight_ = Sight::Unknown;
    syncAnsweredSet_ = false;
    watchFrame_ = wl_surface_frame(surfaceOnQueue_);
    wl_callback_add_listener(watchFrame_, &frameListener, this);
    // The frame request takes effect only on commit. The sync that follows is answered once the
    // compositor has handled this commit, which gives sight() its starting time.
    wl_surface_commit(surface_);
    if (watchSync_) wl_callback_destroy(watchSync_);
    watchSync_ = wl_display_sync(displayOnQueue_);
    wl_callback_add_listener(watchSync_, &syncListener, this);
    wl_display_flush(display_);
}

void WaylandPresenter::frameDone(void* data, wl_callback* callback, uint32_t) {
    auto* self = static_cast<WaylandPresenter*>(data);
    // A callback fires once, so it is destroyed here and its pointer cleared.
    wl_callback_destroy(callback);
    self->watchFrame_ = nullptr;
    self->sight_ = Sight::Shown;
}

void WaylandPresenter::syncDone(void* data, wl_callback* callback, uint32_t) {
    auto* self = static_cast<WaylandPresenter*>(data);
    wl_callback_destroy(callback);
    self->watchSync_ = nullptr;
    self->syncAnswered_ = std::chrono::steady_clock::now();
    self->syncAnsweredSet_ = true;
}

WaylandPresenter::Sight WaylandPresenter::sight() {
    readEvents();
    // Hidden only when the sync came back at least 500 ms ago while the frame answer is still
    // missing; e.g. a sync answered 600 ms ago with the frame still pending gives Hidden.
    if (watchFrame_ && syncAnsweredSet_ && std::chrono::steady_clock::now() - syncAnswered_ >= kHiddenAfter)
        sight_ = Sight::Hidden;
    return sight_;
}

// Takes in what the compositor sent without waiting: events for SDL's queue stay there for SDL.
void WaylandPresenter::readEvents() {
    while (wl_display_prepare_read_queue(display_, queue_) != 0) wl_display_dispatch_queue_pending(display_, queue_);
    wl_display_flush(display_);
    // After a prepare succeeds, the read must be either done or cancelled; polling with a zero
    // timeout reads only when bytes are already waiting.
    pollfd p{wl_display_get_fd(display_), POLLIN, 0};
    if (poll(&p, 1, 0) > 0)
        wl_display_read_events(display_);
    else
        wl_display_cancel_read(display_);
    // Runs the listeners for the events just read into the private queue; events meant for SDL's
    // queue stay there.
    wl_display_dispatch_queue_pending(display_, queue_);
}

}  // namespace render
