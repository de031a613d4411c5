/*
 * Builds Image objects whose pixels are 32-bit words with alpha in the top byte and premultiplied
 * red, green and blue below, the layout of cairo's ARGB32 surfaces. Encoded bytes are sniffed and
 * sent to cairo for PNG, libavcodec for JPEG or librsvg for SVG, each held to one pixel limit.
 * named() searches the resource directories and keeps hits in a mutex-guarded cache. The other
 * methods derive new Images (crops, rescales, solid colours, resizable copies) or encode back to
 * PNG or JPEG, borrowing a cairo surface over the pixel vector only for the length of a call.
 */
#include "ui/Image.h"

#include "av/LibraryLogs.h"
#include "av/PictureConverter.h"
#include "av/PixelBuffer.h"

#include "base/FileManager.h"
#include "base/Log.h"
#include "base/Settings.h"
#include "ui/Screen.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

namespace ui {

namespace {

enum class Format { Unknown, Png, Jpeg, Svg };

// Far beyond any picture the app shows; a file claiming more is refused rather than allowed to
// exhaust memory.
constexpr double kMaxPixels = 64.0 * 1024 * 1024;
// The product is taken in double, so a huge claimed size can't overflow: 8192 × 8192 is exactly
// the limit and passes, while 8193 × 8192 is refused.
bool tooLarge(double w, double h) {
    return w * h > kMaxPixels;
}

Format sniff(const std::vector<uint8_t>& d) {
    if (d.size() >= 8 && std::memcmp(d.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return Format::Png;
    if (d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return Format::Jpeg;
    // Only the first 1024 bytes are searched, so an SVG whose tag starts later is Unknown.
    std::string head(d.begin(), d.begin() + long(std::min<size_t>(d.size(), 1024)));
    if (head.find("<svg") != std::string::npos) return Format::Svg;
    return Format::Unknown;
}

std::shared_ptr<Image> fromSurface(cairo_surface_t* s, double scale) {
    // An error surface or an empty one yields null; the caller still owns and destroys s.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    if (w <= 0 || h <= 0) return nullptr;
    bool opaque = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24;
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < h; ++y) {
        // Copied row by row because cairo's stride can be wider than w × 4 bytes.
        std::memcpy(&px[size_t(y) * size_t(w)], data + size_t(y) * size_t(stride), size_t(w) * 4);
        // RGB24 leaves the top byte unspecified, so it is forced to full alpha.
        if (opaque)
            for (int x = 0; x < w; ++x) px[size_t(y) * size_t(w) + size_t(x)] |= 0xFF000000u;
    }
    return std::make_shared<Image>(w, h, std::move(px), scale);
}

struct Reader {
    const std::vector<uint8_t>* data;
    size_t pos = 0;
};

cairo_status_t readChunk(void* closure, unsigned char* out, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    // A request that runs past the end is a read error, so a truncated stream ends as an error
    // surface and then a null Image.
    if (r->pos + length > r->data->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data->data() + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The width and height are read big-endian at offsets 16 and 20, after the 8-byte signature and
// the chunk's length and type fields; that is why fewer than 24 bytes are refused.
std::shared_ptr<Image> decodePng(const std::vector<uint8_t>& d, double scale) {
    // The header chunk comes first and names the size: a file past the limit is refused before
    // anything is inflated, since a few hundred kilobytes of zeros fill gigabytes of pixels.
    if (d.size() < 24 || std::memcmp(d.data() + 12, "IHDR", 4) != 0 ||
        tooLarge(double(bigEndian32(d.data() + 16)), double(bigEndian32(d.data() + 20))))
        return nullptr;
    Reader r{&d};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readChunk, &r);
    auto image = fromSurface(s, scale);
    cairo_surface_destroy(s);
    return image;
}

std::shared_ptr<Image> decodeJpeg(const std::vector<uint8_t>& d, double scale) {
    av::routeLibraryLogs();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    if (!codec) return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->max_pixels = int64_t(kMaxPixels);  // the decoder refuses before allocating
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::shared_ptr<Image> image;
    // libavcodec needs AV_INPUT_BUFFER_PADDING_SIZE zeroed bytes after the input, so a padded copy
    // is sent while pkt->size stays the real length.
    std::vector<uint8_t> padded(d);
    padded.resize(d.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    pkt->data = padded.data();
    pkt->size = int(d.size());
    if (avcodec_open2(ctx, codec, nullptr) == 0 && avcodec_send_packet(ctx, pkt) == 0) {
        // Sending null drains the decoder, so the single frame of a one-picture stream can be
        // received.
        avcodec_send_packet(ctx, nullptr);
        if (avcodec_receive_frame(ctx, frame) == 0 && frame->width > 0 && frame->height > 0 &&
            !tooLarge(frame->width, frame->height)) {
            int w = frame->width, h = frame->height;
            std::vector<uint32_t> px(size_t(w) * size_t(h));
            av::PictureConverter converter;
            if (converter.toBGRA(*frame, w, h, reinterpret_cast<uint8_t*>(px.data()), w * 4)) {
                // JPEG has no alpha, so every pixel is made opaque, which also makes each word a
                // valid premultiplied value.
                for (auto& p : px) p |= 0xFF000000u;
                image = std::make_shared<Image>(w, h, std::move(px), scale);
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return image;
}

std::shared_ptr<Image> decodeSvg(const std::vector<uint8_t>& d, double scale) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(d.data(), gsize(d.size()), &error);
    if (!handle) {
        if (error) g_error_free(error);
        return nullptr;
    }
    gdouble w = 0, h = 0;
    // Falls back to the whole document's logical geometry when no usable intrinsic size is
    // declared.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || w <= 0 || h <= 0) {
        RsvgRectangle ink, logical;
        if (rsvg_handle_get_geometry_for_element(handle, nullptr, &ink, &logical, nullptr)) {
            w = logical.width;
            h = logical.height;
        }
    }
    std::shared_ptr<Image> image;
    if (w > 0 && h > 0 && !tooLarge(w * scale, h * scale)) {
        // Sizes are in points and the surface is ceil(size × scale) pixels: a 24 × 24 SVG at scale
        // 2 renders into 48 × 48 pixels, and the Image keeps scale 2.
        int pw = int(std::ceil(w * scale)), ph = int(std::ceil(h * scale));
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
        cairo_t* cr = cairo_create(s);
        RsvgRectangle viewport{0, 0, double(pw), double(ph)};
        if (rsvg_handle_render_document(handle, cr, &viewport, nullptr)) image = fromSurface(s, scale);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
    g_object_unref(handle);
    return image;
}

std::vector<uint8_t> readFile(const std::string& path) {
    auto text = base::files::readFile(path);
    if (!text) return {};
    return std::vector<uint8_t>(text->begin(), text->end());
}

std::shared_ptr<Image> decode(const std::vector<uint8_t>& d, double scale) {
    switch (sniff(d)) {
        case Format::Png:
            return decodePng(d, scale);
        case Format::Jpeg:
            return decodeJpeg(d, scale);
        case Format::Svg:
            return decodeSvg(d, scale);
        case Format::Unknown:
            return nullptr;
    }
    return nullptr;
}

// Keyed by the name exactly as asked, so "icon" and "icon.png" are separate entries even when they
// resolve to the same file.
std::mutex gCacheMutex;
std::map<std::string, std::shared_ptr<Image>> gCache;

// A surface over the image's pixels, for drawing from them; cairo only reads a source.
cairo_surface_t* surfaceOf(const Image& image) {
    return cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.pixels().data())), CAIRO_FORMAT_ARGB32,
        image.pixelWidth(), image.pixelHeight(), image.pixelWidth() * 4);
}

}  // namespace

Image::Image(int width, int height, std::vector<uint32_t> pixels, double scale)
    : width_(width), height_(height), pixels_(std::move(pixels)), scale_(scale > 0 ? scale : 1) {}

std::shared_ptr<Image> Image::withPixelBuffer(const av::PixelBuffer& buffer, double scale) {
    int w = buffer.width(), h = buffer.height();
    if (w <= 0 || h <= 0) return nullptr;
    // BGRA bytes are native-endian ARGB words on this little-endian platform; opaque pixels are
    // premultiplied already.
    std::vector<uint32_t> pixels(size_t(w) * h);
    // Copied row by row because bytesPerRow may include padding past w × 4 bytes.
    for (int y = 0; y < h; ++y)
        std::memcpy(pixels.data() + size_t(y) * w, buffer.baseAddress() + size_t(y) * buffer.bytesPerRow(),
                    size_t(w) * 4);
    return std::make_shared<Image>(w, h, std::move(pixels), scale);
}

std::shared_ptr<Image> Image::withPixels(int width, int height, std::vector<uint32_t> pixels, double scale) {
    // The vector must hold exactly width × height words; any other length gives null.
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height)) return nullptr;
    return std::make_shared<Image>(width, height, std::move(pixels), scale);
}

std::shared_ptr<Image> Image::withData(const std::vector<uint8_t>& data, double scale) {
    if (data.empty()) return nullptr;
    return decode(data, scale);
}

std::shared_ptr<Image> Image::withContentsOfFile(const std::string& path) {
    auto data = readFile(path);
    if (data.empty()) return nullptr;
    std::string stem = std::filesystem::path(path).stem().string();
    double scale = stem.ends_with("@3x") ? 3 : stem.ends_with("@2x") ? 2 : 1;
    // An SVG has no fixed pixels, so it ignores the suffix and is rendered at the screen's scale.
    if (sniff(data) == Format::Svg) scale = Screen::scale();
    return decode(data, scale);
}

std::shared_ptr<Image> Image::named(const std::string& name) {
    if (name.empty()) return nullptr;
    {
        std::lock_guard lock(gCacheMutex);
        auto it = gCache.find(name);
        // The lock is held only for this lookup and the final store, not while searching and
        // decoding.
        if (it != gCache.end()) return it->second;
    }
    namespace fs = std::filesystem;
    std::string dirs[] = {base::resourcesDir(), base::resourcesDir() + "/images"};
    fs::path given(name);
    std::string ext = given.extension().string();
    bool known = ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".svg";
    // An unknown extension stays part of the stem: "x.gif" is looked for as "x.gif.png" and so on.
    std::string stem = known ? (given.parent_path() / given.stem()).string() : name;
    // A given extension is tried first; the others follow, so a picture may be drawn in another
    // format (an SVG for a name ending in ".png") without renaming what the pages ask for.
    std::vector<std::string> exts = {".png", ".jpg", ".jpeg", ".svg"};
    if (known) {
        std::erase(exts, ext);
        exts.insert(exts.begin(), ext);
    }
    // Screens at scale 2 or more try the @2x file first, others the plain one; each falls back to
    // the other.
    std::vector<std::string> suffixes =
        Screen::scale() >= 2 ? std::vector<std::string>{"@2x", ""} : std::vector<std::string>{"", "@2x"};
    std::shared_ptr<Image> image;
    for (const auto& dir : dirs) {
        for (const auto& suffix : suffixes)
            for (const auto& e : exts) {
                fs::path candidate = fs::path(dir) / (stem + suffix + e);
                std::error_code ec;
                if (fs::is_regular_file(candidate, ec) && (image = withContentsOfFile(candidate.string()))) goto found;
            }
    }
    // Misses are not cached, so a missing name searches the disk on every call.
    return nullptr;
found:
    std::lock_guard lock(gCacheMutex);
    gCache[name] = image;
    return image;
}

void Image::clearCache() {
    std::lock_guard lock(gCacheMutex);
    gCache.clear();
}

std::shared_ptr<Image> Image::withColor(const Color& c, Size size, double scale) {
    if (tooLarge(size.width * scale, size.height * scale)) return nullptr;
    // Point sizes become whole pixels by rounding up: 10.2 points at scale 1 is 11 pixels.
    int w = int(std::ceil(size.width * scale)), h = int(std::ceil(size.height * scale));
    if (w <= 0 || h <= 0) return nullptr;
    // Each channel is premultiplied by the clamped alpha. Pure red at 0.5 alpha gives a = 128 and
    // r = lround(127.5) = 128, the word 0x80800000.
    auto ch = [&](double v) {
        return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * std::clamp(c.a, 0.0, 1.0) * 255));
    };
    uint32_t a = uint32_t(std::lround(std::clamp(c.a, 0.0, 1.0) * 255));
    uint32_t pixel = (a << 24) | (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
    return std::make_shared<Image>(w, h, std::vector<uint32_t>(size_t(w) * size_t(h), pixel), scale);
}

Color Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::clear();
    uint32_t p = pixels_[size_t(y) * size_t(width_) + size_t(x)];
    double a = (p >> 24) / 255.0;
    // Channels are divided by alpha to undo premultiplication; a fully transparent pixel has no
    // colour to recover and gives clear.
    if (a == 0) return Color::clear();
    return {((p >> 16) & 0xFF) / 255.0 / a, ((p >> 8) & 0xFF) / 255.0 / a, (p & 0xFF) / 255.0 / a, a};
}

