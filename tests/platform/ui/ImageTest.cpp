/*
 * These tests check how images are made and read: from raw pixels, encoded data, files, named
 * resources, solid colours and pixel buffers. Each image is checked by its point size, pixel size,
 * scale and sampled colours. The ImageTest fixture supplies a 4×2 image, red on the left and blue
 * on the right, plus a temporary directory for files. The tests also cover refusal of unreadable
 * or oversized input, JPEG round trips at odd sizes and quality settings, cropping and scaling,
 * stretchable cap insets, and where an ImageView draws its image for each content mode.
 */
#include "UiTestSupport.h"
#include "av/PixelBuffer.h"
#include "ui/ImageView.h"

#include <cstring>
#include <fstream>

using namespace ui;

namespace {

class ImageTest : public uitest::UiTest {
protected:
    // A 4×2 image: left half red, right half blue.
    std::shared_ptr<Image> twoColours() {
        std::vector<uint32_t> px(8);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) px[size_t(y * 4 + x)] = x < 2 ? 0xFFFF0000u : 0xFF0000FFu;
        return Image::withPixels(4, 2, px);
    }
    // Each test gets its own temporary directory for the files it writes.
    testsupport::TempDir dir;
};

// Compares colours channel by channel, with a tolerance on each component's 0–1 scale. Lossy JPEG
// checks pass a wider tolerance than the default.
void expectColor(const Color& actual, const Color& expected, double tolerance = 0.02) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

TEST_F(ImageTest, DecodesPngJpegAndSvgByContentNotName) {
    // Scaled to 40×20, each colour covers 20 columns, so column 5 lies well inside the red half.
    auto source = twoColours()->scaledTo({40, 20});
    ASSERT_TRUE(source);
    auto png = Image::withData(source->pngData());
    ASSERT_TRUE(png);
    EXPECT_EQ(png->size(), (Size{40, 20}));
    expectColor(png->pixelAt(5, 10), Color::red());

    auto jpegBytes = source->jpegData(0.9);
    ASSERT_FALSE(jpegBytes.empty());
    // Written under a misleading name, still read as what it is.
    std::string path = dir.file("picture.png");
    // JPEG bytes are written under a .png name, so the reader has to recognise the format from the
    // data.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpegBytes.data()), long(jpegBytes.size()));
    auto jpeg = Image::withContentsOfFile(path);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->pixelWidth(), 40);
    expectColor(jpeg->pixelAt(5, 10), Color::red(), 0.1);
    expectColor(jpeg->pixelAt(35, 10), Color::blue(), 0.1);

    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="5">
        <rect width="10" height="5" fill="#00ff00"/></svg>)";
    // The SVG is read at scale 2. Its 10×5 size stays in points while it rasterises to 20 pixels
    // across, and it is filled entirely green.
    auto vector = Image::withData(std::vector<uint8_t>(svg.begin(), svg.end()), 2);
    ASSERT_TRUE(vector);
    EXPECT_EQ(vector->size(), (Size{10, 5}));
    EXPECT_EQ(vector->pixelWidth(), 20);
    expectColor(vector->pixelAt(10, 5), Color{0, 1, 0, 1});
}

