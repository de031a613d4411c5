#pragma once
// The trim and cover slider: a strip of frame pictures of one movie with a start thumb, an end
// thumb and a cover thumb between them, and the three times under it. Positions are kept in
// points along the slider's own width; the whole width maps onto the whole movie.

#include "base/URL.h"
#include "ui/Button.h"
#include "ui/Control.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"

#include <memory>
#include <string>

namespace av {
class AssetImageGenerator;
}
class KZSliderLeft;
class KZSliderRight;
class KZVideoRangeSlider;

class KZVideoRangeSliderDelegate {
public:
    virtual ~KZVideoRangeSliderDelegate() = default;
    // Start and end of the kept range, in seconds.
    virtual void videoRangeDidChangeLeftPosition(KZVideoRangeSlider&, float /*leftPosition*/, float /*rightPosition*/) {
    }
    // The cover time, in seconds, when a drag that moved the cover thumb ends.
    virtual void videoRangeDidGestureStateEndedMiddlePosition(KZVideoRangeSlider&, float /*middlePosition*/) {}
};

class KZVideoRangeSlider : public ui::View {
public:
    // Builds the whole control and reads the movie's pictures at once.
    KZVideoRangeSlider(const ui::Rect& frame, const base::URL& videoUrl);
    ~KZVideoRangeSlider() override;
    std::string className() const override { return "KZVideoRangeSlider"; }

    void setDelegate(std::weak_ptr<KZVideoRangeSliderDelegate> delegate) { delegate_ = std::move(delegate); }

    // Seconds of the movie at each thumb.
    float leftPosition() const { return toSeconds(leftPosition_); }
    float rightPosition() const { return toSeconds(rightPosition_); }
    float middlePosition() const { return toSeconds(middlePosition_); }
    // Points along the slider.
    void setLeftPosition(float points) { leftPosition_ = points; }
    void setRightPosition(float points) { rightPosition_ = points; }
    void setMiddlePosition(float points) { middlePosition_ = points; }

    const std::shared_ptr<ui::View>& topBorder() const { return topBorder_; }
    const std::shared_ptr<ui::View>& bottomBorder() const { return bottomBorder_; }
    const std::shared_ptr<ui::Control>& bgView() const { return bgView_; }
    const std::shared_ptr<KZSliderLeft>& leftThumb() const { return leftThumb_; }
    const std::shared_ptr<KZSliderRight>& rightThumb() const { return rightThumb_; }
    const std::shared_ptr<ui::Button>& middleThumb() const { return middleThumb_; }
    const std::shared_ptr<ui::Label>& leftBubleText() const { return leftBubleText_; }
    const std::shared_ptr<ui::Label>& middleBubleText() const { return middleBubleText_; }
    const std::shared_ptr<ui::Label>& rightBubleText() const { return rightBubleText_; }
    int thumbWidth() const { return thumbWidth_; }
    double durationSeconds() const { return durationSeconds_; }
    bool autoMove() const { return autoMove_; }

    // "mm:ss" of a time in seconds; minutes are not capped.
    static std::string timeToStr(double seconds);
    static bool isRetina();

    void layoutSubviews() override;

    // The gestures' actions (public so the three pans can be driven exactly).
    void handleLeftPan(ui::PanGestureRecognizer& gesture);
    void handleMiddlePan(ui::PanGestureRecognizer& gesture);
    void handleRightPan(ui::PanGestureRecognizer& gesture);

private:
    float toSeconds(float points) const;
    void createBarText(int kind);
    void getMovieFrame();
    void delegateNotification();
    void reportMiddlePosition();
    void setLeftTimeLabel();
    void setMiddleTimeLabel();
    void setRightTimeLabel();
    // One step of the start or end thumb (`position` is the one it moves).
    void panEndThumb(ui::PanGestureRecognizer& gesture, float& position);
    // The gap rule: the start and end thumbs stay more than their two widths apart (and so
    // in order).
    bool keepsGap(float left, float right) const;

    bool autoMove_ = false;
    std::weak_ptr<KZVideoRangeSliderDelegate> delegate_;
    float leftPosition_ = 0;
    float rightPosition_ = 0;
    float middlePosition_ = 0;
    std::shared_ptr<ui::Label> leftBubleText_, middleBubleText_, rightBubleText_;
    std::shared_ptr<ui::View> topBorder_, bottomBorder_;
    std::shared_ptr<av::AssetImageGenerator> imageGenerator_;
    std::shared_ptr<ui::Control> bgView_;
    std::shared_ptr<ui::View> centerView_;
    std::shared_ptr<ui::View> leftCoverView_, rightCoverView_;
    base::URL videoUrl_;
    std::shared_ptr<KZSliderLeft> leftThumb_;
    std::shared_ptr<ui::Button> middleThumb_;
    std::shared_ptr<KZSliderRight> rightThumb_;
    float frame_width_ = 0;
    int thumbWidth_ = 0;
    double durationSeconds_ = 0;
};
