/*
 * Builds the full-screen player around a MoviePlayerController. viewDidLoad assembles a top bar
 * with done, elapsed time, scrubber and remaining time, plus a bottom bar with play/pause. It then
 * subscribes to the player's change handler and finish notification. playerChanged mirrors the
 * player into the labels, the scrubber and the button, while each user action calls the player and
 * restarts the auto-hide timer. close is guarded so that the done button and the finish
 * notification dismiss only once, and the exit notification is posted after the dismissal
 * completes.
 */
#include "ui/MoviePlayerViewController.h"

#include "base/RunLoop.h"
#include "base/WeakBind.h"
#include "ui/GestureRecognizer.h"
#include "ui/Touch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui {

namespace {

constexpr double kHideAfterSeconds = 3;
const Color kBarColor = Color::rgb(0, 0, 0, 0.6);

std::string clockText(double seconds) {
    // Rounds down to whole seconds. The 1e-6 makes 59.9999999 s read 01:00 rather than 00:59, and
    // negative input reads 00:00.
    int s = int(std::max(0.0, std::floor(seconds + 1e-6)));
    char text[32];
    // Example: 3725 s gives 1:02:05 and 125 s gives 02:05.
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%02d:%02d", s / 60, s % 60);
    return text;
}

}  // namespace

// The position bar: a thin track, the part played, and a round thumb that follows the finger.
// Reports every move as a value change, 0 to 1.
class MovieScrubber : public Control {
public:
    MovieScrubber() {
        track_->setBackgroundColor(Color::rgb(255, 255, 255, 0.35));
        fill_->setBackgroundColor(Color::whiteColor());
        thumb_->setBackgroundColor(Color::whiteColor());
        thumb_->layer().setCornerRadius(7);
        // The child views ignore touches, so every touch reaches the scrubber itself.
        for (const auto& v : {track_, fill_, thumb_}) {
            v->setUserInteractionEnabled(false);
            addSubview(v);
        }
        setAccessibilityIdentifier("moviePlayer.scrubber");
    }
    std::string className() const override { return "MovieScrubber"; }

    double value() const { return value_; }
    void setValue(double value) {
        // The value stays within 0 to 1, whatever the finger or the player reports.
        value_ = std::clamp(value, 0.0, 1.0);
        setNeedsLayout();
    }

    void layoutSubviews() override {
        Rect b = bounds();
        // The 7-point inset is half the 14-point thumb, so the thumb's centre runs from one end of
        // the track to the other.
        double inset = 7, y = b.size.height / 2;
        double usable = std::max(0.0, b.size.width - 2 * inset);
        track_->setFrame({inset, y - 1.5, usable, 3});
        fill_->setFrame({inset, y - 1.5, usable * value_, 3});
        thumb_->setFrame({inset + usable * value_ - 7, y - 7, 14, 14});
    }

    void touchesBegan(Touch& touch) override {
        Control::touchesBegan(touch);
        follow(touch);
    }
    void touchesMoved(Touch& touch) override {
        Control::touchesMoved(touch);
        follow(touch);
    }

private:
    void follow(const Touch& touch) {
        // Maps the touch x the same way layout places the thumb's centre. The floor of 1 avoids
        // dividing by zero on a bar narrower than the thumb. Example: width 214 and touch x 107
        // give (107-7)/200 = 0.5.
        double usable = std::max(1.0, bounds().size.width - 14);
        setValue((touch.locationInView(this).x - 7) / usable);
        // Sent on every touch begin and move, so the movie seeks continuously while dragging.
        sendActionsForControlEvents(ControlEventValueChanged);
    }

    double value_ = 0;
    std::shared_ptr<View> track_ = std::make_shared<View>();
    std::shared_ptr<View> fill_ = std::make_shared<View>();
    std::shared_ptr<View> thumb_ = std::make_shared<View>();
};

MoviePlayerViewController::MoviePlayerViewController(std::string contentURL)
    : player_(MoviePlayerController::create(std::move(contentURL))) {}

void MoviePlayerViewController::loadView() {
    auto root = std::make_shared<View>();
    root->setBackgroundColor(Color::black());
    setView(root);
}

