/*
 * Builds the editor's trim slider: a strip of movie pictures between a start thumb and an end
 * thumb, with a cover-frame handle kept between them. Three stored positions in points drive
 * everything: leftPosition_, middlePosition_ and rightPosition_, each from 0 to the frame width.
 * The pans change these positions, layoutSubviews places the thumbs, yellow borders, shades and
 * centre view from them, and the time labels show the accessors' values through timeToStr. An
 * end-thumb pan reports the range to the delegate on each step, and the cover frame is reported
 * when a pan ends. The delegate is held weakly and is skipped once it is gone.
 */
#include "library/editor/KZVideoRangeSlider.h"

#include "av/Asset.h"
#include "av/AssetImageGenerator.h"
#include "library/editor/KZSliderLeft.h"
#include "library/editor/KZSliderRight.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace {

const ui::Color kLightYellow{0.996, 0.951, 0.502, 1};
const ui::Color kYellow{0.992, 0.902, 0.004, 1};

// Only one-digit values are padded: 7 gives "07", while 100 stays "100".
std::string twoDigits(long long n) {
    return (n <= 9 ? "0" : "") + std::to_string(n);
}

}  // namespace

KZVideoRangeSlider::KZVideoRangeSlider(const ui::Rect& frame, const base::URL& videoUrl)
    : ui::View(frame), videoUrl_(videoUrl) {
    // For a 375-point-wide slider the thumbs are ceil(26.25) = 27 wide. The picture strip bgView_
    // then starts at 24 and is 375 − 54 + 6 = 327 wide, reaching 3 points under each thumb.
    double W = frame.width(), H = frame.height();
    frame_width_ = float(W);
    thumbWidth_ = int(std::ceil(W * 0.07));
    double tw = thumbWidth_;

    bgView_ = std::make_shared<ui::Control>(ui::Rect{tw - 3, 25, W - 2 * tw + 6, H - 50});
    bgView_->layer().setBorderColor(ui::Color::gray());
    bgView_->layer().setBorderWidth(3);
    bgView_->setClipsToBounds(true);
    addSubview(bgView_);

    topBorder_ = std::make_shared<ui::View>(ui::Rect{0, 25, W, 6});
    topBorder_->setBackgroundColor(kLightYellow);
    addSubview(topBorder_);
    bottomBorder_ = std::make_shared<ui::View>(ui::Rect{0, H - 31, W, 6});
    bottomBorder_->setBackgroundColor(kYellow);
    addSubview(bottomBorder_);

    // The shades start with no width; layoutSubviews sizes them to darken the movie outside the
    // chosen range.
    const ui::Color shade{0, 0, 0, 0.5};
    leftCoverView_ = std::make_shared<ui::View>(ui::Rect{0, bgView_->top(), 0, bgView_->height()});
    leftCoverView_->setBackgroundColor(shade);
    addSubview(leftCoverView_);
    rightCoverView_ =
        std::make_shared<ui::View>(ui::Rect{ui::Screen::bounds().width(), bgView_->top(), 0, bgView_->height()});
    rightCoverView_->setBackgroundColor(shade);
    addSubview(rightCoverView_);

    // The recognisers belong to the thumbs, which belong to this slider: their actions can
    // never run after it is gone.
    auto pan = [this](void (KZVideoRangeSlider::*handler)(ui::PanGestureRecognizer&)) {
        // Each handler is given only to a pan recogniser, so the cast of its argument holds.
        return std::make_shared<ui::PanGestureRecognizer>(
            [this, handler](ui::GestureRecognizer& g) { (this->*handler)(static_cast<ui::PanGestureRecognizer&>(g)); });
    };
    // Both end thumbs start at x 0; layoutSubviews moves them to leftPosition_ and rightPosition_.
    leftThumb_ = std::make_shared<KZSliderLeft>(ui::Rect{0, 25, tw, H - 50});
    leftThumb_->setContentMode(ui::ContentMode::Left);
    leftThumb_->setAccessibilityIdentifier("sliderStartThumb");
    leftThumb_->setClipsToBounds(true);
    leftThumb_->addGestureRecognizer(pan(&KZVideoRangeSlider::handleLeftPan));
    addSubview(leftThumb_);
    rightThumb_ = std::make_shared<KZSliderRight>(ui::Rect{0, 25, tw, H - 50});
    rightThumb_->setContentMode(ui::ContentMode::Right);
    rightThumb_->setAccessibilityIdentifier("sliderEndThumb");
    rightThumb_->setClipsToBounds(true);
    rightThumb_->addGestureRecognizer(pan(&KZVideoRangeSlider::handleRightPan));
    addSubview(rightThumb_);

    // It lies above the end thumbs but takes no touches, so their pans still reach them.
    centerView_ = std::make_shared<ui::View>(ui::Rect{0, 25, W, H - 32});
    centerView_->setUserInteractionEnabled(false);
    addSubview(centerView_);

    // The cover handle is 14 points wider than an end thumb and as tall as the slider. With a
    // 27-point thumb, the 20-point grip sits 10.5 points in.
    middleThumb_ = std::make_shared<ui::Button>(ui::Rect{0, 25, tw + 14, H});
    auto handle = std::make_shared<ui::ImageView>(ui::Rect{(tw + 14 - 20) / 2, 0, 20, H});
    handle->setImage(ui::Image::named("handle_middle4.png"));
    handle->setUserInteractionEnabled(false);
    middleThumb_->addSubview(handle);
    middleThumb_->setAccessibilityIdentifier("sliderCoverThumb");
    middleThumb_->addGestureRecognizer(pan(&KZVideoRangeSlider::handleMiddlePan));
    addSubview(middleThumb_);

    // The range starts as the whole width, and the cover frame starts at its middle.
    rightPosition_ = frame_width_;
    leftPosition_ = 0;
    middlePosition_ = frame_width_ * 0.5f;

    // The labels must exist before getMovieFrame, which sets the end label, and before the label
    // setters below.
    for (int kind = 0; kind < 3; ++kind) createBarText(kind);
    getMovieFrame();
    setMiddleTimeLabel();
    setRightTimeLabel();
    setLeftTimeLabel();
}

