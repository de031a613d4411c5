// The first screen of a first start (the tabs under the home tab's one-time guide), drawn as the
// desktop window draws it, against a golden picture.
#include "AppTestSupport.h"

#include "render/Renderer.h"
#include "ui/Image.h"
#include "ui/testing/Driver.h"

#include <algorithm>
#include <cstdlib>

class FirstScreenTest : public AppLaunchTest {};

TEST_F(FirstScreenTest, MatchesTheGoldenPicture) {
    launch();
    EXPECT_TRUE(waitFor([&] { return !server.requestsTo("/home/index/launchImage.html").empty(); }));
    waitForNetworkIdle();
    ui::testing::Driver().settle();
    auto image = render::Renderer::renderScreen(2);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->pixelWidth(), 640);
    ASSERT_EQ(image->pixelHeight(), 1136);

    const std::string golden = std::string(VISTREL_SOURCE_DIR) + "/tests/app/golden/first_screen.png";
    if (std::getenv("VISTREL_UPDATE_GOLDEN")) ASSERT_TRUE(render::Renderer::writePNG(*image, golden));
    auto expected = ui::Image::withContentsOfFile(golden);
    ASSERT_TRUE(expected) << "no golden picture; run with VISTREL_UPDATE_GOLDEN=1 to write " << golden;
    ASSERT_EQ(expected->pixelWidth(), image->pixelWidth());
    ASSERT_EQ(expected->pixelHeight(), image->pixelHeight());
    // Glyph edges may differ slightly between machines: few pixels may differ, and little.
    long differing = 0;
    for (int y = 0; y < image->pixelHeight(); ++y)
        for (int x = 0; x < image->pixelWidth(); ++x) {
            auto a = image->pixelAt(x, y), b = expected->pixelAt(x, y);
            double d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
            if (d > 48 / 255.0) ++differing;
        }
    EXPECT_LT(double(differing) / (640.0 * 1136.0), 0.002);
    if (HasFailure()) render::Renderer::writePNG(*image, home_.file("first_screen_actual.png"));
}