void MoviePlayerViewController::viewDidLoad() {
    auto root = view();
    // The movie view is added first so the bars added afterwards draw over it.
    root->addSubview(player_->view());
    player_->view()->addGestureRecognizer(
        std::make_shared<TapGestureRecognizer>(base::weakBind(this, &MoviePlayerViewController::toggleControls)));

    auto label = [](TextAlignment alignment) {
        auto l = std::make_shared<Label>();
        l->setFont(Font::systemFont(12));
        l->setTextColor(Color::whiteColor());
        l->setTextAlignment(alignment);
        return l;
    };
    topBar_ = std::make_shared<View>();
    topBar_->setBackgroundColor(kBarColor);
    doneButton_ = std::make_shared<Button>();
    doneButton_->setTitle("完成", ControlStateNormal);
    doneButton_->setTitleColor(Color::whiteColor(), ControlStateNormal);
    doneButton_->titleLabel()->setFont(Font::boldSystemFont(15));
    doneButton_->layer().setBorderWidth(0.5);
    doneButton_->layer().setBorderColor(Color::rgb(255, 255, 255, 0.7));
    doneButton_->layer().setCornerRadius(4);
    doneButton_->setAccessibilityIdentifier("moviePlayer.done");
    doneButton_->addTarget(base::weakBind(this, &MoviePlayerViewController::done), ControlEventTouchUpInside);
    elapsedLabel_ = label(TextAlignment::Right);
    elapsedLabel_->setAccessibilityIdentifier("moviePlayer.elapsed");
    remainingLabel_ = label(TextAlignment::Left);
    remainingLabel_->setAccessibilityIdentifier("moviePlayer.remaining");
    scrubber_ = std::make_shared<MovieScrubber>();
    scrubber_->addTarget(base::weakBind(this, &MoviePlayerViewController::scrubbed), ControlEventValueChanged);
    // All four controls sit in the top bar; their frames are set in viewDidLayoutSubviews.
    for (const auto& v : std::vector<std::shared_ptr<View>>{doneButton_, elapsedLabel_, scrubber_, remainingLabel_})
        topBar_->addSubview(v);

    bottomBar_ = std::make_shared<View>();
    bottomBar_->setBackgroundColor(kBarColor);
    playButton_ = std::make_shared<Button>();
    playButton_->setTitle("▶", ControlStateNormal);
    playButton_->setTitle("❚❚", ControlStateSelected);
    playButton_->setTitleColor(Color::whiteColor(), ControlStateNormal);
    playButton_->titleLabel()->setFont(Font::systemFont(22));
    playButton_->setAccessibilityIdentifier("moviePlayer.playPause");
    playButton_->addTarget(base::weakBind(this, &MoviePlayerViewController::playPause), ControlEventTouchUpInside);
    bottomBar_->addSubview(playButton_);
    root->addSubview(topBar_);
    root->addSubview(bottomBar_);

    finishObserver_ = base::NotificationCenter::defaultCenter().addObserver(
        kMoviePlayerPlaybackDidFinishNotification, player_.get(),
        base::weakBind(this, &MoviePlayerViewController::playbackFinished));
    player_->setChangeHandler(base::weakBind(this, &MoviePlayerViewController::playerChanged));
    // Run once right away so the labels, scrubber and button show the player's state before any
    // change arrives.
    playerChanged();
}

void MoviePlayerViewController::viewWillAppear(bool) {
    // prepareToPlay ignores repeat calls, so appearing again does not reopen the movie.
    player_->prepareToPlay();
    showControls(true);
}

void MoviePlayerViewController::viewDidLayoutSubviews() {
    Rect b = view()->bounds();
    double w = b.size.width, h = b.size.height;
    player_->view()->setFrame(b);
    topBar_->setFrame({0, 0, w, 64});
    doneButton_->setFrame({8, 27, 52, 30});
    elapsedLabel_->setFrame({64, 20, 50, 44});
    // The scrubber takes the width left between the elapsed label and the remaining label, and
    // never goes negative.
    scrubber_->setFrame({118, 20, std::max(0.0, w - 118 - 62), 44});
    remainingLabel_->setFrame({w - 58, 20, 54, 44});
    bottomBar_->setFrame({0, h - 60, w, 60});
    playButton_->setFrame({w / 2 - 40, 8, 80, 44});
}