TEST_F(ImageTest, UnreadableInputGivesNoImage) {
    std::string garbage = dir.file("broken.png");
    // The PNG signature is followed by text that cannot be decoded.
    std::ofstream(garbage) << "\x89PNG\r\n\x1a\n but then nothing a PNG needs";
    std::string truncatedJpeg = dir.file("cut.jpg");
    auto jpeg = twoColours()->scaledTo({40, 20})->jpegData(0.5);
    // Only the first 20 bytes of a valid JPEG are kept.
    std::ofstream(truncatedJpeg, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), 20);
    EXPECT_EQ(Image::withContentsOfFile(garbage), nullptr);
    EXPECT_EQ(Image::withContentsOfFile(truncatedJpeg), nullptr);
    EXPECT_EQ(Image::withContentsOfFile(dir.file("missing.png")), nullptr);
    // A folder where a picture file was expected: no picture, and no exception out of the read.
    EXPECT_EQ(Image::withContentsOfFile(dir.path()), nullptr);
    // Empty data, a bare "<svg" fragment and an unknown resource name must each give nullptr.
    EXPECT_EQ(Image::withData({}), nullptr);
    EXPECT_EQ(Image::withData({'<', 's', 'v', 'g'}), nullptr);
    EXPECT_EQ(Image::named("no_such_picture"), nullptr);
    // A picture claiming absurd dimensions is refused, not allowed to exhaust memory.
    std::string huge = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100000" height="100000"/>)";
    EXPECT_EQ(Image::withData(std::vector<uint8_t>(huge.begin(), huge.end())), nullptr);
    // A solid-colour image of the same huge size is refused as well.
    EXPECT_EQ(Image::withColor(Color::red(), {100000, 100000}), nullptr);
}

// Pictures of widths the converters' vector blocks do not divide (a cached 540 × 304 thumbnail
// once overran its buffer on every start) come back whole, in their size and colours.
TEST_F(ImageTest, JpegPicturesOfOddSizesComeBackWhole) {
    const Size sizes[] = {{1, 1}, {17, 9}, {540, 304}, {541, 303}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
        // Scale 1 makes the pixel size equal the point size. 541 × 303 is a width and height that
        // differ by one from the cached 540 × 304 thumbnail.
        auto source = twoColours()->scaledTo(size, 1);
        ASSERT_TRUE(source);
        auto jpeg = Image::withData(source->jpegData(0.9));
        ASSERT_TRUE(jpeg);
        EXPECT_EQ(jpeg->size(), size);
        const int w = jpeg->pixelWidth(), h = jpeg->pixelHeight();
        // Below 8 pixels wide, only decoding and size are checked.
        if (w < 8) continue;  // too small to keep two colours apart
        // Samples sit one eighth in from each side on the middle row. For width 540, that is
        // column 67 and column 540-1-67 = 472.
        expectColor(jpeg->pixelAt(w / 8, h / 2), Color::red(), 0.12);
        expectColor(jpeg->pixelAt(w - 1 - w / 8, h / 2), Color::blue(), 0.12);
        // The bottom-right pixel lies in the last, partly filled block, which is why it gets the
        // widest tolerance.
        expectColor(jpeg->pixelAt(w - 1, h - 1), Color::blue(), 0.2);
    }
}

TEST_F(ImageTest, NamedImagesComeFromTheResourcesInTheScreensScale) {
    // The name is given without extension or scale suffix.
    auto plain = Image::named("test/checker");
    ASSERT_TRUE(plain);
    // The phone's scale is 2: the "@2x" file is preferred and its size is in points.
    EXPECT_EQ(plain->scale(), 2);
    EXPECT_EQ(plain->size(), (Size{16, 16}));
    // Loading the same name twice gives the same shared_ptr, which shows the loaded image is
    // reused.
    EXPECT_EQ(Image::named("test/checker.png"), Image::named("test/checker.png"));
    auto logo = Image::named("test/logo.svg");
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->scale(), 2);
}

TEST_F(ImageTest, CropScaleAndSolidColour) {
    auto image = twoColours();
    // Clamping to the 4×2 image leaves columns 2–3, the blue half, 2 pixels wide.
    auto right = image->cropped({2, 0, 10, 10});  // clamped to the image
    ASSERT_TRUE(right);
    EXPECT_EQ(right->pixelWidth(), 2);
    expectColor(right->pixelAt(0, 0), Color::blue());
    // A rectangle entirely outside the image gives no image at all.
    EXPECT_EQ(image->cropped({5, 5, 2, 2}), nullptr);
    // At 8×4 and scale 1, columns 0–3 are red, so (1,1) is red.
    auto big = image->scaledTo({8, 4}, 1);
    EXPECT_EQ(big->pixelWidth(), 8);
    expectColor(big->pixelAt(1, 1), Color::red());
    // A 3×2-point image at scale 2 is 6×4 pixels, and (5,3) is its last pixel.
    auto solid = Image::withColor(Color::rgb(49, 196, 125, 0.5), {3, 2}, 2);
    EXPECT_EQ(solid->pixelWidth(), 6);
    expectColor(solid->pixelAt(5, 3), Color::rgb(49, 196, 125, 0.5));
}

