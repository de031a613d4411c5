#include "MediaProbe.h"
#include "TestSupport.h"
#include "base/DeviceProfile.h"
#include "library/editor/KZSliderLeft.h"
#include "library/editor/KZSliderRight.h"
#include "library/editor/KZVideoRangeSlider.h"
#include "render/Renderer.h"
#include "ui/Application.h"
#include "ui/ImageView.h"
#include "ui/Window.h"
#include "automation/Driver.h"

#include <gmock/gmock.h>

using ::testing::Not;

#include <cmath>
#include <vector>

using namespace ui;

namespace {

struct Reports : KZVideoRangeSliderDelegate {
    std::vector<std::pair<float, float>> ranges;
    std::vector<float> covers;
    void videoRangeDidChangeLeftPosition(KZVideoRangeSlider&, float left, float right) override {
        ranges.emplace_back(left, right);
    }
    void videoRangeDidGestureStateEndedMiddlePosition(KZVideoRangeSlider&, float middle) override {
        covers.push_back(middle);
    }
};

// A slider on a phone's window, as the editor places it (10 points in, screen width − 20 wide),
// over a movie of the built-in scene.
class SliderTest : public testsupport::VirtualTimeTest {
protected:
    void TearDown() override {
        slider.reset();
        window.reset();
        VirtualTimeTest::TearDown();
    }
    std::string movie(double seconds, int fps = 2) {
        std::string path = home() + "/scene" + std::to_string(int(seconds)) + ".mov";
        mediaprobe::SceneMovie scene;
        scene.fps = fps;
        scene.frames = int(std::lround(seconds * fps));
        EXPECT_TRUE(mediaprobe::writeSceneMovie(path, scene));
        return path;
    }
    void show(const std::string& path, const std::string& device = "phone", double width = 0) {
        base::DeviceProfile::setCurrent(*base::DeviceProfile::named(device));
        ui::Application::reset();
        slider.reset();
        window = std::make_shared<Window>();
        window->setBackgroundColor(Color::whiteColor());
        window->makeKeyAndVisible();
        if (width == 0) width = window->width() - 20;
        slider = std::make_shared<KZVideoRangeSlider>(Rect{10, 100, width, 100}, base::URL::fileURL(path));
        slider->setDelegate(reports);
        window->addSubview(slider);
        driver.settle();
    }
    std::vector<Rect> pictureFrames() const {
        std::vector<Rect> frames;
        for (auto& v : slider->bgView()->subviews())
            if (auto picture = std::dynamic_pointer_cast<ImageView>(v); picture && picture->image())
                frames.push_back(picture->frame());
        return frames;
    }
    double leftPoints() const { return slider->leftThumb()->frame().minX(); }
    double rightPoints() const { return slider->rightThumb()->frame().maxX(); }
    double middlePoints() const { return slider->middleThumb()->center().x; }
    // Takes an end thumb by its inner edge (the cover thumb lies above it and may cover its
    // middle) and moves it in `steps`; one step is a hard drag: the whole move reaches the
    // thumb in a single callback.
    void drag(const View& thumb, double dx, int steps = 10) {
        Rect r = automation::Driver::screenRect(thumb);
        Point grip = r.center();
        if (&thumb == slider->leftThumb().get()) grip.x = r.maxX() - 2;
        if (&thumb == slider->rightThumb().get()) grip.x = r.minX() + 2;
        driver.drag(grip, {grip.x + dx, grip.y}, steps);
    }
    void hardDrag(const View& thumb, double dx) { drag(thumb, dx, 1); }