void MoviePlayerViewController::playerChanged() {
    // The labels, scrubber and button exist only after viewDidLoad.
    if (!isViewLoaded()) return;
    double duration = player_->duration(), position = player_->currentPlaybackTime();
    elapsedLabel_->setText(clockText(position));
    remainingLabel_->setText("-" + clockText(duration - position));
    // While a finger is on the scrubber its value is left alone, so player updates do not pull the
    // thumb away from the touch.
    if (!scrubber_->isTracking()) scrubber_->setValue(duration > 0 ? position / duration : 0);
    bool playing = player_->playbackState() == MoviePlaybackState::Playing;
    // The button changes only when the playing state actually flips, and a flip into playing
    // starts the auto-hide timer.
    if (playButton_->isSelected() != playing) {
        playButton_->setSelected(playing);
        if (playing) scheduleHide();
    }
}

void MoviePlayerViewController::done(Control&) {
    // finishByUser posts the finish notification with UserExited, which playbackFinished ignores,
    // so the close happens here instead.
    player_->finishByUser();
    close();
}

void MoviePlayerViewController::playPause(Control&) {
    if (player_->playbackState() == MoviePlaybackState::Playing)
        player_->pause();
    else
        player_->play();
    scheduleHide();
}

void MoviePlayerViewController::scrubbed(Control&) {
    // Example: a value of 0.25 on a 120 s movie seeks to 30 s.
    player_->setCurrentPlaybackTime(scrubber_->value() * player_->duration());
    scheduleHide();
}

void MoviePlayerViewController::toggleControls(GestureRecognizer&) {
    // controlsShown reads the top bar's hidden flag; both bars are shown and hidden together.
    showControls(!controlsShown());
    if (controlsShown()) scheduleHide();
}

void MoviePlayerViewController::showControls(bool shown) {
    topBar_->setHidden(!shown);
    bottomBar_->setHidden(!shown);
}

void MoviePlayerViewController::scheduleHide() {
    // Each call bumps the generation, so any earlier timer sees a mismatch when it fires and does
    // nothing.
    uint64_t generation = ++hideGeneration_;
    base::dispatchAfter(kHideAfterSeconds, base::weakCall(weak_from_this(), [generation](ViewController& self) {
                            auto& me = static_cast<MoviePlayerViewController&>(self);
                            if (me.hideGeneration_ != generation || me.scrubber_->isTracking()) return;
                            // The bars stay up while paused or stopped, and also while a scrub is
                            // in progress.
                            if (me.player_->playbackState() == MoviePlaybackState::Playing) me.showControls(false);
                        }));
}

void MoviePlayerViewController::playbackFinished(const base::Notification& notification) {
    auto reason = notification.userInfo.find(kMoviePlayerPlaybackDidFinishReasonUserInfoKey);
    // "完成" closes the player itself; an end or a failure closes it here.
    if (reason != notification.userInfo.end() && reason->second == base::Value(int(MovieFinishReason::UserExited)))
        return;
    // A notification without a reason is treated as an end or a failure.
    close();
}

void MoviePlayerViewController::close() {
    // Both done and the finish notification can reach here; closing_ makes the second call do
    // nothing.
    if (closing_) return;
    closing_ = true;
    // The lambda holds its own reference to the player, so the sender is still alive when the
    // notification is posted after the dismissal.
    auto player = player_;
    auto finish = [player] {
        base::NotificationCenter::defaultCenter().post(kMoviePlayerDidExitFullscreenNotification, player.get());
    };
    // With no presenter there is nothing to dismiss, and the exit notification is posted at once.
    if (presentingViewController())
        dismissViewController(true, finish);
    else
        finish();
}

void presentMoviePlayerViewControllerAnimated(ViewController& presenter,
                                              const std::shared_ptr<MoviePlayerViewController>& player) {
    // Playback is not started here: viewWillAppear calls prepareToPlay, and the player starts
    // itself when shouldAutoplay is set.
    if (!player) return;
    presenter.presentViewController(player, true);
}

}  // namespace ui
