#include "av/ScreenFrameSource.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace av {

struct ScreenFrameSource::X11 {
    Display* display = nullptr;
    Window root = 0;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool attached = false;
    int width = 0;
    int height = 0;

    ~X11() {
        if (attached) XShmDetach(display, &shm);
        if (image) XDestroyImage(image);
        if (shm.shmaddr && shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm.shmaddr);
        if (display) XCloseDisplay(display);
    }
};

ScreenFrameSource::ScreenFrameSource() = default;

ScreenFrameSource::~ScreenFrameSource() { sws_freeContext(sws_); }

ScreenFrameSource::Fit ScreenFrameSource::fit(int desktopW, int desktopH, int frameW, int frameH) {
    Fit f;
    f.rotate = desktopW > desktopH && frameH > frameW;
    // Size of the desktop as it will stand in the frame.
    int standingW = f.rotate ? desktopH : desktopW;
    int standingH = f.rotate ? desktopW : desktopH;
    double scale = std::min(double(frameW) / standingW, double(frameH) / standingH);
    int placedW = std::clamp(int(standingW * scale + 0.5), 1, frameW);
    int placedH = std::clamp(int(standingH * scale + 0.5), 1, frameH);
    f.offsetX = (frameW - placedW) / 2;
    f.offsetY = (frameH - placedH) / 2;
    f.scaledWidth = f.rotate ? placedH : placedW;
    f.scaledHeight = f.rotate ? placedW : placedH;
    return f;
}

void ScreenFrameSource::rotateCounterClockwise(const uint8_t* src, int srcBytesPerRow, int w, int h, uint8_t* dst,
                                               int dstBytesPerRow, int dstX, int dstY) {
    // Source (x, y) goes to (y, w - 1 - x). Walk in tiles so both sides stay in cache.
    constexpr int kTile = 32;
    for (int y0 = 0; y0 < h; y0 += kTile) {
        for (int x0 = 0; x0 < w; x0 += kTile) {
            int y1 = std::min(h, y0 + kTile), x1 = std::min(w, x0 + kTile);
            for (int y = y0; y < y1; ++y) {
                auto* s = reinterpret_cast<const uint32_t*>(src + size_t(y) * srcBytesPerRow);
                for (int x = x0; x < x1; ++x) {
                    auto* d = reinterpret_cast<uint32_t*>(dst + size_t(dstY + w - 1 - x) * dstBytesPerRow);
                    d[dstX + y] = s[x];
                }
            }
        }
    }
}

bool ScreenFrameSource::open(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    auto x = std::make_unique<X11>();
    x->display = XOpenDisplay(nullptr);
    if (!x->display) return false;
    if (!XShmQueryExtension(x->display)) return false;
    int screen = DefaultScreen(x->display);
    x->root = RootWindow(x->display, screen);
    x->width = DisplayWidth(x->display, screen);
    x->height = DisplayHeight(x->display, screen);
    int depth = DefaultDepth(x->display, screen);
    if (depth != 24 && depth != 32) return false;
    x->image = XShmCreateImage(x->display, DefaultVisual(x->display, screen), unsigned(depth), ZPixmap, nullptr,
                               &x->shm, unsigned(x->width), unsigned(x->height));
    if (!x->image || x->image->bits_per_pixel != 32) return false;
    x->shm.shmid = shmget(IPC_PRIVATE, size_t(x->image->bytes_per_line) * size_t(x->height), IPC_CREAT | 0600);
    if (x->shm.shmid < 0) return false;
    x->shm.shmaddr = x->image->data = static_cast<char*>(shmat(x->shm.shmid, nullptr, 0));
    shmctl(x->shm.shmid, IPC_RMID, nullptr);  // freed once both sides detach
    if (x->shm.shmaddr == reinterpret_cast<char*>(-1)) return false;
    x->shm.readOnly = False;
    if (!XShmAttach(x->display, &x->shm)) return false;
    x->attached = true;
    XSync(x->display, False);

    fit_ = fit(x->width, x->height, width, height);
    scaled_.assign(size_t(fit_.scaledWidth) * size_t(fit_.scaledHeight) * 4, 0);
    sws_ = sws_getCachedContext(sws_, x->width, x->height, AV_PIX_FMT_BGRA, fit_.scaledWidth, fit_.scaledHeight,
                                AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) return false;
    surface_ = std::make_unique<PixelBuffer>(width, height);
    // Letterbox bars: opaque black, drawn once; captures only overwrite the image area.
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(surface_->baseAddress() + size_t(y) * surface_->bytesPerRow());
        std::fill(row, row + width, 0xFF000000u);
    }
    x_ = std::move(x);
    return true;
}

bool ScreenFrameSource::captureFrame() {
    if (!x_ || !surface_) return false;
    if (!XShmGetImage(x_->display, x_->root, x_->image, 0, 0, AllPlanes)) return false;
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(x_->image->data)};
    int srcStride[1] = {x_->image->bytes_per_line};
    uint8_t* out = surface_->baseAddress();
    int outStride = surface_->bytesPerRow();
    if (fit_.rotate) {
        uint8_t* dst[1] = {scaled_.data()};
        int dstStride[1] = {fit_.scaledWidth * 4};
        sws_scale(sws_, src, srcStride, 0, x_->height, dst, dstStride);
        rotateCounterClockwise(scaled_.data(), fit_.scaledWidth * 4, fit_.scaledWidth, fit_.scaledHeight, out,
                               outStride, fit_.offsetX, fit_.offsetY);
    } else {
        uint8_t* dst[1] = {out + size_t(fit_.offsetY) * outStride + size_t(fit_.offsetX) * 4};
        int dstStride[1] = {outStride};
        sws_scale(sws_, src, srcStride, 0, x_->height, dst, dstStride);
    }
    return true;
}

}  // namespace av