    std::shared_ptr<Window> window;
    std::shared_ptr<KZVideoRangeSlider> slider;
    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
    automation::Driver driver;
};

TEST_F(SliderTest, ThumbsAndPicturesFollowTheWidth) {
    struct Case {
        const char* device;
        double width;
        int thumb, picture;
    };
    std::string path = movie(180);
    for (Case c : {Case{"phone", 300, 22, 64}, Case{"phone-large", 355, 25, 76}}) {
        SCOPED_TRACE(c.width);
        show(path, c.device);
        ASSERT_EQ(slider->width(), c.width);
        EXPECT_EQ(slider->thumbWidth(), c.thumb);
        EXPECT_EQ(slider->bgView()->frame(), (Rect{c.thumb - 3.0, 25, c.width - 2 * c.thumb + 6, 50}));
        EXPECT_EQ(slider->leftThumb()->frame(), (Rect{0, 25, double(c.thumb), 50}));
        EXPECT_EQ(slider->rightThumb()->frame(), (Rect{c.width - c.thumb, 25, double(c.thumb), 50}));
        EXPECT_EQ(slider->middleThumb()->center(), (Point{c.width / 2, 50}));
        // Four whole pictures and the start of a fifth, clipped by the strip.
        std::vector<Rect> expected;
        for (int i = 0; i < 5; ++i) expected.push_back({double(i * c.picture), 0, double(c.picture), 50});
        EXPECT_EQ(pictureFrames(), expected);
        EXPECT_TRUE(slider->bgView()->clipsToBounds());
        // The kept part is bordered from the start thumb's inner edge half-way into the end thumb.
        EXPECT_EQ(slider->topBorder()->frame(), (Rect{double(c.thumb), 25, c.width - 1.5 * c.thumb, 6}));
        EXPECT_DOUBLE_EQ(slider->durationSeconds(), 180);
        EXPECT_EQ(slider->leftBubleText()->text(), "00:00");
        EXPECT_EQ(slider->rightBubleText()->text(), "03:00");
        EXPECT_EQ(slider->middleBubleText()->text(), "01:30");
    }
}

TEST_F(SliderTest, TimesAreWrittenAsMinutesAndSeconds) {
    for (auto [seconds, text] : std::vector<std::pair<double, std::string>>{
             {0, "00:00"}, {9.99, "00:09"}, {75.9, "01:15"}, {600, "10:00"}, {3725, "62:05"}})
        EXPECT_EQ(KZVideoRangeSlider::timeToStr(seconds), text) << seconds;
}

TEST_F(SliderTest, StartThumbAtAHundredPointsOfAThreeMinuteMovieIsOneMinute) {
    show(movie(180));
    drag(*slider->leftThumb(), 100);
    EXPECT_DOUBLE_EQ(leftPoints(), 100);
    EXPECT_FLOAT_EQ(slider->leftPosition(), 60);
    EXPECT_EQ(slider->leftBubleText()->text(), "01:00");
    ASSERT_FALSE(reports->ranges.empty());
    EXPECT_FLOAT_EQ(reports->ranges.back().first, 60);
    EXPECT_FLOAT_EQ(reports->ranges.back().second, 180);
    EXPECT_TRUE(reports->covers.empty()) << "the cover thumb was not touched";
}

// The thumbs stay more than two thumb widths (44 points) apart and inside the strip, however
// far one hard step goes.
TEST_F(SliderTest, HardDragsKeepTheGapAndStayOnTheStrip) {
    show(movie(180));
    auto& left = *slider->leftThumb();
    auto& right = *slider->rightThumb();

    hardDrag(left, 600);  // past the end thumb and off the slider: not taken
    EXPECT_DOUBLE_EQ(leftPoints(), 0);
    hardDrag(right, 200);  // past the right edge: stops there
    EXPECT_DOUBLE_EQ(rightPoints(), 300);
    EXPECT_LE(slider->rightPosition(), 180.0f);

    drag(left, 250);  // to 250, 50 points short of the end thumb
    EXPECT_DOUBLE_EQ(leftPoints(), 250);
    hardDrag(right, -310);  // past the slider's left edge: the end thumb stays where it was
    EXPECT_DOUBLE_EQ(rightPoints(), 300);
    EXPECT_LE(slider->rightPosition(), 180.0f);
    hardDrag(right, -10);  // within 44 points: undone
    EXPECT_DOUBLE_EQ(rightPoints(), 300);
    hardDrag(left, -400);  // past the left edge: stops at it
    EXPECT_DOUBLE_EQ(leftPoints(), 0);
    EXPECT_EQ(slider->leftBubleText()->text(), "00:00");

    drag(right, -200);
    EXPECT_DOUBLE_EQ(rightPoints(), 100);
    hardDrag(left, 80);  // would leave 20 points: undone, not pushed right of the gap
    EXPECT_DOUBLE_EQ(leftPoints(), 0);
    drag(left, 50);
    EXPECT_DOUBLE_EQ(leftPoints(), 50);
    for (auto [start, end] : reports->ranges) {
        EXPECT_GE(start, 0);
        EXPECT_LE(end, 180.0f);
        EXPECT_GT(end - start, 44 * 180 / 300.0f - 1e-3f);
    }
}

TEST_F(SliderTest, TheCoverThumbIsPushedAlongAndThenReportedOnEveryRelease) {
    show(movie(180));
    drag(*slider->leftThumb(), 100);
    EXPECT_TRUE(reports->covers.empty());
    drag(*slider->leftThumb(), 80);  // over the cover thumb at 150
    EXPECT_DOUBLE_EQ(middlePoints(), 180);
    EXPECT_TRUE(slider->autoMove());
    ASSERT_EQ(reports->covers.size(), 1u);
    EXPECT_FLOAT_EQ(reports->covers.back(), 108);
    EXPECT_EQ(slider->middleBubleText()->text(), "01:30") << "only the cover's own drag renews its label";

    // From now on every release of an end thumb reports the cover, moved or not.
    drag(*slider->rightThumb(), -20);
    ASSERT_EQ(reports->covers.size(), 2u);
    EXPECT_FLOAT_EQ(reports->covers.back(), 108);
}

TEST_F(SliderTest, TheCoverThumbStaysInTheRangeAndReportsOnlyOnRelease) {
    show(movie(180));
    drag(*slider->leftThumb(), 60);
    reports->ranges.clear();
    drag(*slider->middleThumb(), -120);
    EXPECT_DOUBLE_EQ(middlePoints(), 60);
    EXPECT_TRUE(reports->ranges.empty()) << "the cover sends no range";
    ASSERT_EQ(reports->covers.size(), 1u);
    EXPECT_FLOAT_EQ(reports->covers.back(), 36);
    EXPECT_EQ(slider->middleBubleText()->text(), "00:36");
    drag(*slider->middleThumb(), 400);
    EXPECT_DOUBLE_EQ(middlePoints(), 300);
    EXPECT_FLOAT_EQ(reports->covers.back(), 180);
}

TEST_F(SliderTest, AnUnreadableMovieLeavesAnEmptyStripAtZero) {
    std::string path = home() + "/broken.mov";
    FILE* f = fopen(path.c_str(), "w");
    fputs("not a movie", f);
    fclose(f);
    show(path);
    EXPECT_TRUE(pictureFrames().empty());
    EXPECT_EQ(slider->durationSeconds(), 0);
    for (auto& label : {slider->leftBubleText(), slider->middleBubleText(), slider->rightBubleText()})
        EXPECT_EQ(label->text(), "00:00");
    drag(*slider->leftThumb(), 100);
    EXPECT_EQ(slider->leftBubleText()->text(), "00:00");
}

TEST_F(SliderTest, ASliderWithNoWidthReportsZeroNotNaN) {
    std::string path = movie(10);
    show(path, "phone", 0.0001);
    EXPECT_TRUE(pictureFrames().empty());
    EXPECT_EQ(slider->rightPosition(), slider->rightPosition()) << "not NaN";
    EXPECT_LE(slider->rightPosition(), 10.0f);

    auto empty = std::make_shared<KZVideoRangeSlider>(Rect{0, 0, 0, 100}, base::URL::fileURL(path));
    EXPECT_EQ(empty->leftPosition(), 0);
    EXPECT_EQ(empty->rightPosition(), 0);
    EXPECT_EQ(empty->middlePosition(), 0);
    EXPECT_EQ(empty->rightBubleText()->text(), "00:00");
}

// Whole-number colour of a pixel.
struct RGB {
    int r, g, b;
};
RGB at(const Image& image, double x, double y) {
    Color c = image.pixelAt(int(x * 2), int(y * 2));  // drawn at 2 pixels a point
    return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))};
}
MATCHER_P(Near, expected, "") {
    return std::abs(arg.r - expected.r) <= 6 && std::abs(arg.g - expected.g) <= 6 && std::abs(arg.b - expected.b) <= 6;
}
std::ostream& operator<<(std::ostream& o, const RGB& c) {
    return o << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

TEST_F(SliderTest, ThumbsShowRoundedOuterCornersShadingAndGrips) {
    show(movie(180));
    drag(*slider->leftThumb(), 100);
    testsupport::TempDir dir;
    ASSERT_TRUE(render::Renderer::snapshot(dir.file("slider.png"), 2));
    auto image = Image::withContentsOfFile(dir.file("slider.png"));
    ASSERT_TRUE(image);
    const RGB lightYellow{254, 243, 128}, yellow{253, 230, 1}, brown{50, 41, 12};
    for (auto [thumb, outerX, innerX] : {std::tuple<View*, double, double>{slider->leftThumb().get(), 0.3, 21.7},
                                         std::tuple<View*, double, double>{slider->rightThumb().get(), 21.7, 0.3}}) {
        Rect r = automation::Driver::screenRect(*thumb);
        auto px = [&](double x, double y) { return at(*image, r.minX() + x, r.minY() + y); };
        // The outer corners are cut away to what lies behind; the inner ones are square.
        EXPECT_THAT(px(outerX, 0.3), Not(Near(lightYellow))) << px(outerX, 0.3);
        EXPECT_THAT(px(outerX, 49.7), Not(Near(yellow))) << px(outerX, 49.7);
        EXPECT_THAT(px(innerX, 0.3), Near(lightYellow)) << px(innerX, 0.3);
        EXPECT_THAT(px(innerX, 49.7), Near(yellow)) << px(innerX, 49.7);
        // Light at the top, yellow from mid-height down.
        EXPECT_GT(px(4, 2).b, 60) << px(4, 2);
        EXPECT_GT(px(4, 2).b, px(4, 12).b + 20) << "shading down to yellow";
        EXPECT_THAT(px(4, 30), Near(yellow)) << px(4, 30);
        EXPECT_THAT(px(4, 45), Near(yellow));
        // Two dark grip bars with yellow between them.
        EXPECT_THAT(px(0.392 * 22, 25), Near(brown)) << px(0.392 * 22, 25);
        EXPECT_THAT(px(0.633 * 22, 25), Near(brown)) << px(0.633 * 22, 25);
        EXPECT_THAT(px(0.51 * 22, 30), Near(yellow)) << px(0.51 * 22, 30);
        EXPECT_THAT(px(0.392 * 22, 40), Near(yellow)) << "below the bars";
    }
}

}  // namespace
