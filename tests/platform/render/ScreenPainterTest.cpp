#include "../ui/UiTestSupport.h"
#include "render/Renderer.h"
#include "render/ScreenPainter.h"
#include "ui/Animation.h"
#include "ui/Drawing.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

using namespace ui;
using render::ScreenPainter;

namespace {

// A view whose own drawing reaches past its bounds, as a badge or a pointer does.
class Reaching : public View {
public:
    using View::View;
    void drawRect(GraphicsContext& context, const Rect&) const override {
        BezierPath line;
        line.moveTo({-30, 10});
        line.lineTo({width() + 30, height() - 10});
        context.stroke(line, Color::rgb(200, 0, 120), 4);
    }
};

class ScreenPainterTest : public uitest::UiTest {
protected:
    static constexpr double kScale = 2;

    void SetUp() override {
        UiTest::SetUp();
        card = add(Rect{20, 40, 200, 120});
        card->setBackgroundColor(Color::rgb(230, 60, 40));
        card->layer().setCornerRadius(12);
        card->layer().setBorderWidth(3);
        card->layer().setBorderColor(Color::blue());
        card->layer().setShadowOpacity(0.6);
        card->layer().setShadowRadius(8);
        card->layer().setShadowOffset({4, 6});
        label = add<Label>(Rect{10, 10, 180, 24}, card.get());
        label->setText("00:00:03");
        label->setTextColor(Color::whiteColor());
        dot = add(Rect{190, 10, 6, 6}, card.get());
        dot->setBackgroundColor(Color::red());
        dot->layer().setCornerRadius(3);
        picture = add<ImageView>(Rect{60, 200, 40, 40});
        picture->setContentMode(ContentMode::Center);  // the 80-point picture spills past its bounds
        picture->setImage(Image::named("test/quadrants.png"));
        reaching = add<Reaching>(Rect{160, 220, 100, 50});
        scroll = add<ScrollView>(Rect{20, 300, 280, 120});
        scroll->setContentSize({280, 600});
        scroll->layer().setMasksToBounds(true);
        for (int i = 0; i < 6; ++i) {
            auto row = add<Label>(Rect{0, i * 100.0, 280, 90}, scroll.get());
            row->setBackgroundColor(Color::rgb(40 * i, 200 - 30 * i, 90));
            row->setText("row " + std::to_string(i));
        }
        turned = add(Rect{200, 450, 60, 30});
        turned->setBackgroundColor(Color::rgb(20, 160, 60));
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(320 * kScale), int(568 * kScale));
        first = step();
    }
    void TearDown() override {
        cairo_surface_destroy(surface);
        UiTest::TearDown();
    }

    // Paints what changed since the last frame, as the desktop window does at a loop turn's end.
    ScreenPainter::Frame step() {
        Screen::layoutIfNeeded();
        return painter.paint(surface, kScale, base::Clock::monotonicNow(), Screen::takeDisplayRequest(), false);
    }
    // Where a part's edge cuts a smoothed edge, Cairo may smooth it a few levels differently; a
    // picture left behind or missing differs by far more.
    static bool differ(uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 16) return true;
        return false;
    }
    // Pixels of the painted picture that differ from the whole screen drawn afresh.
    long differences() {
        auto whole = render::Renderer::renderScreen(kScale);
        cairo_surface_flush(surface);
        const auto* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        long n = 0;
        for (int y = 0; y < whole->pixelHeight(); ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
            for (int x = 0; x < whole->pixelWidth(); ++x)
                n += differ(row[x], whole->pixels()[size_t(y) * size_t(whole->pixelWidth()) + size_t(x)]);
        }
        return n;
    }
    static long pixels(const ScreenPainter::Frame& frame) {
        long n = 0;
        for (const auto& a : frame.areas) n += long(a.width) * a.height;
        return n;
    }

    std::shared_ptr<View> card, dot, turned;
    std::shared_ptr<Label> label;
    std::shared_ptr<ImageView> picture;
    std::shared_ptr<Reaching> reaching;
    std::shared_ptr<ScrollView> scroll;
    cairo_surface_t* surface = nullptr;
    ScreenPainter painter;
    ScreenPainter::Frame first;
};

