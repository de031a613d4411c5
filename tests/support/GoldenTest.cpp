// The golden checks fail where a page changed, name where, and leave what they got for a look.
#include "Golden.h"
#include "TestSupport.h"

#include "base/FileManager.h"

#include <filesystem>
#include <fstream>

namespace {

class GoldenTest : public ::testing::Test {
protected:
    // actualOutputPath of the temporary directory's absolute path is the folder under
    // golden-actual where this test's failed checks leave their output; removing it keeps one
    // run's leftovers from the next.
    void TearDown() override {
        std::filesystem::remove_all(std::filesystem::path(testsupport::actualOutputPath(dir.path())));
    }
    testsupport::TempDir dir;
};

TEST_F(GoldenTest, TextNamesTheFirstDifferingLineAndKeepsWhatItGot) {
    const std::string golden = dir.file("page.txt");
    std::ofstream(golden) << "Window (0,0,320,568)\n  Label (0,0,100,20) \"a\"\n  Label (0,20,100,20) \"b\"\n";
    EXPECT_TRUE(testsupport::matchesGoldenText(
        "Window (0,0,320,568)\n  Label (0,0,100,20) \"a\"\n  Label (0,20,100,20) \"b\"\n", golden));

    const std::string moved = "Window (0,0,320,568)\n  Label (0,0,100,20) \"a\"\n  Label (0,21,100,20) \"b\"\n";
    auto result = testsupport::matchesGoldenText(moved, golden);
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("line 3"), std::string::npos) << result.message();
    EXPECT_EQ(base::files::readFile(testsupport::actualOutputPath(golden)), moved);

    auto shorter = testsupport::matchesGoldenText("Window (0,0,320,568)\n", golden);
    EXPECT_FALSE(shorter);
    EXPECT_NE(std::string(shorter.message()).find("(end)"), std::string::npos) << shorter.message();
    EXPECT_FALSE(testsupport::matchesGoldenText("", dir.file("absent.txt")));
}

TEST_F(GoldenTest, PictureAllowsAFewSlightlyDifferentPixelsAndNoMore) {
    const int w = 100, h = 100;
    auto picture = [&](int changed, uint32_t colour) {
        std::vector<uint32_t> pixels(size_t(w) * h, 0xffffffff);
        // 37 and 10000 share no factor, so the first `changed` indices i*37 mod 10000 are distinct
        // pixels scattered over the picture.
        for (int i = 0; i < changed; ++i) pixels[size_t(i) * 37 % pixels.size()] = colour;
        return ui::Image(w, h, std::move(pixels), 1);
    };
    const std::string golden = dir.file("page.png");
    {
        // Written through the update path, as a developer would.
        setenv("VISTREL_UPDATE_GOLDEN", "1", 1);
        EXPECT_TRUE(testsupport::matchesGoldenPicture(picture(0, 0), golden));
        unsetenv("VISTREL_UPDATE_GOLDEN");
    }
    EXPECT_TRUE(testsupport::matchesGoldenPicture(picture(0, 0), golden));
    // Each byte below the top one drops from 0xff to 0xf0, a difference of 15, under channelDelta
    // 48; the mean is 200 × 15 / 10000 = 0.3, under 1.0.
    EXPECT_TRUE(testsupport::matchesGoldenPicture(picture(200, 0xfff0f0f0), golden)) << "slight everywhere is fine";
    // Ten black pixels differ by 255: a share of 0.001 against the 0.002 allowed, and a mean of
    // 0.255.
    EXPECT_TRUE(testsupport::matchesGoldenPicture(picture(10, 0xff000000), golden)) << "0.1% black is within 0.2%";
    // Thirty make a share of 0.003, over 0.002; this fails and leaves the drawn picture for the
    // next check.
    EXPECT_FALSE(testsupport::matchesGoldenPicture(picture(30, 0xff000000), golden)) << "0.3% black is not";
    EXPECT_TRUE(std::filesystem::exists(testsupport::actualOutputPath(golden)));
    // A 100 × 99 picture fails on size before any pixel is compared.
    EXPECT_FALSE(
        testsupport::matchesGoldenPicture(ui::Image(w, h - 1, std::vector<uint32_t>(size_t(w) * (h - 1)), 1), golden));
}

}  // namespace
