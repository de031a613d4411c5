#include "../ui/UiTestSupport.h"
#include "Golden.h"
#include "render/Renderer.h"
#include "ui/Animation.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"

#include <cmath>

using namespace ui;

namespace {

class RendererTest : public uitest::UiTest {
protected:
    std::shared_ptr<Image> render(double scale = 1) { return render::Renderer::renderScreen(scale); }
    testsupport::TempDir dir;
};

// Whole-number colour of a pixel, for readable comparisons.
struct RGBA {
    int r, g, b, a;
    bool operator==(const RGBA&) const = default;
};
RGBA at(const Image& image, int x, int y) {
    Color c = image.pixelAt(x, y);
    return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255)),
            int(std::lround(c.a * 255))};
}
std::ostream& operator<<(std::ostream& o, const RGBA& c) {
    return o << "rgba(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}
bool near(RGBA a, RGBA b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

const RGBA kWhite{255, 255, 255, 255};

// The small tree of the golden picture: a half-transparent rounded red card with a border,
// a picture of four coloured quadrants and a line of Chinese and Latin text.
void buildTree(Window& window) {
    auto card = std::make_shared<View>(Rect{20, 40, 200, 120});
    card->setBackgroundColor(Color::red());
    card->setAlpha(0.5);
    card->layer().setCornerRadius(20);
    card->layer().setBorderWidth(4);
    card->layer().setBorderColor(Color::blue());
    window.addSubview(card);
    auto picture = std::make_shared<ImageView>(Rect{40, 200, 80, 80});
    picture->setImage(Image::named("test/quadrants.png"));
    window.addSubview(picture);
    auto label = std::make_shared<Label>(Rect{20, 300, 280, 30});
    label->setText("录屏 Vistrel 视频");
    label->setFont(Font::boldSystemFont(20));
    label->setTextColor(Color::black());
    window.addSubview(label);
}

TEST_F(RendererTest, DrawsColoursCornersBordersImagesAndText) {
    buildTree(*window);
    auto image = render(1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 320);
    EXPECT_EQ(image->pixelHeight(), 568);
    // Half-transparent red over white; the rounded corner leaves white; the border is blue-ish.
    EXPECT_TRUE(near(at(*image, 120, 100), {255, 128, 128, 255})) << at(*image, 120, 100);
    EXPECT_EQ(at(*image, 21, 41), kWhite);
    EXPECT_TRUE(near(at(*image, 120, 41), {128, 128, 255, 255}, 6)) << at(*image, 120, 41);
    // The picture's quadrants, scaled to fill 80 points.
    EXPECT_TRUE(near(at(*image, 60, 220), {230, 40, 40, 255})) << at(*image, 60, 220);
    EXPECT_TRUE(near(at(*image, 100, 220), {40, 160, 60, 255}));
    EXPECT_TRUE(near(at(*image, 60, 260), {40, 80, 220, 255}));
    EXPECT_TRUE(near(at(*image, 100, 260), {250, 200, 30, 255}));
    // Text leaves dark pixels inside the label's row, and only there.
    int dark = 0, strayDark = 0;
    for (int y = 290; y < 345; ++y)
        for (int x = 0; x < 320; ++x) {
            if (at(*image, x, y).r < 100) ++((y >= 300 && y < 330) ? dark : strayDark);
        }
    EXPECT_GT(dark, 200);
    EXPECT_EQ(strayDark, 0);
}

TEST_F(RendererTest, MatchesTheGoldenPicture) {
    buildTree(*window);
    auto image = render(2);
    ASSERT_TRUE(image);
    EXPECT_TRUE(testsupport::matchesGoldenPicture(*image, "tests/platform/render/golden/small_tree.png"));
}

TEST_F(RendererTest, HiddenTransparentAndClippedPartsAreNotDrawn) {
    auto hidden = add(Rect{0, 100, 50, 50});
    hidden->setBackgroundColor(Color::red());
    hidden->setHidden(true);
    auto clear = add(Rect{60, 100, 50, 50});
    clear->setBackgroundColor(Color::red());
    clear->setAlpha(0);
    auto clipper = add(Rect{120, 100, 50, 50});
    clipper->setClipsToBounds(true);
    auto overflow = add(Rect{0, 0, 100, 100}, clipper.get());
    overflow->setBackgroundColor(Color::blue());
    auto image = render(1);
    EXPECT_EQ(at(*image, 25, 125), kWhite);
    EXPECT_EQ(at(*image, 85, 125), kWhite);
    EXPECT_TRUE(near(at(*image, 145, 125), {0, 0, 255, 255}));
    EXPECT_EQ(at(*image, 190, 125), kWhite);  // the overflow beyond the clipping parent
    clipper->setClipsToBounds(false);
    EXPECT_TRUE(near(at(*render(1), 190, 125), {0, 0, 255, 255}));
}

TEST_F(RendererTest, DrawsThePresentationValuesOfRunningAnimations) {
    auto box = add(Rect{0, 100, 40, 40});
    box->setBackgroundColor(Color::red());
    AnimationOptions o;
    o.duration = 1;
    o.curve = AnimationCurve::Linear;
    Animation::animate(o, [&] { box->setFrame({200, 100, 40, 40}); });
    advance(0.5);
    auto mid = render(1);
    EXPECT_TRUE(near(at(*mid, 120, 120), {255, 0, 0, 255}));
    EXPECT_EQ(at(*mid, 220, 120), kWhite);
    advance(0.5);
    auto end = render(1);
    EXPECT_EQ(at(*end, 120, 120), kWhite);
    EXPECT_TRUE(near(at(*end, 220, 120), {255, 0, 0, 255}));
}

TEST_F(RendererTest, TransformsAndWindowLevelsShow) {
    auto bar = add(Rect{100, 200, 120, 10});
    bar->setBackgroundColor(Color::black());
    bar->setTransform(Transform::rotation(M_PI / 2));  // now upright around its centre (160, 205)
    auto overlay = std::make_shared<Window>(Rect{0, 0, 320, 100});
    overlay->setBackgroundColor(Color::rgb(0, 200, 0));
    overlay->setWindowLevel(WindowLevelStatusBar + 1);
    overlay->makeKeyAndVisible();
    window->makeKeyAndVisible();  // shown again later, but its level keeps it below
    auto image = render(1);
    EXPECT_EQ(at(*image, 160, 150), (RGBA{0, 0, 0, 255}));
    EXPECT_EQ(at(*image, 110, 205), kWhite);
    EXPECT_EQ(at(*image, 160, 50), (RGBA{0, 200, 0, 255}));
    overlay.reset();
    EXPECT_EQ(at(*render(1), 160, 50), kWhite);
}

TEST_F(RendererTest, ScrollIndicatorsShowOnlyWhileTheContentMoves) {
    auto scroll = add<ScrollView>(Rect{0, 100, 320, 300});
    scroll->setContentSize({320, 900});
    auto rightEdgeIsDark = [&] {
        auto image = render(1);
        for (int y = 100; y < 400; ++y)
            if (at(*image, 316, y).r < 200) return true;
        return false;
    };
    EXPECT_FALSE(rightEdgeIsDark());
    window->sendTouch(TouchPhase::Began, {100, 300}, 0);
    window->sendTouch(TouchPhase::Moved, {100, 250}, 0.1);
    EXPECT_TRUE(rightEdgeIsDark());
    window->sendTouch(TouchPhase::Ended, {100, 250}, 0.2);
    EXPECT_FALSE(rightEdgeIsDark());
    scroll->setShowsVerticalScrollIndicator(false);
    window->sendTouch(TouchPhase::Began, {100, 300}, 1);
    window->sendTouch(TouchPhase::Moved, {100, 250}, 1.1);
    EXPECT_FALSE(rightEdgeIsDark());
    window->sendTouch(TouchPhase::Ended, {100, 250}, 1.2);
}

TEST_F(RendererTest, SnapshotWritesAPngAtTheDeviceScale) {
    std::string path = dir.file("screen.png");
    ASSERT_TRUE(render::Renderer::snapshot(path));
    auto image = Image::withContentsOfFile(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 640);
    EXPECT_EQ(image->pixelHeight(), 1136);
    EXPECT_FALSE(render::Renderer::snapshot(dir.file("no/such/folder/screen.png")));
}

}  // namespace
