// Picture downloads (avatars, covers, posters, game icons all come through the image loader) fed
// broken bodies: not a picture, cut short, headers that claim huge sizes, a picture that inflates
// past any picture shown, error statuses, wrong content types. Nothing crashes, the placeholder
// stays, nothing broken is cached in memory or on disk, and a good picture at the same address
// afterwards still shows.

#include "net/ImageLoader.h"

#include "TestSupport.h"
#include "base/Clock.h"
#include "base/FileManager.h"
#include "base/RunLoop.h"
#include "platform/net/LocalServer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using net::ImageCache;
using net::ImageLoader;

std::string bytesOf(const std::vector<uint8_t>& data) { return std::string(data.begin(), data.end()); }

uint32_t crc32(const std::string& bytes, size_t from, size_t to) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < to; ++i) {
        crc ^= uint8_t(bytes[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBig32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(value >> (24 - 8 * i));
}

std::string chunk(const std::string& type, const std::string& data) {
    std::string out(4, '\0');
    putBig32(out, 0, uint32_t(data.size()));
    out += type + data;
    out += std::string(4, '\0');
    putBig32(out, out.size() - 4, crc32(out, 4, out.size() - 4));
    return out;
}

// A PNG of `width` x `height` whose header says so and whose chunks are all sound.
std::string pngHeader(uint32_t width, uint32_t height) {
    std::string ihdr(13, '\0');
    putBig32(ihdr, 0, width);
    putBig32(ihdr, 4, height);
    ihdr[8] = 8;  // bits per sample
    ihdr[9] = 6;  // RGBA
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr);
}

// A zlib stream of `length` zero bytes in one block of fixed codes: a literal zero, then copies of
// 258 bytes from one back. Small to send, huge once inflated.
std::string zeroStream(uint64_t length) {
    std::string out = "\x78\x01";
    uint32_t bits = 0;
    int count = 0;
    auto put = [&](uint32_t value, int n) {  // least significant bit first
        for (int i = 0; i < n; ++i) {
            bits |= ((value >> i) & 1u) << count;
            if (++count == 8) {
                out += char(bits);
                bits = 0;
                count = 0;
            }
        }
    };
    auto code = [&](uint32_t value, int n) {  // Huffman codes go most significant bit first
        for (int i = n - 1; i >= 0; --i) put((value >> i) & 1u, 1);
    };
    put(1, 1);  // the last block
    put(1, 2);  // fixed codes
    code(0x30, 8);  // literal 0
    uint64_t left = length - 1;
    for (; left >= 258; left -= 258) {
        code(0xC5, 8);  // length 258
        code(0, 5);     // distance 1
    }
    for (; left > 0; --left) code(0x30, 8);
    code(0, 7);  // end of block
    if (count > 0) out += char(bits);
    std::string adler(4, '\0');
    putBig32(adler, 0, uint32_t(((length % 65521) << 16) | 1));
    return out + adler;
}

// A transparent PNG that really holds `side` x `side` pixels, in about a 1,000th of their bytes.
std::string inflatingPng(uint32_t side) {
    return pngHeader(side, side) + chunk("IDAT", zeroStream(uint64_t(side) * (1 + 4 * uint64_t(side)))) +
           chunk("IEND", "");
}

std::string withPngSize(std::string png, uint32_t width, uint32_t height) {
    putBig32(png, 16, width);
    putBig32(png, 20, height);
    putBig32(png, 29, crc32(png, 12, 29));
    return png;
}

// The first frame header's height and width changed.
std::string withJpegSize(std::string jpeg, uint16_t width, uint16_t height) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        const uint8_t marker = uint8_t(jpeg[i + 1]);
        if (uint8_t(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

std::string flipped(std::string bytes, size_t from) {
    for (size_t i = from; i < bytes.size(); i += 7) bytes[i] = char(~bytes[i]);
    return bytes;
}

class ImageDownloadFuzzTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::Clock::useReal();
        base::RunLoop::resetMain();
        const std::string folder = dir.file("Caches/images");
        loader = std::make_unique<ImageLoader>(std::make_shared<ImageCache>([folder] { return folder; }));
        placeholder = ui::Image::withColor(ui::Color::gray(), {4, 4});
    }
    void TearDown() override {
        loader.reset();
        base::RunLoop::main().runUntilIdle();
    }
    // Gives a new view the address and waits until its load has ended either way.
    std::shared_ptr<ui::ImageView> load(const std::string& url) {
        auto view = std::make_shared<ui::ImageView>();
        bool ended = false;
        loader->setImage(view, url, placeholder, [&](const auto&) { ended = true; });
        EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return ended; }, 60)) << "the load never ended";
        return view;
    }

    testsupport::TempDir dir;
    testsupport::LocalServer server;
    std::unique_ptr<ImageLoader> loader;
    std::shared_ptr<ui::Image> placeholder;
};

