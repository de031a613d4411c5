/*
 * Grabs the whole X11 root window into a shared-memory image and places it into each frame the
 * caller passes. open builds the display connection, the XShm image and its segment, all held in
 * X11 and torn down by its destructor. captureFrame needs a successful open, copies the screen and
 * hands it to compose, which uses fit to scale, turn and letterbox it.
 */
#include "av/ScreenFrameSource.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>

namespace av {

struct ScreenFrameSource::X11 {
    Display* display = nullptr;
    Window root = 0;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool attached = false;
    int width = 0;
    int height = 0;

    // Torn down in reverse: the server detaches the segment before the image and the local mapping
    // go, and the display closes last. A failed shmat leaves shmaddr at -1, which is skipped.
    ~X11() {
        if (attached) XShmDetach(display, &shm);
        if (image) XDestroyImage(image);
        if (shm.shmaddr && shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm.shmaddr);
        if (display) XCloseDisplay(display);
    }
};

ScreenFrameSource::ScreenFrameSource() = default;

ScreenFrameSource::~ScreenFrameSource() = default;

// Worked case: a 1920×1200 desktop into a 720×1280 frame turns. Standing, it is 1200×1920, scale
// min(0.6, 0.667)=0.6, placed 720×1152, offsetY (1280−1152)/2=64, offsetX 0, giving
// scaledWidth×scaledHeight 1152×720.
ScreenFrameSource::Fit ScreenFrameSource::fit(int desktopW, int desktopH, int frameW, int frameH) {
    Fit f;
    f.rotate = desktopW > desktopH && frameH > frameW;
    // Size of the desktop as it will stand in the frame.
    int standingW = f.rotate ? desktopH : desktopW;
    int standingH = f.rotate ? desktopW : desktopH;
    double scale = std::min(double(frameW) / standingW, double(frameH) / standingH);
    // Rounding, then clearing the low bit, keeps the size even; the clamp keeps it at least 2 and
    // within the frame's even size.
    int placedW = std::clamp(int(standingW * scale + 0.5) & ~1, 2, frameW & ~1);
    int placedH = std::clamp(int(standingH * scale + 0.5) & ~1, 2, frameH & ~1);
    f.offsetX = (frameW - placedW) / 2 & ~1;
    f.offsetY = (frameH - placedH) / 2 & ~1;
    f.scaledWidth = f.rotate ? placedH : placedW;
    f.scaledHeight = f.rotate ? placedW : placedH;
    return f;
}

bool ScreenFrameSource::open(int width, int height) {
    // Set first so every early return reports NoDisplay while the partly built X11 is freed by its
    // destructor; it is cleared only on success.
    failure_ = failureError(FrameSourceFailure::NoDisplay, "the X11 display cannot be read through MIT-SHM");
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
    // compose reads four bytes per pixel, so only depths whose image uses 32 bits per pixel get
    // through.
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
    // Waits until the server has handled the attach before the source counts as open.
    XSync(x->display, False);

    x_ = std::move(x);
    failure_.reset();
    return true;
}

bool ScreenFrameSource::captureFrame(PixelBuffer& frame) {
    if (!x_) return false;
    // Copies the full root window from its origin, at the screen size read in open.
    if (!XShmGetImage(x_->display, x_->root, x_->image, 0, 0, AllPlanes)) return false;
    return compose(reinterpret_cast<const uint8_t*>(x_->image->data), x_->image->bytes_per_line, x_->width,
                   x_->height, frame, transfer_);
}

bool ScreenFrameSource::compose(const uint8_t* desktop, int desktopBytesPerRow, int desktopW, int desktopH,
                                PixelBuffer& frame, PixelTransferSession& transfer) {
    const Fit f = fit(desktopW, desktopH, frame.width(), frame.height());
    // The placed image's size in the frame, after turning.
    const int placedW = f.rotate ? f.scaledHeight : f.scaledWidth;
    const int placedH = f.rotate ? f.scaledWidth : f.scaledHeight;
    // Letterbox bars, painted at every capture: frames come from a pool and are reused.
    using Area = PixelTransferSession::Area;
    // For the 64-row case in fit, top and bottom bars are 720×64 and both side bars have width 0.
    const Area bars[] = {
        {0, 0, frame.width(), f.offsetY},
        {0, f.offsetY + placedH, frame.width(), frame.height() - f.offsetY - placedH},
        {0, f.offsetY, f.offsetX, placedH},
        {f.offsetX + placedW, f.offsetY, frame.width() - f.offsetX - placedW, placedH},
    };
    for (const Area& bar : bars) PixelTransferSession::fillBlack(frame, bar);
    return transfer.transfer(desktop, desktopBytesPerRow, desktopW, desktopH, frame,
                             Area{f.offsetX, f.offsetY, placedW, placedH}, f.rotate);
}

}  // namespace av
