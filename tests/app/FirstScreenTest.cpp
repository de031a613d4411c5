// The first screen of a first start (the tabs under the home tab's one-time guide), drawn as the
// desktop window draws it, against a golden picture.
#include "AppFixture.h"

#include "render/Renderer.h"

class FirstScreenTest : public testsupport::AppTest {};

TEST_F(FirstScreenTest, MatchesTheGoldenPicture) {
    launch(Start::AsStored);
    EXPECT_TRUE(waitFor([&] { return !server.requestsTo("/home/index/launchImage.html").empty(); }));
    waitForNetworkIdle();
    driver.settle();
    auto image = render::Renderer::renderScreen(2);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->pixelWidth(), 640);
    ASSERT_EQ(image->pixelHeight(), 1136);
    EXPECT_TRUE(testsupport::matchesGoldenPicture(*image, "tests/app/golden/first_screen.png"));
}
