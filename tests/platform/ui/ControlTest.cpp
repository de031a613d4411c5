#include "UiTestSupport.h"
#include "ui/Button.h"
#include "ui/PageControl.h"
#include "ui/ScrollView.h"

using namespace ui;

namespace {

class ControlTest : public uitest::UiTest {};

TEST_F(ControlTest, ButtonFallsBackToTheNormalStateAndShowsTheCurrentOne) {
    auto b = add<Button>(Rect{10, 10, 100, 40});
    b->setTitle("录制", ControlStateNormal);
    b->setTitle("停止", ControlStateSelected);
    b->setTitleColor(Color::blue(), ControlStateNormal);
    b->setTitleColor(Color::gray(), ControlStateHighlighted);
    auto normal = Image::withColor(Color::red(), {20, 20});
    auto pressed = Image::withColor(Color::blue(), {20, 20});
    b->setImage(normal, ControlStateNormal);
    b->setImage(pressed, ControlStateHighlighted);

    struct Case {
        bool selected, highlighted, enabled;
        const char* title;
        Color color;
        std::shared_ptr<Image> image;
    } cases[] = {
        {false, false, true, "录制", Color::blue(), normal},
        {false, true, true, "录制", Color::gray(), pressed},
        {true, false, true, "停止", Color::blue(), normal},
        {true, true, true, "停止", Color::blue(), normal},  // selected-and-pressed falls back to selected
        {false, false, false, "录制", Color::blue(), normal},
    };
    for (const auto& c : cases) {
        b->setEnabled(c.enabled);
        b->setSelected(c.selected);
        b->setHighlighted(c.highlighted);
        EXPECT_EQ(b->currentTitle(), c.title);
        EXPECT_EQ(b->titleLabel()->text(), c.title);
        EXPECT_EQ(b->titleLabel()->textColor(), c.color);
        EXPECT_EQ(b->imageView()->image(), c.image);
    }
}

TEST_F(ControlTest, HighlightDarkensTheImageUnlessTurnedOff) {
    auto b = add<Button>(Rect{10, 10, 100, 100});
    b->setImage(Image::withColor(Color::red(), {50, 50}), ControlStateNormal);
    Window& w = *window;
    w.sendTouch(TouchPhase::Began, {50, 50}, 0);
    EXPECT_TRUE(b->isHighlighted());
    EXPECT_TRUE(b->imageView()->isDimmed());
    w.sendTouch(TouchPhase::Ended, {50, 50}, 0.1);
    EXPECT_FALSE(b->imageView()->isDimmed());
    b->setAdjustsImageWhenHighlighted(false);
    w.sendTouch(TouchPhase::Began, {50, 50}, 1);
    EXPECT_TRUE(b->isHighlighted());
    EXPECT_FALSE(b->imageView()->isDimmed());
    w.sendTouch(TouchPhase::Ended, {50, 50}, 1.1);
}

// An arrow-like button: its image sits in a fixed rectangle and it never looks pressed.
class ArrowButton : public Button {
public:
    using Button::Button;
    Rect imageRectForContentRect(const Rect& r) const override { return {10, r.size.height - 20, 40, 8}; }
    Rect titleRectForContentRect(const Rect& r) const override { return r; }
    void setHighlighted(bool) override {}
};

TEST_F(ControlTest, SubclassesPlaceTheirPartsAndRefuseTheHighlight) {
    auto b = add<ArrowButton>(Rect{0, 0, 60, 40});
    b->setImage(Image::withColor(Color::red(), {40, 8}), ControlStateNormal);
    int ups = 0;
    b->addTarget([&](Control&) { ++ups; }, ControlEventTouchUpInside);
    settle();
    EXPECT_EQ(b->imageView()->frame(), (Rect{10, 20, 40, 8}));
    window->sendTouch(TouchPhase::Began, {30, 20}, 0);
    EXPECT_FALSE(b->isHighlighted());
    window->sendTouch(TouchPhase::Ended, {30, 20}, 0.1);
    EXPECT_EQ(ups, 1);
}

TEST_F(ControlTest, TouchUpOutsideTheSlopIsNoTapAndDisabledControlsSendNothing) {
    auto b = add<Button>(Rect{100, 100, 50, 50});
    uitest::CallLog log;
    b->addTarget([&](Control&) { log("up-inside"); }, ControlEventTouchUpInside);
    b->addTarget([&](Control&) { log("up-outside"); }, ControlEventTouchUpOutside);
    window->sendTouch(TouchPhase::Began, {120, 120}, 0);
    window->sendTouch(TouchPhase::Moved, {200, 120}, 0.1);  // within the 70-point slop
    window->sendTouch(TouchPhase::Ended, {200, 120}, 0.2);
    window->sendTouch(TouchPhase::Began, {120, 120}, 1);
    window->sendTouch(TouchPhase::Moved, {300, 120}, 1.1);
    EXPECT_FALSE(b->isHighlighted());
    window->sendTouch(TouchPhase::Ended, {300, 120}, 1.2);
    b->setEnabled(false);
    driver.tap(*b);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"up-inside", "up-outside"}));
}