TEST_F(ImageTest, JpegQualityTradesSizeForFidelity) {
    // A noisy picture, where the quantiser shows.
    std::vector<uint32_t> px(64 * 64);
    // A fixed seed makes the pseudo-random fill the same on every run. Each pixel is opaque and
    // takes 24 bits from the generator's state.
    uint32_t seed = 1;
    for (auto& p : px) {
        seed = seed * 1103515245 + 12345;
        p = 0xFF000000u | (seed >> 8 & 0xFFFFFF);
    }
    auto noisy = Image::withPixels(64, 64, px);
    auto low = noisy->jpegData(0.1), high = noisy->jpegData(0.95);
    ASSERT_FALSE(low.empty());
    // At quality 0.1 the data must be under half the size produced at 0.95, and it must still
    // decode.
    EXPECT_LT(low.size() * 2, high.size());
    EXPECT_TRUE(Image::withData(low));
}

TEST_F(ImageTest, StretchableCapsAndContentModes) {
    auto image = Image::withColor(Color::red(), {20, 10});
    auto stretch = image->stretchable(5, 4);
    EXPECT_TRUE(stretch->isResizable());
    // Whatever the field order, the caps leave exactly one stretchable point each way: 5 + 14 + 1
    // = 20 wide and 4 + 5 + 1 = 10 tall.
    EXPECT_EQ(stretch->capInsets(), (EdgeInsets{4, 5, 5, 14}));
    EXPECT_FALSE(image->isResizable());

    ImageView view(Rect{0, 0, 100, 100});
    view.setImage(image);
    struct Case {
        ContentMode mode;
        Rect expected;
    } cases[] = {
        {ContentMode::ScaleToFill, {0, 0, 100, 100}}, {ContentMode::ScaleAspectFit, {0, 25, 100, 50}},
        {ContentMode::ScaleAspectFill, {-50, 0, 200, 100}}, {ContentMode::Center, {40, 45, 20, 10}},
        {ContentMode::Left, {0, 45, 20, 10}}, {ContentMode::Right, {80, 45, 20, 10}},
    };
    for (const auto& c : cases) {
        view.setContentMode(c.mode);
        EXPECT_EQ(view.imageRectForBounds(view.bounds()), c.expected) << int(c.mode);
    }
}

}  // namespace

TEST_F(ImageTest, AMoviePictureKeepsItsColoursAndSize) {
    // bytesPerRow can be larger than 3 × 4, so each pixel is placed by row and column offsets
    // rather than packed one after another.
    av::PixelBuffer buffer(3, 2);  // rows padded past the width
    const uint32_t bgra[6] = {0xFF102030, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000};
    for (int i = 0; i < 6; ++i)
        std::memcpy(buffer.baseAddress() + (i / 3) * buffer.bytesPerRow() + (i % 3) * 4, &bgra[i], 4);
    // At scale 2 the 3×2-pixel buffer becomes 1 point tall, while its pixel width stays 3.
    auto image = Image::withPixelBuffer(buffer, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 3);
    EXPECT_EQ(image->size().height, 1);
    expectColor(image->pixelAt(0, 0), Color::rgb(0x10, 0x20, 0x30), 0.001);
    expectColor(image->pixelAt(1, 0), Color::rgb(255, 0, 0), 0.001);
    expectColor(image->pixelAt(2, 1), Color::rgb(0, 0, 0), 0.001);
    expectColor(image->pixelAt(1, 1), Color::rgb(255, 255, 255), 0.001);
}
