// A small native Wayland client for the tests and benchmarks of the Wayland desktop: one window
// (xdg-shell, shared-memory buffers) whose picture moves at every frame the compositor asks for,
// so that a recording of the screen can tell it from a still or black picture.
//
//   vistrel-moving-client [--ready PATH]
//
// The picture: eight wide, saturated colour bands that slide one pixel to the right per frame, and
// a white square that crosses the window. With --ready it writes "ready\n" to PATH (a FIFO the
// caller waits on) once the compositor has shown its first frame. It runs until the compositor
// closes the window or the connection, or it is killed.
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

// One shared-memory picture, busy from the moment it is attached until the compositor's release
// event; it is not painted while busy.
struct buffer {
    struct wl_buffer* buffer;
    uint32_t* pixels;
    bool busy;
};

// All client state. width and height are the current buffer size, 640 × 480 until a configure
// gives another; pending_* hold the latest toplevel size until the surface configure applies it.
static struct {
    struct wl_compositor* compositor;
    struct wl_shm* shm;
    struct xdg_wm_base* wm_base;
    struct wl_surface* surface;
    struct xdg_surface* xdg_surface;
    struct xdg_toplevel* toplevel;
    struct buffer buffers[2];
    int width, height;
    int pending_width, pending_height;
    bool configured, closed;
    uint32_t frame;
    const char* ready_path;
    bool ready_told;
} app = {.width = 640, .height = 480};

static void registry_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                            uint32_t version) {
    (void)data;
    (void)version;
    // Only the three globals the client needs are bound, each at version 1; main checks after the
    // roundtrip that all three arrived.
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        app.compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 1);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        app.shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
        app.wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
}
static void registry_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}
static const struct wl_registry_listener registry_listener = {registry_global, registry_remove};

