// Preloaded into the screen-cast portal's wlroots backend (xdg-desktop-portal-wlr 0.7) by
// scripts/wayland-session on machines without a GPU render node, such as CI.
//
// That backend starts a cast only once the compositor's screen copy has named a DMA-BUF format
// beside the shared-memory one; wlroots (0.15) names one only when it renders on a GPU. Without a
// GPU the backend has no buffer allocator for DMA-BUFs either, so it offers PipeWire shared memory
// alone and every frame goes that way: the format named here is never used for a buffer. This
// passes each frame's shared-memory format on as its DMA-BUF format, which is all the check wants.
//
// It takes over wl_proxy_add_listener: for screen-copy frames it puts its own handler in front of
// the backend's `buffer` event. Only the portal backend loads it; the app and the compositor
// never do.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>
#include <wayland-client-core.h>

// zwlr_screencopy_frame_v1's events, in the protocol's order.
struct frame_listener {
    void (*buffer)(void*, struct wl_proxy*, uint32_t format, uint32_t width, uint32_t height, uint32_t stride);
    void (*flags)(void);
    void (*ready)(void);
    void (*failed)(void);
    void (*damage)(void);
    void (*linux_dmabuf)(void*, struct wl_proxy*, uint32_t format, uint32_t width, uint32_t height);
    void (*buffer_done)(void);
};

// The backend has one listener for all its frames, and one thread.
static const struct frame_listener* backend;
static struct frame_listener wrapped;

// wl_shm names its two first formats 0 and 1; the others are DRM fourcc codes already.
static uint32_t drm_format(uint32_t shm_format) {
    if (shm_format == 0) return 0x34325241;  // ARGB8888, "AR24"
    if (shm_format == 1) return 0x34325258;  // XRGB8888, "XR24"
    return shm_format;
}

static void buffer(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width, uint32_t height,
                   uint32_t stride) {
    backend->buffer(data, frame, format, width, height, stride);
    // The DMA-BUF event exists from version 3 on; the backend waits for it only there.
    if (wl_proxy_get_version(frame) >= 3 && backend->linux_dmabuf)
        backend->linux_dmabuf(data, frame, drm_format(format), width, height);
}

int wl_proxy_add_listener(struct wl_proxy* proxy, void (**implementation)(void), void* data) {
    static int (*next)(struct wl_proxy*, void (**)(void), void*);
    if (!next) *(void**)&next = dlsym(RTLD_NEXT, "wl_proxy_add_listener");
    if (strcmp(wl_proxy_get_class(proxy), "zwlr_screencopy_frame_v1") == 0) {
        backend = (const struct frame_listener*)implementation;
        wrapped = *backend;
        wrapped.buffer = buffer;
        implementation = (void (**)(void))&wrapped;
    }
    return next(proxy, implementation, data);
}