std::shared_ptr<Image> Image::cropped(const Rect& r) const {
    // The rectangle is in pixels, rounded outward and clipped to the image: minX 1.5 and maxX 3.5
    // give columns 1 to 3.
    int x0 = std::max(0, int(std::floor(r.minX()))), y0 = std::max(0, int(std::floor(r.minY())));
    int x1 = std::min(width_, int(std::ceil(r.maxX()))), y1 = std::min(height_, int(std::ceil(r.maxY())));
    if (x1 <= x0 || y1 <= y0) return nullptr;
    int w = x1 - x0, h = y1 - y0;
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        std::copy_n(&pixels_[size_t(y0 + y) * size_t(width_) + size_t(x0)], w, &px[size_t(y) * size_t(w)]);
    return std::make_shared<Image>(w, h, std::move(px), scale_);
}

std::shared_ptr<Image> Image::scaledTo(Size size, double scale) const {
    if (scale <= 0) scale = scale_;
    if (tooLarge(size.width * scale, size.height * scale)) return nullptr;
    // Pixel counts are rounded to nearest. A 100 × 50-pixel image scaled to 25 × 25 points at
    // scale 2 becomes 50 × 50 pixels, drawn with factors 0.5 across and 1 down.
    int w = int(std::lround(size.width * scale)), h = int(std::lround(size.height * scale));
    if (w <= 0 || h <= 0) return nullptr;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(out);
    cairo_surface_t* src = surfaceOf(*this);
    cairo_scale(cr, double(w) / width_, double(h) / height_);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Padding repeats the edge pixels, so filtering at the borders doesn't pull in transparent
    // samples from outside.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(src);
    auto image = fromSurface(out, scale);
    cairo_surface_destroy(out);
    return image;
}