static void wm_ping(void* data, struct xdg_wm_base* base, uint32_t serial) {
    (void)data;
    // Without the pong the compositor may judge the client unresponsive.
    xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener wm_listener = {wm_ping};

static void buffer_release(void* data, struct wl_buffer* buffer) {
    (void)buffer;
    ((struct buffer*)data)->busy = false;
}
static const struct wl_buffer_listener buffer_listener = {buffer_release};

static void drop_buffers(void) {
    for (int i = 0; i < 2; ++i) {
        struct buffer* b = &app.buffers[i];
        if (b->buffer) wl_buffer_destroy(b->buffer);
        // The mapping was made at the current size, so this must run before width and height
        // change.
        if (b->pixels) munmap(b->pixels, (size_t)app.width * (size_t)app.height * 4);
        memset(b, 0, sizeof *b);
    }
}

// Answers a buffer the compositor does not hold, creating its memory and wl_buffer at the current
// size on first use; NULL when both are busy or allocation fails.
static struct buffer* free_buffer(void) {
    for (int i = 0; i < 2; ++i) {
        struct buffer* b = &app.buffers[i];
        if (b->busy) continue;
        if (!b->buffer) {
            const size_t size = (size_t)app.width * (size_t)app.height * 4;
            int fd = memfd_create("moving-client", MFD_CLOEXEC);
            if (fd < 0 || ftruncate(fd, (off_t)size) != 0) return NULL;
            b->pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (b->pixels == MAP_FAILED) return NULL;
            struct wl_shm_pool* pool = wl_shm_create_pool(app.shm, fd, (int32_t)size);
            b->buffer = wl_shm_pool_create_buffer(pool, 0, app.width, app.height, app.width * 4, WL_SHM_FORMAT_XRGB8888);
            // The pool and the descriptor can go once the buffer exists; the buffer and the
            // mapping keep the memory.
            wl_shm_pool_destroy(pool);
            close(fd);
            wl_buffer_add_listener(b->buffer, &buffer_listener, b);
        }
        return b;
    }
    return NULL;
}

static void paint(uint32_t* pixels) {
    static const uint32_t bands[] = {0xE53935, 0xFB8C00, 0xFDD835, 0x43A047, 0x00ACC1, 0x1E88E5, 0x8E24AA, 0xD81B60};
    // Held at 1 at least, so widths under 8 still divide.
    const int band = app.width / 8 > 0 ? app.width / 8 : 1;
    const int square = app.height / 5;
    // The square moves 7 pixels a frame and wraps within width - square: at 640 × 480 it is 96
    // pixels wide and at frame 100 stands at 700 mod 544 = 156.
    const int sx = (int)(app.frame * 7 % (uint32_t)(app.width > square ? app.width - square : 1));
    const int sy = (app.height - square) / 2;
    for (int y = 0; y < app.height; ++y) {
        uint32_t* row = pixels + (size_t)y * (size_t)app.width;
        // Outside the square, pixel x at frame f takes band ((x + f) / band) mod 8, so the bands
        // shift one pixel per frame.
        for (int x = 0; x < app.width; ++x) {
            if (x >= sx && x < sx + square && y >= sy && y < sy + square)
                row[x] = 0xFFFFFF;
            else
                row[x] = bands[((x + (int)app.frame) / band) % 8];
        }
    }
}

static void draw(void);

static void frame_done(void* data, struct wl_callback* callback, uint32_t time) {
    (void)data;
    (void)time;
    wl_callback_destroy(callback);
    // The first frame callback means the compositor showed the first committed picture, so ready
    // is written once, here; opening a FIFO for writing waits until the caller opens it for
    // reading.
    if (app.ready_path && !app.ready_told) {
        app.ready_told = true;
        FILE* f = fopen(app.ready_path, "w");
        if (f) {
            fputs("ready\n", f);
            fclose(f);
        }
    }
    ++app.frame;
    // draw asks for the next callback, which keeps the loop going.
    draw();
}
static const struct wl_callback_listener frame_listener = {frame_done};

static void draw(void) {
    struct buffer* b = free_buffer();
    // A frame callback is asked for even when no buffer is free, so drawing resumes at the next
    // frame; that commit then carries no new picture.
    struct wl_callback* callback = wl_surface_frame(app.surface);
    wl_callback_add_listener(callback, &frame_listener, NULL);
    if (b) {
        paint(b->pixels);
        wl_surface_attach(app.surface, b->buffer, 0, 0);
        wl_surface_damage(app.surface, 0, 0, app.width, app.height);
        b->busy = true;
    }
    wl_surface_commit(app.surface);
}

static void surface_configure(void* data, struct xdg_surface* surface, uint32_t serial) {
    (void)data;
    xdg_surface_ack_configure(surface, serial);
    // A zero size leaves the choice to the client, and the current size is kept; a change drops
    // the buffers, which free_buffer rebuilds at the new size on the next draw.
    if (app.pending_width > 0 && app.pending_height > 0 &&
        (app.pending_width != app.width || app.pending_height != app.height)) {
        drop_buffers();
        app.width = app.pending_width;
        app.height = app.pending_height;
    }
    // Only the first configure starts drawing; after that the frame callbacks drive it.
    if (!app.configured) {
        app.configured = true;
        draw();
    }
}
static const struct xdg_surface_listener surface_listener = {surface_configure};

static void toplevel_configure(void* data, struct xdg_toplevel* toplevel, int32_t width, int32_t height,
                               struct wl_array* states) {
    (void)data;
    (void)toplevel;
    (void)states;
    app.pending_width = width;
    app.pending_height = height;
}
static void toplevel_close(void* data, struct xdg_toplevel* toplevel) {
    (void)data;
    (void)toplevel;
    app.closed = true;
}
static const struct xdg_toplevel_listener toplevel_listener = {.configure = toplevel_configure, .close = toplevel_close};

int main(int argc, char** argv) {
    // --ready needs a following argument; a final --ready without one is ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (strcmp(argv[i], "--ready") == 0) app.ready_path = argv[++i];
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "moving-client: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    // The roundtrip returns once the compositor has announced its globals to registry_global.
    wl_display_roundtrip(display);
    if (!app.compositor || !app.shm || !app.wm_base) {
        fprintf(stderr, "moving-client: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 1;
    }
    xdg_wm_base_add_listener(app.wm_base, &wm_listener, NULL);
    app.surface = wl_compositor_create_surface(app.compositor);
    app.xdg_surface = xdg_wm_base_get_xdg_surface(app.wm_base, app.surface);
    xdg_surface_add_listener(app.xdg_surface, &surface_listener, NULL);
    app.toplevel = xdg_surface_get_toplevel(app.xdg_surface);
    xdg_toplevel_add_listener(app.toplevel, &toplevel_listener, NULL);
    xdg_toplevel_set_title(app.toplevel, "vistrel-moving-client");
    xdg_toplevel_set_app_id(app.toplevel, "vistrel-moving-client");
    // A first commit without a buffer makes the compositor send the first configure, which starts
    // drawing.
    wl_surface_commit(app.surface);
    // Dispatch blocks for events and runs their handlers; the loop ends on close or when the
    // connection fails.
    while (!app.closed && wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