// Whatever changes, the picture kept up to date part by part is the picture drawn whole, and a
// change draws only around what changed.
TEST_F(ScreenPainterTest, DrawingOnlyWhatChangedGivesTheWholePicture) {
    EXPECT_TRUE(first.drawn);
    EXPECT_EQ(pixels(first), 640L * 1136);
    EXPECT_EQ(differences(), 0);

    struct Change {
        std::string what;
        std::function<void()> make;
        long mostPixels;  // 0: no bound to check
    };
    const long whole = 640L * 1136;
    const Change changes[] = {
        {"a label's text", [&] { label->setText("00:00:04"); }, (180 + 2) * (24 + 2) * 4},
        {"a view with a shadow moved", [&] { card->setCenter({150, 120}); }, whole / 3},
        {"a picture spilling past its bounds hidden", [&] { picture->setHidden(true); }, 0},
        {"and shown again", [&] { picture->setHidden(false); }, 0},
        {"a drawing reaching past its bounds moved", [&] { reaching->setCenter({150, 260}); }, 0},
        {"and removed", [&] { reaching->removeFromSuperview(); }, 0},
        {"a view added", [&] { add(Rect{100, 500, 50, 50})->setBackgroundColor(Color::blue()); }, (50 + 2) * (52) * 4},
        {"a colour", [&] { turned->setBackgroundColor(Color::rgb(250, 200, 0)); }, 0},
        {"a view brought to the front", [&] { window->bringSubviewToFront(scroll); }, 0},
        {"a list scrolled", [&] { scroll->setContentOffset({0, 170}); }, 0},
        {"a view turned", [&] { turned->setTransform(Transform::rotation(0.6)); }, 0},
        {"a window's own colour", [&] { window->setBackgroundColor(Color::rgb(240, 240, 250)); }, 0},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        c.make();
        const auto frame = step();
        EXPECT_TRUE(frame.drawn);
        EXPECT_EQ(differences(), 0);
        if (c.mostPixels) {
            EXPECT_LE(pixels(frame), c.mostPixels);
        }
        EXPECT_FALSE(step().drawn) << "drawn once";
    }
}

TEST_F(ScreenPainterTest, AnAnimationIsDrawnFrameByFrameUntilItEndsAndThenNoMore) {
    Animation::animate(1.0, [&] {
        card->setCenter({160, 300});
        card->setAlpha(0.4);
    });
    for (double t : {0.25, 0.5, 0.75}) {
        SCOPED_TRACE(t);
        base::RunLoop::main().advance(0.25);
        const auto frame = step();
        EXPECT_TRUE(frame.drawn);
        EXPECT_TRUE(frame.animating);
        EXPECT_EQ(differences(), 0);
    }
    base::RunLoop::main().advance(0.3);
    const auto last = step();
    EXPECT_TRUE(last.drawn) << "the end of the move, where the last frame showed it mid-way";
    EXPECT_FALSE(last.animating);
    EXPECT_EQ(differences(), 0);
    EXPECT_FALSE(step().drawn);
}

// The recording clock's dot: each tick sets it green, then red, each over a second. An animation
// that starts from the colour it ends on moves nothing: the tick draws the dot once, and nothing
// more until the next tick. On the real clock the second block runs a moment after the first, so
// it starts from a hair past red.
TEST_F(ScreenPainterTest, AColourAnimationThatChangesNothingDrawsOnceAndStops) {
    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        AnimationOptions blink;
        blink.duration = 1.0;
        blink.curve = AnimationCurve::EaseInOut;
        Animation::animate(blink, [&] { dot->setBackgroundColor(Color::rgb(0, 255, 0)); });
        base::RunLoop::main().advance(0.001);
        Animation::animate(blink, [&] { dot->setBackgroundColor(Color::red()); });
        const auto frame = step();
        EXPECT_TRUE(frame.drawn);
        EXPECT_FALSE(frame.animating);
        EXPECT_LE(pixels(frame), (6 * 2 + 2) * (6 * 2 + 2) + 0L) << "the dot alone";
        for (int i = 0; i < 10; ++i) {
            base::RunLoop::main().advance(0.1);
            EXPECT_FALSE(step().drawn);
        }
        EXPECT_EQ(differences(), 0);
    }
}

}  // namespace
