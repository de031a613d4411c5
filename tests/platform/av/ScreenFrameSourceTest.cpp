#include "Xvfb.h"
#include "av/ScreenFrameSource.h"

#include <gtest/gtest.h>
// After the test framework: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace {

uint8_t lumaAt(const av::PixelBuffer& b, int x, int y) {
    return b.baseAddressOfPlane(0)[size_t(y) * b.bytesPerRowOfPlane(0) + size_t(x)];
}

// The real grab on a private X server: a landscape desktop, its top half white and its bottom
// half grey, lands in the portrait frame turned a quarter counter-clockwise (top to the left),
// scaled straight to the frame's size, with the letterbox bar black.
TEST(ScreenFrameSource, GrabsTheDesktopTurnedAndScaledIntoTheWritersFrame) {
    if (!testsupport::Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
    testsupport::Xvfb xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.start(error, "1920x1080x24")) << error;
    Display* x = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(x, nullptr);
    Window root = DefaultRootWindow(x);
    GC gc = XCreateGC(x, root, 0, nullptr);
    XSetForeground(x, gc, 0xFFFFFF);
    XFillRectangle(x, root, gc, 0, 0, 1920, 540);
    XSetForeground(x, gc, 0x808080);
    XFillRectangle(x, root, gc, 0, 540, 1920, 540);
    XSync(x, False);

    setenv("DISPLAY", xvfb.display().c_str(), 1);
    av::ScreenFrameSource source;
    ASSERT_TRUE(source.open(640, 1136));
    unsetenv("DISPLAY");
    struct Case {
        int width, height;  // the writer's frame: full size, and a quality level's
        int placedWidth;    // of the turned desktop; the rest is the bar on the right
    };
    for (Case c : {Case{640, 1136, 638}, Case{540, 958, 538}}) {
        SCOPED_TRACE(c.width);
        av::PixelBuffer frame(c.width, c.height, av::PixelFormat::I420);
        std::memset(frame.baseAddressOfPlane(0), 77, size_t(frame.bytesPerRowOfPlane(0)) * size_t(c.height));
        ASSERT_TRUE(source.captureFrame(frame));
        for (int y : {10, c.height / 2, c.height - 10}) {
            EXPECT_GT(lumaAt(frame, c.placedWidth / 4, y), 225) << y;                // desktop top: white
            EXPECT_NEAR(lumaAt(frame, c.placedWidth * 3 / 4, y), 126, 6) << y;     // bottom: grey
            EXPECT_EQ(lumaAt(frame, c.width - 1, y), 16) << y;                      // bar: black
        }
    }
    XFreeGC(x, gc);
    XCloseDisplay(x);
}

}  // namespace
