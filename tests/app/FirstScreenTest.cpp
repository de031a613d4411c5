// The first screens of a first start, drawn as the desktop window draws them, against golden
// pictures: the guide window, then, once its button is tapped, the tabs under the home tab's
// one-time guide.
#include "AppFixture.h"

#include "render/Renderer.h"

class FirstScreenTest : public testsupport::AppTest {};

TEST_F(FirstScreenTest, MatchesTheGoldenPicture) {
    launch(Start::AsStored);
    EXPECT_TRUE(waitFor([&] { return !server.requestsTo("/home/index/launchImage.html").empty(); }));
    waitForNetworkIdle();
    driver.settle();
    auto guide = render::Renderer::renderScreen(2);
    ASSERT_TRUE(guide);
    EXPECT_TRUE(testsupport::matchesGoldenPicture(*guide, "tests/app/golden/guide_window.png"));

    ASSERT_TRUE(leaveGuide());
    auto image = render::Renderer::renderScreen(2);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->pixelWidth(), 640);
    ASSERT_EQ(image->pixelHeight(), 1136);
    EXPECT_TRUE(testsupport::matchesGoldenPicture(*image, "tests/app/golden/first_screen.png"));
}