std::shared_ptr<Image> Image::resizable(const EdgeInsets& caps) const {
    auto copy = std::make_shared<Image>(*this);
    copy->capInsets_ = caps;
    copy->resizable_ = true;
    return copy;
}

// The old form: the stretched part is the single row and column just after the caps.
std::shared_ptr<Image> Image::stretchable(int leftCapWidth, int topCapHeight) const {
    Size s = size();
    // For a 20-point-wide image at scale 2 with leftCapWidth 8, right = 20 − 8 − 0.5 = 11.5,
    // leaving one pixel column to stretch; a zero cap leaves both insets on that axis at 0.
    double right = leftCapWidth > 0 ? std::max(0.0, s.width - leftCapWidth - 1 / scale_) : 0;
    double bottom = topCapHeight > 0 ? std::max(0.0, s.height - topCapHeight - 1 / scale_) : 0;
    return resizable({double(topCapHeight), double(leftCapWidth), bottom, right});
}

std::vector<uint8_t> Image::pngData() const {
    cairo_surface_t* s = surfaceOf(*this);
    std::vector<uint8_t> out;
    // Cairo hands over the encoded PNG in pieces, and each is appended to out.
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* o = static_cast<std::vector<uint8_t>*>(closure);
            o->insert(o->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

std::vector<uint8_t> Image::jpegData(double quality) const {
    av::routeLibraryLogs();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) return {};
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width_;
    ctx->height = height_;
    ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
    ctx->time_base = {1, 25};
    // QSCALE makes the encoder use the fixed quantiser in global_quality instead of aiming at a
    // bitrate.
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    // Quality 1 maps to the encoder's finest quantiser (2), 0 to its coarsest (31).
    double q = 2 + (1 - std::clamp(quality, 0.0, 1.0)) * 29;
    // FF_QP2LAMBDA turns the quantiser into the lambda units that global_quality holds; quality
    // 0.5 gives q = 16.5.
    ctx->global_quality = int(FF_QP2LAMBDA * q);
    std::vector<uint8_t> out;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        frame->format = ctx->pix_fmt;
        frame->width = width_;
        frame->height = height_;
        frame->quality = ctx->global_quality;
        if (av_frame_get_buffer(frame, 0) == 0) {
            // Transparent parts go onto white: the premultiplied colour plus (1 - alpha) of white.
            std::vector<uint32_t> flat(pixels_.size());
            for (size_t i = 0; i < pixels_.size(); ++i) {
                // A half-transparent black pixel 0x80000000 has inv = 127, so each channel becomes
                // 127: mid grey.
                uint32_t p = pixels_[i], inv = 255 - (p >> 24);
                auto ch = [&](int shift) { return std::min<uint32_t>(255, ((p >> shift) & 0xFF) + inv) << shift; };
                flat[i] = 0xFF000000u | ch(16) | ch(8) | ch(0);
            }
            av::PictureConverter converter;
            if (converter.fromBGRA(reinterpret_cast<const uint8_t*>(flat.data()), width_ * 4, width_, height_,
                                   *frame)) {
                frame->pts = 0;
                // Sending null after the frame drains the encoder so its single packet can be
                // received; any failure leaves out empty.
                if (avcodec_send_frame(ctx, frame) == 0 && avcodec_send_frame(ctx, nullptr) == 0 &&
                    avcodec_receive_packet(ctx, pkt) == 0)
                    out.assign(pkt->data, pkt->data + pkt->size);
            }
        }
    } else {
        // Only a failure to open the encoder is logged; other failures just return an empty
        // vector.
        base::log::warning("JPEG encoder unavailable");
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

}  // namespace ui
