/*
 * Checks that render::Renderer turns the test window's view tree into pixels. Each test builds a
 * few views through UiTest's helpers, renders the whole screen to an Image, usually at scale 1
 * (320x568 pixels) and at scale 2 where finer detail or a golden picture is compared, and reads
 * chosen pixels back as whole-number RGBA. Expected colours come from the alpha, corner, border,
 * gradient and shadow values set on the views. `near` absorbs the few levels that smoothed edges
 * and rounding add. Some tests also write a PNG into the temporary folder and read it back, so the
 * file round trip is checked as well.
 */
#include "../ui/UiTestSupport.h"
#include "Golden.h"
#include "render/Renderer.h"
#include "ui/Drawing.h"
#include "ui/Animation.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"

#include <cmath>

using namespace ui;

namespace {

// `dir` is a temporary folder that receives the PNGs written by the file tests. `render` defaults
// to scale 1, so one point is one pixel.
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
// Each channel is a 0..1 double scaled by 255 and rounded, so 0.5 gives 127.5 and `lround` makes
// 128; this is why half-alpha colours over white are expected as 128.
RGBA at(const Image& image, int x, int y) {
    Color c = image.pixelAt(x, y);
    return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255)),
            int(std::lround(c.a * 255))};
}
std::ostream& operator<<(std::ostream& o, const RGBA& c) {
    return o << "rgba(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}
// Alpha is not compared. Each colour channel may differ by at most `tolerance` levels.
bool near(RGBA a, RGBA b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

const RGBA kWhite{255, 255, 255, 255};

// The small tree of the golden picture: a half-transparent rounded red card with a border,
// a picture of four coloured quadrants and a line of Chinese and Latin text.
void buildTree(Window& window) {
    // The card's 0.5 alpha applies to everything it draws, its fill and its border alike.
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
    // (21, 41) is one point inside the card's top-left corner, so it falls in the area cut away by
    // the 20-point radius.
    EXPECT_EQ(at(*image, 21, 41), kWhite);
    // The 4-point border covers y 40..44. Blue at half alpha over white is (128, 128, 255); the
    // wider tolerance allows for smoothing where the border meets the rounded card.
    EXPECT_TRUE(near(at(*image, 120, 41), {128, 128, 255, 255}, 6)) << at(*image, 120, 41);
    // The picture's quadrants, scaled to fill 80 points.
    EXPECT_TRUE(near(at(*image, 60, 220), {230, 40, 40, 255})) << at(*image, 60, 220);
    EXPECT_TRUE(near(at(*image, 100, 220), {40, 160, 60, 255}));
    EXPECT_TRUE(near(at(*image, 60, 260), {40, 80, 220, 255}));
    EXPECT_TRUE(near(at(*image, 100, 260), {250, 200, 30, 255}));
    // Text leaves dark pixels inside the label's row, and only there.
    int dark = 0, strayDark = 0;
    // The rows scanned run from 10 points above the label (y 290) to 15 points below it (y 344).
    // Any pixel with red under 100 counts as ink, and ink outside y 300..330 is counted as stray.
    for (int y = 290; y < 345; ++y)
        for (int x = 0; x < 320; ++x) {
            // The conditional chooses which counter is incremented.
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
    // The child spans x 120..220 on screen, but its clipping parent only reaches x 170.
    auto overflow = add(Rect{0, 0, 100, 100}, clipper.get());
    overflow->setBackgroundColor(Color::blue());
    auto image = render(1);
    EXPECT_EQ(at(*image, 25, 125), kWhite);
    EXPECT_EQ(at(*image, 85, 125), kWhite);
    EXPECT_TRUE(near(at(*image, 145, 125), {0, 0, 255, 255}));
    EXPECT_EQ(at(*image, 190, 125), kWhite);  // the overflow beyond the clipping parent
    clipper->setClipsToBounds(false);
    // Turning clipping off and rendering again shows the overflow at x 190, which proves the white
    // pixel there came from the clip.
    EXPECT_TRUE(near(at(*render(1), 190, 125), {0, 0, 255, 255}));
}

TEST_F(RendererTest, ABorderStaysInsideTheClipOfItsAncestors) {
    // A bordered row of a list, half scrolled out of the list's bottom edge.
    auto list = add<ScrollView>(Rect{0, 100, 200, 100});
    list->setContentSize({200, 400});
    auto row = add(Rect{20, 60, 100, 80}, list.get());
    row->layer().setBorderWidth(4);
    row->layer().setBorderColor(Color::blue());
    row->setClipsToBounds(true);
    auto image = render(1);
    EXPECT_TRUE(near(at(*image, 21, 180), {0, 0, 255, 255}));  // its left edge inside the list
    EXPECT_EQ(at(*image, 21, 230), kWhite);                     // and none of it below the list
    // y 238 is inside the row's 4-point bottom border (y 236..240), which lies below the list and
    // so must stay undrawn.
    EXPECT_EQ(at(*image, 70, 238), kWhite);
}

TEST_F(RendererTest, DrawsThePresentationValuesOfRunningAnimations) {
    auto box = add(Rect{0, 100, 40, 40});
    box->setBackgroundColor(Color::red());
    AnimationOptions o;
    o.duration = 1;
    o.curve = AnimationCurve::Linear;
    // Linear over one second from x 0 to x 200. At 0.5 s the box spans x 100..140, which covers
    // (120, 120) but not (220, 120); at 1 s it spans x 200..240.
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
    // Rotated a quarter turn, the 120x10 bar becomes 10 wide and 120 tall around (160, 205),
    // covering x 155..165 and y 145..265. That puts (160, 150) on the bar and (110, 205) off it.
    EXPECT_EQ(at(*image, 160, 150), (RGBA{0, 0, 0, 255}));
    EXPECT_EQ(at(*image, 110, 205), kWhite);
    EXPECT_EQ(at(*image, 160, 50), (RGBA{0, 200, 0, 255}));
    // With the last reference dropped, the green overlay no longer covers the top 100 points.
    overlay.reset();
    EXPECT_EQ(at(*render(1), 160, 50), kWhite);
}

TEST_F(RendererTest, ScrollIndicatorsShowOnlyWhileTheContentMoves) {
    auto scroll = add<ScrollView>(Rect{0, 100, 320, 300});
    scroll->setContentSize({320, 900});
    // x 316 lies in the rightmost points of the scroll view, where a vertical indicator appears.
    // Any red under 200 there counts as the indicator.
    auto rightEdgeIsDark = [&] {
        auto image = render(1);
        for (int y = 100; y < 400; ++y)
            if (at(*image, 316, y).r < 200) return true;
        return false;
    };
    EXPECT_FALSE(rightEdgeIsDark());
    // A 50-point upward drag moves the content. The indicator is visible while the drag is under
    // way and gone once the touch ends.
    window->sendTouch(TouchPhase::Began, {100, 300}, 0);
    window->sendTouch(TouchPhase::Moved, {100, 250}, 0.1);
    EXPECT_TRUE(rightEdgeIsDark());
    window->sendTouch(TouchPhase::Ended, {100, 250}, 0.2);
    EXPECT_FALSE(rightEdgeIsDark());
    scroll->setShowsVerticalScrollIndicator(false);
    // Timestamps keep increasing from the first drag, so this second drag is a new gesture that
    // now has its indicator turned off.
    window->sendTouch(TouchPhase::Began, {100, 300}, 1);
    window->sendTouch(TouchPhase::Moved, {100, 250}, 1.1);
    EXPECT_FALSE(rightEdgeIsDark());
    window->sendTouch(TouchPhase::Ended, {100, 250}, 1.2);
}

// The editor's left slider thumb: clipped to a rectangle rounded on its outer corners only,
// shaded top to bottom by a gradient that stops at mid-height, with two dark grip bars.
class Thumb : public View {
public:
    using View::View;
    // The left thumb rounds its left corners; the test gives the right thumb the opposite pair.
    unsigned corners = RectCornerTopLeft | RectCornerBottomLeft;
    void drawRect(GraphicsContext& context, const Rect& b) const override {
        context.saveState();
        context.clip(BezierPath::withRoundedRect(b, corners, {5, 5}));
        // Two stops share location 0. The top edge shows the second of them, light yellow (254,
        // 243, 128), rather than white, as the corner checks expect.
        context.drawLinearGradient({{0, Color{1, 1, 1, 1}}, {0, Color{0.996, 0.951, 0.502, 1}},
                                    {0.49, Color{0.992, 0.902, 0.004, 1}}},
                                   {b.midX(), b.minY()}, {b.midX(), b.maxY()});
        Color brown{0.196, 0.161, 0.047, 1};
        double h = b.height(), w = b.width();
        // For a 40x50 thumb the first bar spans x 114.2..117.1 and the second x 123.9..126.8, both
        // over y 111.2..137.3. The test probes at 115.6 and 125.4 (on the bars), 120.5 (between
        // them), and y 108 and 140 (above and below).
        context.fillRect({b.minX() + 0.35577 * w, b.minY() + 0.22486 * h, 0.07229 * w, 0.52143 * h}, brown);
        context.fillRect({b.minX() + 0.59715 * w, b.minY() + 0.22486 * h, 0.07229 * w, 0.52143 * h}, brown);
        context.restoreState();
    }
};

TEST_F(RendererTest, ViewsDrawTheirOwnPathsGradientsAndRoundedCorners) {
    auto left = add<Thumb>(Rect{100, 100, 40, 50});
    auto right = add<Thumb>(Rect{200, 100, 40, 50});
    right->corners = RectCornerTopRight | RectCornerBottomRight;
    // Written out and read back as a viewer would see it.
    ASSERT_TRUE(render::Renderer::writePNG(*render(2), dir.file("thumbs.png")));
    auto image = Image::withContentsOfFile(dir.file("thumbs.png"));
    ASSERT_TRUE(image);
    // Converts a point to a pixel at scale 2, truncating.
    auto px = [&](double x, double y) { return at(*image, int(x * 2), int(y * 2)); };
    // These are the thumb's colours in whole numbers: 0.992, 0.902 and 0.004 times 255 round to
    // 253, 230 and 1, and the brown's channels round to 50, 41 and 12.
    const RGBA yellow{253, 230, 1, 255}, brown{50, 41, 12, 255};
    // Only the outer corners are cut.
    EXPECT_EQ(px(100.3, 100.3), kWhite);
    EXPECT_EQ(px(100.3, 149.7), kWhite);
    EXPECT_TRUE(near(px(139.7, 100.3), {254, 243, 128, 255}, 6)) << px(139.7, 100.3);
    EXPECT_EQ(px(239.7, 100.3), kWhite);
    EXPECT_TRUE(near(px(200.3, 100.3), {254, 243, 128, 255}, 6));
    // Light yellow at the top, shading to yellow at mid-height and yellow below it.
    RGBA quarter = px(105, 106);
    EXPECT_GT(quarter.g, yellow.g + 3);
    EXPECT_LT(quarter.g, 243);
    EXPECT_TRUE(near(px(105, 140), yellow)) << px(105, 140);
    // y 126 is just past mid-height (124.5), where the last stop holds.
    EXPECT_TRUE(near(px(105, 126), yellow)) << px(105, 126);
    // The grip bars.
    EXPECT_TRUE(near(px(115.6, 125), brown)) << px(115.6, 125);
    EXPECT_TRUE(near(px(125.4, 125), brown));
    EXPECT_TRUE(near(px(120.5, 125), yellow)) << "between the bars";
    EXPECT_GT(px(115.6, 108).r, 240) << "above the bars";
    EXPECT_GT(px(115.6, 140).r, 240) << "below the bars";
}

// A gradient drawn over the middle half of a view, with or without its ends extended.
class Band : public View {
public:
    using View::View;
    unsigned options = 0;
    void drawRect(GraphicsContext& context, const Rect& b) const override {
        // The gradient axis runs from y 25 to y 75 of the 100-point band. y 110 on screen is 10
        // points into the band (before the start), y 190 is 90 points in (after the end), and y
        // 150 is the midpoint, which gives about (128, 0, 128).
        context.drawLinearGradient({{0, Color::red()}, {1, Color::blue()}}, {0, b.height() / 4},
                                   {0, b.height() * 3 / 4}, options);
        // The 2-wide stroke on the rectangle inset by 2 covers x 1..3, so (1, 150) is black in
        // every case.
        BezierPath frame = BezierPath::withRoundedRect(b.insetBy(2, 2), 0);
        context.stroke(frame, Color::black(), 2);
    }
};

TEST_F(RendererTest, GradientEndsAreExtendedOnlyWhenAsked) {
    struct Case {
        unsigned options;
        bool before, after;
    };
    for (Case c : {Case{0, false, false}, Case{GradientDrawsBeforeStartLocation, true, false},
                   Case{GradientDrawsAfterEndLocation, false, true},
                   Case{GradientDrawsBeforeStartLocation | GradientDrawsAfterEndLocation, true, true}}) {
        SCOPED_TRACE(c.options);
        auto band = add<Band>(Rect{0, 100, 100, 100});
        band->options = c.options;
        auto image = render(1);
        EXPECT_EQ(near(at(*image, 50, 110), {255, 0, 0, 255}), c.before) << at(*image, 50, 110);
        EXPECT_EQ(at(*image, 50, 110) == kWhite, !c.before);
        EXPECT_EQ(near(at(*image, 50, 190), {0, 0, 255, 255}), c.after) << at(*image, 50, 190);
        EXPECT_TRUE(near(at(*image, 50, 150), {128, 0, 128, 255}, 8)) << at(*image, 50, 150);
        EXPECT_EQ(at(*image, 1, 150), (RGBA{0, 0, 0, 255})) << "the stroke along the edge";
        // Removing the band lets the next case draw over a white screen again.
        band->removeFromSuperview();
    }
}

TEST_F(RendererTest, ShadowsFollowTheContentOrTheShadowPath) {
    // A white card: its shadow falls below it, blurred at the edge.
    auto card = add(Rect{40, 100, 100, 60});
    card->setBackgroundColor(Color::whiteColor());
    card->layer().setShadowOpacity(0.5);
    card->layer().setShadowOffset({0, 10});
    // The shadow falls 10 points below the card, covering y 110..170 with edges blurred over 4
    // points. Black at opacity 0.5 over white gives about 128 where the card does not cover it.
    card->layer().setShadowRadius(4);
    // The game-kind list: clear, with a grey shadow along its bounds given as a path.
    auto list = add(Rect{180, 100, 100, 60});
    list->layer().setShadowColor(Color::gray());
    list->layer().setShadowOpacity(1);
    list->layer().setShadowOffset({0, 10});
    list->layer().setShadowRadius(0);
    // Radius 0 and opacity 1 give a sharp grey rectangle at y 110..170. The test reads about 128
    // there, even through the list's own clear area.
    list->layer().setShadowPath(BezierPath::withRect(list->bounds()));
    // Clear and empty, without a path: nothing casts a shadow.
    auto ghost = add(Rect{40, 300, 100, 60});
    ghost->layer().setShadowOpacity(1);
    ghost->layer().setShadowOffset({0, 10});

    auto image = render(2);
    auto px = [&](double x, double y) { return at(*image, int(x * 2), int(y * 2)); };
    EXPECT_EQ(px(90, 130), kWhite) << "the card covers its own shadow";
    RGBA under = px(90, 165);
    EXPECT_TRUE(near(under, {128, 128, 128, 255}, 12)) << under;
    RGBA edge = px(90, 170);
    EXPECT_GT(edge.r, under.r + 20) << "blurred towards the shadow's edge";
    EXPECT_LT(edge.r, 250);
    EXPECT_EQ(px(90, 185), kWhite);
    EXPECT_EQ(px(90, 98), kWhite) << "nothing above the card";

    EXPECT_TRUE(near(px(230, 130), {128, 128, 128, 255}, 2)) << "a clear view shows its shadow path";
    EXPECT_TRUE(near(px(230, 165), {128, 128, 128, 255}, 2));
    EXPECT_EQ(px(230, 175), kWhite) << "no blur at radius 0";
    EXPECT_EQ(px(90, 330), kWhite);
    EXPECT_EQ(px(90, 365), kWhite);
}

TEST_F(RendererTest, SnapshotWritesAPngAtTheDeviceScale) {
    std::string path = dir.file("screen.png");
    ASSERT_TRUE(render::Renderer::snapshot(path));
    auto image = Image::withContentsOfFile(path);
    ASSERT_TRUE(image);
    // 640x1136 is the 320x568 screen at scale 2.
    EXPECT_EQ(image->pixelWidth(), 640);
    EXPECT_EQ(image->pixelHeight(), 1136);
    // Writing into a folder that does not exist makes `snapshot` return false.
    EXPECT_FALSE(render::Renderer::snapshot(dir.file("no/such/folder/screen.png")));
}

}  // namespace
