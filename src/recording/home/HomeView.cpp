/*
 * Builds one record panel and decides how two panels share the space between the bars. The static
 * helpers only compute: the controller passes them the screen width and the available height, then
 * applies the frames they return. Each panel's layoutSubviews then re-centres its button and
 * caption, animated when the controller set drag or clickButtonAction first. The hold view is
 * added last, so it lies over everything else in the panel.
 */
#include "recording/home/HomeView.h"

#include "base/WeakBind.h"
#include "ui/Animation.h"
#include "ui/Screen.h"

#include <algorithm>
#include <memory>

HomeView::HomeView(const ui::Rect& frame, const ui::Color& recorderViewLabelTextColor,
                   const std::string& recorderViewLabelText)
    : ui::View(frame) {
    // A collapsed panel keeps its button and caption centred on its zero height; they must not
    // show through the bars beside it.
    setClipsToBounds(true);
    // The button scales with the screen width: 100 points on a 320-point screen, 117.1875 on a
    // 375-point one.
    const double side = ui::Screen::bounds().size.width * 100 / 320;
    recorderBtn_ = std::make_shared<ui::Button>(ui::Rect{0, 0, side, side});
    recorderBtn_->setAdjustsImageWhenHighlighted(false);

    recorderView_ = std::make_shared<RecorderView>();
    recorderView_->label()->setText(recorderViewLabelText);
    recorderView_->label()->setTextColor(recorderViewLabelTextColor);

    const double middle = frame.size.width / 2;
    headerBtn_ = std::make_shared<ArrowDownView>();
    headerBtn_->setCenter({middle, 20});
    footerBtn_ = std::make_shared<ArrowView>();
    footerBtn_->setCenter({middle, frame.size.height - 20});

    holdView_ = std::make_shared<ui::View>(bounds());
    holdView_->setBackgroundColor(ui::Color::black());
    holdView_->setAlpha(0.6);
    holdView_->setHidden(true);

    addSubview(recorderBtn_);
    addSubview(recorderView_);
    addSubview(headerBtn_);
    addSubview(footerBtn_);
    // Added last, so when shown it covers the button, the caption and both arrows.
    addSubview(holdView_);
}

void HomeView::placeButtonAndCaption() {
    const double middle = bounds().size.width / 2;
    recorderBtn_->setCenter({middle, bounds().size.height * 0.5 - 10.5});
    // The caption's gap below the button scales with the screen height: 20 points on a 568-point
    // screen.
    recorderView_->setCenter({middle, recorderBtn_->bottom() + ui::Screen::bounds().size.height * 20 / 568});
}

// A shut panel keeps its full width and zero height: below the top panel for TopFull, at y = 0
// under the bottom panel for BottomFull.
HomeView::PanelFrames HomeView::framesFor(Arrangement arrangement, double W, double A) {
    switch (arrangement) {
        case Arrangement::TopFull:
            return {{0, 0, W, A}, {0, A, W, 0}};
        case Arrangement::BottomFull:
            return {{0, 0, W, 0}, {0, 0, W, A}};
        case Arrangement::Halves:
            break;
    }
    return {{0, 0, W, A / 2}, {0, A / 2, W, A / 2}};
}

HomeView::PanelFrames HomeView::framesDuringDrag(double topStart, double bottomStart, double translation, double W,
                                                 double A) {
    // With A = 454 and halves of 227 each, a 50-point drag down gives a top panel of 277 and a
    // bottom panel of 177 starting at y = 277.
    const double top = std::min(topStart + translation, A);
    return {{0, 0, W, top}, {0, top, W, std::min(bottomStart - translation, A)}};
}

HomeView::Arrangement HomeView::arrangementAfterDrag(double topHeight, double bottomHeight, double A) {
    // The top panel is tested first; with A = 454, a panel must be taller than 317.8 points to
    // take the whole space.
    if (topHeight > 0.7 * A) return Arrangement::TopFull;
    if (bottomHeight > 0.7 * A) return Arrangement::BottomFull;
    return Arrangement::Halves;
}

HomeView::Arrangement HomeView::arrangementAfterArrow(bool topPanelsArrow, double top, double bottom) {
    // With both panels at halves, the top panel's arrow passes both tests and gives TopFull. The
    // bottom panel's arrow gives TopFull only while the top panel is under 1 point tall.
    const bool topFull = (topPanelsArrow && top > 0 && bottom > 1) || (!topPanelsArrow && top < 1);
    return topFull ? Arrangement::TopFull : Arrangement::BottomFull;
}

void HomeView::placeFooterArrow(double inset) {
    footerBtn_->setCenter({width() / 2, height() - inset});
}

void HomeView::fitHoldView() {
    holdView_->setBounds(bounds());
    holdView_->setCenter({bounds().size.width / 2, bounds().size.height / 2});
}

void HomeView::layoutSubviews() {
    // The arrow flag is checked first, so when both flags are set the linear animation runs and
    // drag stays set for the next layout.
    if (clickButtonAction) {
        ui::AnimationOptions linear;
        linear.duration = 1.0;
        linear.curve = ui::AnimationCurve::Linear;
        // The flag is cleared only when the animation ends and the view still exists, so a layout
        // during the animation starts another one.
        ui::Animation::animate(
            linear, [this] { placeButtonAndCaption(); },
            base::weakCall(this, [](HomeView& self, bool) { self.clickButtonAction = false; }));
    } else if (drag) {
        ui::Animation::animateWithSpring(
            1.0, 0, 0.45, 10, [this] { placeButtonAndCaption(); },
            base::weakCall(this, [](HomeView& self, bool) { self.drag = false; }));
    } else {
        // Only a layout without animation re-centres the header arrow and refits the hold view.
        placeButtonAndCaption();
        headerBtn_->setCenter({bounds().size.width / 2, 20});
        fitHoldView();
    }
}
