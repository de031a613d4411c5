#pragma once
// An immutable bitmap: 32-bit premultiplied ARGB pixels (native-endian, the renderer's format)
// with a point scale and optional stretchable caps. Unreadable input gives no image, never a crash.

#include "ui/Color.h"
#include "ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace av {
class PixelBuffer;
}

namespace ui {

class Image {
public:
    // An application image from the resources folder (and its "images" subfolder). `name` may
    // carry its extension or not; PNG, JPEG and SVG are tried, a "@2x" variant first on a
    // scale-2 screen. Kept once loaded, as the phone does.
    static std::shared_ptr<Image> named(const std::string& name);
    static std::shared_ptr<Image> withContentsOfFile(const std::string& path);
    // The format comes from the bytes themselves (PNG, JPEG or SVG).
    static std::shared_ptr<Image> withData(const std::vector<uint8_t>& data, double scale = 1);
    static std::shared_ptr<Image> withColor(const Color& color, Size size, double scale = 1);
    // Wraps premultiplied ARGB32 pixels (width × height, tightly packed).
    static std::shared_ptr<Image> withPixels(int width, int height, std::vector<uint32_t> pixels, double scale = 1);
    // A movie's picture (opaque BGRA, as the image generator and the player make them).
    static std::shared_ptr<Image> withPixelBuffer(const av::PixelBuffer& buffer, double scale = 1);
    static void clearCache();

    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    double scale() const { return scale_; }
    Size size() const { return {width_ / scale_, height_ / scale_}; }
    const std::vector<uint32_t>& pixels() const { return pixels_; }
    // Unpremultiplied colour of one pixel (clear outside the image).
    Color pixelAt(int x, int y) const;

    // The part of the image inside `rect`, in pixels, clamped to the image; null when empty.
    std::shared_ptr<Image> cropped(const Rect& pixelRect) const;
    // Redrawn at `size` points (at this image's scale unless `scale` > 0).
    std::shared_ptr<Image> scaledTo(Size size, double scale = 0) const;
    // A copy that stretches only its middle: the caps keep their size when drawn larger.
    std::shared_ptr<Image> resizable(const EdgeInsets& capInsets) const;
    std::shared_ptr<Image> stretchable(int leftCapWidth, int topCapHeight) const;
    const EdgeInsets& capInsets() const { return capInsets_; }
    bool isResizable() const { return resizable_; }

    // Encoded bytes; empty on failure. JPEG quality 0 (smallest) to 1 (best).
    std::vector<uint8_t> jpegData(double quality) const;
    std::vector<uint8_t> pngData() const;

    Image(int width, int height, std::vector<uint32_t> pixels, double scale);

private:
    int width_;
    int height_;
    std::vector<uint32_t> pixels_;
    double scale_;
    EdgeInsets capInsets_;
    bool resizable_ = false;
};

}  // namespace ui