KZVideoRangeSlider::~KZVideoRangeSlider() = default;

float KZVideoRangeSlider::toSeconds(float points) const {
    // A slider laid out with no width maps nothing onto the movie.
    if (frame_width_ <= 0) return 0;
    // This scales linearly by the movie's length: on a 375-point slider over a 60 s movie, 187.5
    // points give 30 s.
    return float(double(points) * durationSeconds_ / double(frame_width_));
}

std::string KZVideoRangeSlider::timeToStr(double seconds) {
    // Anything non-finite or negative shows as 00:00. For example, 125.7 s gives 2 minutes and
    // floor(5.7) = 5 seconds, so "02:05".
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    long long m = (long long)std::floor(seconds / 60);
    long long r = (long long)std::floor(seconds - 60 * m);
    return twoDigits(m) + ":" + twoDigits(r);
}

bool KZVideoRangeSlider::isRetina() {
    // Only a scale of exactly 2 counts; any other scale gives getMovieFrame a density of 1.
    return ui::Screen::scale() == 2;
}

void KZVideoRangeSlider::createBarText(int kind) {
    static const char* const kCaptions[] = {"起始", "封面帧", "结束"};
    // Each kind's labels are centred at x 40, at the middle, or 40 points from the right end. The
    // 80×21 time label is centred at y 106 and ends at 116.5, and the caption is centred 10 points
    // lower, at 126.5.
    const double centerX[] = {40, frame_width_ * 0.5, frame_width_ - 40.0};
    const ui::TextAlignment alignment[] = {ui::TextAlignment::Left, ui::TextAlignment::Center,
                                           ui::TextAlignment::Right};
    auto makeLabel = [&](ui::Point center) {
        auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, 80, 21});
        label->setCenter(center);
        label->setBackgroundColor(ui::Color::clear());
        label->setFont(ui::Font::systemFont(14));
        label->setTextAlignment(alignment[kind]);
        label->setTextColor(ui::Color::whiteColor());
        addSubview(label);
        return label;
    };
    auto time = makeLabel({centerX[kind], 106});
    // Only the start label gets text here; the other two are filled by the setters the constructor
    // calls next.
    if (kind == 0) {
        time->setText("00:00");
        leftBubleText_ = time;
    } else if (kind == 1) {
        time->setTextColor(ui::Color{1, 1, 0, 1});
        middleBubleText_ = time;
    } else {
        rightBubleText_ = time;
    }
    makeLabel({centerX[kind], time->bottom() + 10})->setText(kCaptions[kind]);
}

