#include "av/PixelTransferSession.h"

#include <libyuv.h>

#include <algorithm>

namespace av {

namespace {

struct Planes {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int strideY, strideU, strideV;
};

// The I420 planes of `b` from (x, y) on; x and y even.
Planes planesAt(PixelBuffer& b, int x, int y) {
    return Planes{b.baseAddressOfPlane(0) + size_t(y) * b.bytesPerRowOfPlane(0) + x,
                  b.baseAddressOfPlane(1) + size_t(y / 2) * b.bytesPerRowOfPlane(1) + x / 2,
                  b.baseAddressOfPlane(2) + size_t(y / 2) * b.bytesPerRowOfPlane(2) + x / 2,
                  b.bytesPerRowOfPlane(0), b.bytesPerRowOfPlane(1), b.bytesPerRowOfPlane(2)};
}

uint8_t* bgraAt(PixelBuffer& b, int x, int y) { return b.baseAddress() + size_t(y) * b.bytesPerRow() + size_t(x) * 4; }

}  // namespace

PixelBuffer& PixelTransferSession::scratch(std::unique_ptr<PixelBuffer>& slot, int width, int height,
                                           PixelFormat format) {
    if (!slot || slot->width() != width || slot->height() != height || slot->pixelFormat() != format)
        slot = std::make_unique<PixelBuffer>(width, height, format);
    return *slot;
}

bool PixelTransferSession::transfer(const uint8_t* src, int srcBytesPerRow, int srcWidth, int srcHeight,
                                    PixelBuffer& dst, Area area, bool turn) {
    const bool planar = dst.pixelFormat() == PixelFormat::I420;
    if (!src || srcWidth <= 0 || srcHeight <= 0 || area.width <= 0 || area.height <= 0 || area.x < 0 ||
        area.y < 0 || area.x + area.width > dst.width() || area.y + area.height > dst.height())
        return false;
    if (planar && ((area.x | area.y | area.width | area.height) & 1)) return false;

    // The image at the size it has in the area before any turn.
    const int w = turn ? area.height : area.width;
    const int h = turn ? area.width : area.height;
    if (!turn && !planar) {
        libyuv::ARGBScale(src, srcBytesPerRow, srcWidth, srcHeight, bgraAt(dst, area.x, area.y), dst.bytesPerRow(),
                          w, h, libyuv::kFilterBox);
        return true;
    }
    if (!planar) {
        const uint8_t* image = src;
        int imageStride = srcBytesPerRow;
        if (srcWidth != w || srcHeight != h) {
            PixelBuffer& scaled = scratch(scaled_, w, h, PixelFormat::BGRA);
            libyuv::ARGBScale(src, srcBytesPerRow, srcWidth, srcHeight, scaled.baseAddress(), scaled.bytesPerRow(), w,
                              h, libyuv::kFilterBox);
            image = scaled.baseAddress();
            imageStride = scaled.bytesPerRow();
        }
        libyuv::ARGBRotate(image, imageStride, bgraAt(dst, area.x, area.y), dst.bytesPerRow(), w, h, libyuv::kRotate270);
        return true;
    }
    const Planes to = planesAt(dst, area.x, area.y);
    const bool scale = srcWidth != w || srcHeight != h;
    if (!scale && !turn) {
        libyuv::ARGBToI420(src, srcBytesPerRow, to.y, to.strideY, to.u, to.strideU, to.v, to.strideV, w, h);
        return true;
    }
    // A reduction, the screen's case every frame, goes in one pass with no BGRA image between.
    if (scale && I420Reducer::handles(srcWidth, srcHeight, w, h)) {
        reducer_.reduce(src, srcBytesPerRow, srcWidth, srcHeight, dst, area.x, area.y, w, h, turn);
        return true;
    }
    // Otherwise a band of rows at a time: scaled, converted and turned while its rows are still
    // in the cache, so no image of the whole area goes out to memory and back between the steps. The
    // scratch images are a band high. A band's turned rows are whole columns of the area: the
    // image's top row becomes its left column.
    PixelBuffer* scaledBand = scale ? &scratch(scaled_, w, kBandRows, PixelFormat::BGRA) : nullptr;
    PixelBuffer* planarBand = turn ? &scratch(planar_, w, kBandRows, PixelFormat::I420) : nullptr;
    for (int top = 0; top < h; top += kBandRows) {
        const int rows = std::min(kBandRows, h - top);
        const uint8_t* band = src + size_t(top) * srcBytesPerRow;
        int bandStride = srcBytesPerRow;
        if (scale) {
            // The clip writes rows `top`.. of a whole destination image; that image's origin is
            // placed so that they land in the band.
            auto* origin = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(scaledBand->baseAddress()) -
                                                      uintptr_t(top) * uintptr_t(scaledBand->bytesPerRow()));
            libyuv::ARGBScaleClip(src, srcBytesPerRow, srcWidth, srcHeight, origin, scaledBand->bytesPerRow(), w, h, 0,
                                  top, w, rows, libyuv::kFilterBox);
            band = scaledBand->baseAddress();
            bandStride = scaledBand->bytesPerRow();
        }
        if (!turn) {
            const Planes into = planesAt(dst, area.x, area.y + top);
            libyuv::ARGBToI420(band, bandStride, into.y, into.strideY, into.u, into.strideU, into.v, into.strideV, w,
                               rows);
            continue;
        }
        // Turning the planar band moves 1.5 bytes a pixel where the BGRA one would move 4.
        const Planes from = planesAt(*planarBand, 0, 0);
        libyuv::ARGBToI420(band, bandStride, from.y, from.strideY, from.u, from.strideU, from.v, from.strideV, w, rows);
        const Planes into = planesAt(dst, area.x + top, area.y);
        libyuv::I420Rotate(from.y, from.strideY, from.u, from.strideU, from.v, from.strideV, into.y, into.strideY,
                           into.u, into.strideU, into.v, into.strideV, w, rows, libyuv::kRotate270);
    }
    return true;
}

bool PixelTransferSession::transfer(const PixelBuffer& src, PixelBuffer& dst) {
    if (src.pixelFormat() != PixelFormat::BGRA) return false;
    return transfer(src.baseAddress(), src.bytesPerRow(), src.width(), src.height(), dst,
                    Area{0, 0, dst.width(), dst.height()});
}

void PixelTransferSession::fillBlack(PixelBuffer& dst, Area area) {
    area.width = std::min(area.width, dst.width() - area.x);
    area.height = std::min(area.height, dst.height() - area.y);
    if (area.width <= 0 || area.height <= 0 || area.x < 0 || area.y < 0) return;
    if (dst.pixelFormat() == PixelFormat::BGRA) {
        libyuv::ARGBRect(dst.baseAddress(), dst.bytesPerRow(), area.x, area.y, area.width, area.height, 0xFF000000u);
        return;
    }
    libyuv::I420Rect(dst.baseAddressOfPlane(0), dst.bytesPerRowOfPlane(0), dst.baseAddressOfPlane(1),
                     dst.bytesPerRowOfPlane(1), dst.baseAddressOfPlane(2), dst.bytesPerRowOfPlane(2), area.x & ~1,
                     area.y & ~1, (area.width + 1) & ~1, (area.height + 1) & ~1, 16, 128, 128);
}

}  // namespace av