TEST_F(ImageDownloadFuzzTest, ABrokenPictureIsNeitherShownNorCachedAndAGoodOneStillShowsAfter) {
    const auto red = ui::Image::withColor(ui::Color::red(), {16, 12}, 1);
    const std::string png = bytesOf(red->pngData());
    const std::string jpeg = bytesOf(red->jpegData(0.7));
    ASSERT_GT(png.size(), 33u);
    ASSERT_GT(jpeg.size(), 100u);
    const struct {
        const char* what;
        std::string body;
        const char* type;
        int status;
        bool shows;
    } cases[] = {
        {"empty", "", "image/png", 200, false},
        {"an error page", "<html><body>502 Bad Gateway</body></html>", "image/png", 200, false},
        {"a server reply", R"({"result":true,"data":[]})", "application/json", 200, false},
        {"text", "\x89PNG but no more", "image/png", 200, false},
        {"a PNG signature alone", png.substr(0, 8), "image/png", 200, false},
        {"a PNG cut after its header", png.substr(0, 33), "image/png", 200, false},
        {"a PNG cut in half", png.substr(0, png.size() / 2), "image/png", 200, false},
        {"a PNG without its end", png.substr(0, png.size() - 12), "image/png", 200, false},
        {"a PNG with its data garbled", flipped(png, 41), "image/png", 200, false},
        {"a PNG claiming 0 x 0", withPngSize(png, 0, 0), "image/png", 200, false},
        {"a PNG claiming 2^31 x 2^31", withPngSize(png, 0x7FFFFFFF, 0x7FFFFFFF), "image/png", 200, false},
        {"a PNG claiming 30000 x 30000, cut short", pngHeader(30000, 30000) + chunk("IEND", ""), "image/png", 200,
         false},
        {"a PNG that inflates past any picture shown", inflatingPng(8193), "image/png", 200, false},
        {"a JPEG start alone", jpeg.substr(0, 3), "image/jpeg", 200, false},
        {"a JPEG cut after 100 bytes", jpeg.substr(0, 100), "image/jpeg", 200, false},
        {"a JPEG claiming 65535 x 65535", withJpegSize(jpeg, 65535, 65535), "image/jpeg", 200, false},
        {"a JPEG claiming 0 x 0", withJpegSize(jpeg, 0, 0), "image/jpeg", 200, false},
        {"an SVG of a billion points", R"(<svg xmlns="http://www.w3.org/2000/svg" width="1e9" height="1e9"/>)",
         "image/svg+xml", 200, false},
        {"a picture sent with an error status", png, "image/png", 404, false},
        {"a picture sent with a server error", png, "image/png", 500, false},
        // The bytes say what a picture is, as a browser reads them.
        {"a good PNG called a web page", png, "text/html", 200, true},
        {"a good JPEG called a PNG", jpeg, "image/png", 200, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/picture" + std::to_string(++n);
        const std::string url = server.url(path);
        server.serve(path, c.body, c.type, c.status);
        auto view = load(url);
        if (c.shows) {
            ASSERT_NE(view->image(), placeholder);
            const ui::Color shown = view->image()->pixelAt(4, 4);
            EXPECT_GT(shown.r, 0.9);
            EXPECT_LT(shown.g, 0.1);
            continue;
        }
        EXPECT_EQ(view->image(), placeholder) << "a broken picture took the placeholder's place";
        EXPECT_FALSE(loader->cache().memoryImage(url)) << "a broken picture is kept in memory";
        EXPECT_FALSE(base::files::exists(loader->cache().pathForURL(url))) << "a broken picture is kept on disk";
        EXPECT_EQ(loader->loadsInFlight(), 0u);

        // The server mends the picture: the next view of the address shows it.
        server.serve(path, png, "image/png");
        auto again = load(url);
        ASSERT_NE(again->image(), placeholder) << "the broken download stopped a good one";
        EXPECT_EQ(again->image()->pixelWidth(), 16);
        EXPECT_TRUE(base::files::exists(loader->cache().pathForURL(url)));
    }
}

}  // namespace