void KZVideoRangeSlider::getMovieFrame() {
    auto asset = av::Asset::open(videoUrl_.filePath());
    // A movie that does not open leaves a zero length, no picture generator and an empty strip.
    if (!asset) {
        durationSeconds_ = 0;
        setRightTimeLabel();
        return;
    }
    imageGenerator_ = av::AssetImageGenerator::assetImageGeneratorWithAsset(asset);
    // Pictures as stored: a turned recording shows turned in the strip.
    imageGenerator_->appliesPreferredTrackTransform = false;
    double density = isRetina() ? 2 : 1;
    // The decoded pictures are capped at the strip's size in pixels.
    imageGenerator_->maximumSize = {int(bgView_->width() * density), int(bgView_->height() * density)};

    // Each picture is a quarter of the width between the thumbs, truncated: 375 wide with 27-point
    // thumbs gives int(321 × 0.25) = 80.
    int pictureWidth = int((frame_width_ - 2 * thumbWidth_) * 0.25);
    auto addPicture = [&](av::Time time, int x) {
        auto buffer = imageGenerator_->copyImageAtTime(time);
        // A time with no picture leaves its slot empty.
        if (!buffer) return false;
        auto view = std::make_shared<ui::ImageView>(ui::Rect{double(x), 0, double(pictureWidth), 50});
        view->setImage(ui::Image::withPixelBuffer(*buffer, ui::Screen::scale()));
        view->setContentMode(ui::ContentMode::Redraw);
        view->setClipsToBounds(true);
        bgView_->addSubview(view);
        return true;
    };
    // The first picture needs no length, so it is taken before the duration is read.
    if (pictureWidth > 0) addPicture(av::Time::zero(), 0);

    av::Time duration = asset->duration();
    durationSeconds_ = duration.seconds();
    setRightTimeLabel();

    // Too narrow a slider has no room for pictures (and nothing to divide the strip by).
    if (pictureWidth <= 0 || bgView_->width() <= 0) return;
    // The slots run past the strip's end. With the example sizes, 327 / 80 rounds up to 5, so
    // pictures sit at x 0, 80, 160, 240 and 320, and bgView_ clips the last. Slot i shows the time
    // under its left edge, so over a 60 s movie slot 1 is 80 × 60 / 327 ≈ 14.7 s.
    int count = int(std::ceil(bgView_->width() / pictureWidth));
    for (int i = 1; i < count; ++i) {
        double t = double(pictureWidth) * i * durationSeconds_ / bgView_->width();
        addPicture(av::Time::seconds(t, duration.timescale), i * pictureWidth);
    }
}

void KZVideoRangeSlider::layoutSubviews() {
    // The left thumb's left edge goes to leftPosition_, the right thumb's right edge goes to
    // rightPosition_, and the handle's centre goes to middlePosition_, all with tops at 25. The
    // frames are then read again so the borders, shades and centre view follow.
    ui::Rect L = leftThumb_->frame(), R = rightThumb_->frame();
    leftThumb_->setCenter({leftPosition_ + L.width() / 2, L.height() / 2 + 25});
    middleThumb_->setCenter({middlePosition_, L.height() / 2 + 25});
    rightThumb_->setCenter({rightPosition_ - L.width() / 2, R.height() / 2 + 25});
    L = leftThumb_->frame();
    R = rightThumb_->frame();
    double borderWidth = R.minX() - L.minX() - L.width() / 2;
    topBorder_->setFrame({L.minX() + L.width(), 25, borderWidth, 6});
    bottomBorder_->setFrame({L.minX() + L.width(), bgView_->bottom() - 6, borderWidth, 6});
    // The shades darken from 0 to the left thumb, and from the right thumb to the screen's right
    // edge.
    leftCoverView_->setFrame({0, bgView_->top(), L.minX(), bgView_->height()});
    double screenWidth = ui::Screen::bounds().width();
    rightCoverView_->setFrame({R.maxX(), bgView_->top(), screenWidth - R.maxX(), bgView_->height()});
    centerView_->setFrame(
        {L.minX() + L.width(), centerView_->top(), R.minX() - L.minX() - L.width(), centerView_->height()});
}

