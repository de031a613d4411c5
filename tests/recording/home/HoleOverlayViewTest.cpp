/*
 * Checks HoleOverlayView, which dims its whole area except for the hole rectangles. It lays the
 * dimmed area out as rectangles that cover every point outside the holes exactly once, with one
 * coloured subview per rectangle. A full-screen button under the overlay counts any tap that gets
 * through. The delegate records the indices of plain holes that are tapped. A custom view placed
 * in a hole takes its own taps, and removeHoles restores a single dim rectangle and detaches
 * custom views.
 */
#include "platform/ui/UiTestSupport.h"
#include "ui/Button.h"
#include "ui/HoleOverlayView.h"

namespace {

// Records, in order, the index of each plain hole the overlay reports as tapped.
struct HoleListener : ui::HoleOverlayViewDelegate {
    std::vector<size_t> selected;
    void holedViewDidSelectHoleAtIndex(ui::HoleOverlayView&, size_t index) override { selected.push_back(index); }
};

class HoleOverlayTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Added before the overlay so it lies underneath; belowTaps stays 0 unless a tap passes
        // through.
        below = add<ui::Button>({0, 0, 320, 568});
        below->addTarget([this](ui::Control&) { ++belowTaps; }, ui::ControlEventTouchUpInside);
        overlay = add<ui::HoleOverlayView>({0, 0, 320, 568});
        listener = std::make_shared<HoleListener>();
        overlay->setDelegate(listener);
    }
    bool inAnyRect(const std::vector<ui::Rect>& rects, ui::Point p) {
        return std::any_of(rects.begin(), rects.end(), [&](const ui::Rect& r) { return r.contains(p); });
    }
    // Every sample point is dimmed exactly when it lies in no hole, and is covered by exactly one
    // dim rectangle then.
    void expectTiling(const std::vector<ui::Rect>& holes) {
        auto rects = overlay->dimmedRects();
        // The 5-point grid starts at 0.5, so sample points avoid the whole-number edges of the
        // rectangles.
        for (double x = 0.5; x < 320; x += 5)
            for (double y = 0.5; y < 568; y += 5) {
                ui::Point p{x, y};
                bool inHole = inAnyRect(holes, p);
                EXPECT_EQ(overlay->isDimmedAt(p), !inHole) << x << "," << y;
                int covering = int(std::count_if(rects.begin(), rects.end(), [&](const ui::Rect& r) { return r.contains(p); }));
                // 0 or 1, never 2: dim rectangles must not overlap, even where holes overlap each
                // other.
                ASSERT_EQ(covering, inHole ? 0 : 1) << x << "," << y;
            }
    }
    std::shared_ptr<ui::Button> below;
    int belowTaps = 0;
    std::shared_ptr<ui::HoleOverlayView> overlay;
    std::shared_ptr<HoleListener> listener;
};

TEST_F(HoleOverlayTest, DimRectanglesTileEverythingButTheHoles) {
    expectTiling({});
    // The first two holes overlap, and the third runs past the right and bottom edges of the 320 ×
    // 568 overlay.
    const std::vector<ui::Rect> holes = {{10, 10, 100, 50}, {50, 40, 100, 100}, {300, 500, 50, 100}};
    for (const auto& hole : holes) overlay->addHoleRectOnRect(hole);
    expectTiling(holes);
    // The renderer sees the same: dim views as laid, with the dimming colour.
    size_t dimViews = 0;
    for (const auto& v : overlay->subviews())
        if (v->backgroundColor() == overlay->dimmingColor()) ++dimViews;
    // One dimming-coloured subview per dim rectangle.
    EXPECT_EQ(dimViews, overlay->dimmedRects().size());
    overlay->removeHoles();
    // With no holes, the dimming is one rectangle over the whole overlay.
    EXPECT_EQ(overlay->dimmedRects(), (std::vector<ui::Rect>{{0, 0, 320, 568}}));
}

TEST_F(HoleOverlayTest, TouchesStopAtTheDimAndPlainHolesAreReported) {
    overlay->addHoleRectOnRect({0, 0, 100, 100});
    // Created with an empty frame; adding it to a hole gives it the hole's frame (checked below).
    auto custom = std::make_shared<ui::Button>(ui::Rect{});
    int customTaps = 0;
    custom->addTarget([&](ui::Control&) { ++customTaps; }, ui::ControlEventTouchUpInside);
    overlay->addHoleCustomView(custom, {100, 300, 120, 60});
    settle();
    EXPECT_FALSE(overlay->isDimmedAt({150, 320}));
    EXPECT_EQ(custom->frame(), (ui::Rect{100, 300, 120, 60}));

    driver.tapAt({200, 200});  // dimmed
    driver.tapAt({50, 50});    // the plain hole
    driver.tapAt({160, 330});  // the custom view
    EXPECT_EQ(belowTaps, 0);
    // Only the plain hole, index 0, is reported. The tap on the custom view reaches its button
    // instead of the delegate.
    EXPECT_EQ(listener->selected, (std::vector<size_t>{0}));
    EXPECT_EQ(customTaps, 1);

    overlay->removeHoles();
    // removeHoles also takes custom views off the overlay.
    EXPECT_EQ(custom->superview(), nullptr);
    EXPECT_EQ(overlay->holeCount(), 0u);
}

}  // namespace