TEST_F(ControlTest, PagingScrollViewSnapsToPagesAndReportsThem) {
    struct Delegate : ScrollViewDelegate {
        std::vector<double> offsets;
        int ended = 0;
        void scrollViewDidScroll(ScrollView& s) override { offsets.push_back(s.contentOffset().x); }
        void scrollViewDidEndDecelerating(ScrollView&) override { ++ended; }
    };
    auto delegate = std::make_shared<Delegate>();
    auto scroll = add<ScrollView>(Rect{0, 0, 320, 568});
    scroll->setContentSize({3 * 320, 568});
    scroll->setPagingEnabled(true);
    scroll->setBounces(false);
    scroll->setDelegate(delegate);
    auto button = add<Button>(Rect{100, 100, 100, 40}, scroll.get());
    int taps = 0;
    button->addTarget([&](Control&) { ++taps; }, ControlEventTouchUpInside);

    driver.drag({250, 300}, {100, 300});  // more than half a page to the left
    EXPECT_EQ(delegate->ended, 0);
    advance(ScrollView::kSettleDuration);
    EXPECT_EQ(scroll->contentOffset().x, 320);
    EXPECT_EQ(delegate->ended, 1);
    // While the finger moves, the offset follows it (the page control's reading of it).
    EXPECT_EQ(delegate->offsets.front(), 15);  // the first move of 15 points, past the slop

    driver.drag({100, 300}, {60, 300});  // not far enough: back to the same page
    advance(ScrollView::kSettleDuration);
    EXPECT_EQ(scroll->contentOffset().x, 320);

    driver.drag({300, 300}, {10, 300});
    driver.drag({300, 300}, {10, 300});  // no page past the last, no bounce past the edge
    advance(1);
    EXPECT_EQ(scroll->contentOffset().x, 640);

    // A tap still reaches a button inside the content.
    scroll->setContentOffset({0, 0});
    driver.tap(*button);
    EXPECT_EQ(taps, 1);

    // The scroll view only points at its delegate: one that is gone is not told.
    std::weak_ptr<Delegate> watch = delegate;
    delegate.reset();
    EXPECT_TRUE(watch.expired());
    driver.drag({250, 300}, {100, 300});
    advance(ScrollView::kSettleDuration);
    EXPECT_EQ(scroll->contentOffset().x, 320);
}

TEST_F(ControlTest, BouncingStretchesPastTheEdgeAndSettlesBack) {
    auto scroll = add<ScrollView>(Rect{0, 0, 320, 400});
    scroll->setContentSize({320, 1000});
    // Pulling down at the top: the content follows at half the finger's speed.
    window->sendTouch(TouchPhase::Began, {100, 300}, 0);
    window->sendTouch(TouchPhase::Moved, {100, 350}, 0.1);
    window->sendTouch(TouchPhase::Moved, {100, 400}, 0.2);
    EXPECT_EQ(scroll->contentOffset().y, -50);
    window->sendTouch(TouchPhase::Ended, {100, 400}, 0.3);
    // Let go, it settles back: at once in the model, over time on screen.
    EXPECT_EQ(scroll->contentOffset().y, 0);
    double now = base::Clock::monotonicNow();
    EXPECT_LT(scroll->presentation(now + ScrollView::kSettleDuration / 2).bounds.origin.y, 0);
    advance(1);
    EXPECT_EQ(scroll->presentation(base::Clock::monotonicNow()).bounds.origin.y, 0);
    window->sendScroll({100, 100}, 0, 120);
    EXPECT_EQ(scroll->contentOffset().y, 120);
    window->sendScroll({100, 100}, 0, 5000);
    EXPECT_EQ(scroll->contentOffset().y, 600);
}

// A page that goes away while the finger is still dragging it (its owner drops it from a
// handler) takes its drag with it: the rest of the touch reaches nothing of it.
TEST_F(ControlTest, AScrollViewFreedMidDragHearsNoMoreOfTheTouch) {
    auto scroll = add<ScrollView>(Rect{0, 0, 320, 400});
    scroll->setContentSize({320, 1000});
    auto content = add(Rect{0, 0, 320, 1000}, scroll.get());
    std::weak_ptr<PanGestureRecognizer> pan = scroll->panGestureRecognizer();
    window->sendTouch(TouchPhase::Began, {100, 300}, 0);
    window->sendTouch(TouchPhase::Moved, {100, 250}, 0.1);
    EXPECT_EQ(scroll->contentOffset().y, 50);
    scroll->removeFromSuperview();
    std::weak_ptr<View> gone = scroll;
    scroll.reset();
    ASSERT_TRUE(gone.expired());
    window->sendTouch(TouchPhase::Moved, {100, 200}, 0.2);
    window->sendTouch(TouchPhase::Ended, {100, 200}, 0.3);
    EXPECT_FALSE(window->isTouchActive());
    EXPECT_TRUE(pan.expired());
    advance(1);
}

TEST_F(ControlTest, PageControlStepsTowardsTheTappedSide) {
    auto pages = add<PageControl>(Rect{0, 500, 320, 30});
    pages->setNumberOfPages(3);
    int changes = 0;
    pages->addTarget([&](Control&) { ++changes; }, ControlEventValueChanged);
    driver.tapAt({300, 515});
    EXPECT_EQ(pages->currentPage(), 1);
    driver.tapAt({300, 515});
    driver.tapAt({300, 515});  // already on the last page
    EXPECT_EQ(pages->currentPage(), 2);
    driver.tapAt({20, 515});
    EXPECT_EQ(pages->currentPage(), 1);
    EXPECT_EQ(changes, 3);
    pages->setCurrentPage(7);
    EXPECT_EQ(pages->currentPage(), 2);
}

}  // namespace