bool KZVideoRangeSlider::keepsGap(float left, float right) const {
    // The test is strict: with two 27-point thumbs, the ends must stay more than 54 points apart.
    return right - left > leftThumb_->width() + rightThumb_->width();
}

void KZVideoRangeSlider::handleLeftPan(ui::PanGestureRecognizer& gesture) {
    panEndThumb(gesture, leftPosition_);
}

void KZVideoRangeSlider::handleRightPan(ui::PanGestureRecognizer& gesture) {
    panEndThumb(gesture, rightPosition_);
}

void KZVideoRangeSlider::panEndThumb(ui::PanGestureRecognizer& gesture, float& position) {
    // The thumb is told by the reference's address, so callers must pass one of the two position
    // members.
    bool isLeft = &position == &leftPosition_;
    auto state = gesture.state();
    if (state == ui::GestureState::Began || state == ui::GestureState::Changed) {
        double t = gesture.translationInView(this).x;
        // A step that breaks the gap rule is undone to where the thumb was, never by
        // subtracting from a position the clamp already moved.
        float before = position;
        position = float(std::clamp(before + t, 0.0, double(frame_width_)));
        // With 27-point thumbs, left at 100 and right at 160, dragging left by 10 would leave a
        // 50-point gap, so the thumb stays at 100.
        if (!keepsGap(leftPosition_, rightPosition_)) position = before;
        // An end thumb that passes the cover frame pushes it along and sets autoMove_, so the
        // moved cover frame is reported when a pan ends.
        if (isLeft ? middlePosition_ < position : middlePosition_ > position) {
            middlePosition_ = position;
            autoMove_ = true;
        }
        // Zeroing the translation makes each event's value a step from the last event, not from
        // where the pan began.
        gesture.setTranslation({0, 0}, this);
        setNeedsLayout();
        delegateNotification();
    }
    // The label is refreshed in every state, not only while the thumb moves.
    isLeft ? setLeftTimeLabel() : setRightTimeLabel();
    if (state == ui::GestureState::Ended && autoMove_) reportMiddlePosition();
}

void KZVideoRangeSlider::handleMiddlePan(ui::PanGestureRecognizer& gesture) {
    auto state = gesture.state();
    if (state == ui::GestureState::Began || state == ui::GestureState::Changed) {
        // The cover frame is held between the two end positions. It changes no range, so only the
        // end of its pan reaches the delegate.
        middlePosition_ += float(gesture.translationInView(this).x);
        if (middlePosition_ <= leftPosition_) middlePosition_ = leftPosition_;
        if (middlePosition_ >= rightPosition_) middlePosition_ = rightPosition_;
        gesture.setTranslation({0, 0}, this);
        setNeedsLayout();
    }
    setMiddleTimeLabel();
    if (state == ui::GestureState::Ended) reportMiddlePosition();
}

void KZVideoRangeSlider::delegateNotification() {
    // Once the delegate is gone, the change goes nowhere.
    if (auto delegate = delegate_.lock())
        delegate->videoRangeDidChangeLeftPosition(*this, leftPosition(), rightPosition());
}

void KZVideoRangeSlider::reportMiddlePosition() {
    if (auto delegate = delegate_.lock())
        delegate->videoRangeDidGestureStateEndedMiddlePosition(*this, middlePosition());
}

void KZVideoRangeSlider::setLeftTimeLabel() {
    // Each label shows its accessor's value through timeToStr.
    leftBubleText_->setText(timeToStr(leftPosition()));
}
void KZVideoRangeSlider::setMiddleTimeLabel() {
    middleBubleText_->setText(timeToStr(middlePosition()));
}
void KZVideoRangeSlider::setRightTimeLabel() {
    rightBubleText_->setText(timeToStr(rightPosition()));
}
