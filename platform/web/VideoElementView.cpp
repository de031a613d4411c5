/*
 * Wraps a movie player controller in a view and keeps the paused, ended and failed state a page
 * asks about. setSource replaces the controller and subscribes to its changes; playerChanged reads
 * the controller to learn the picture size, a failure or the end of the movie, while play, pause
 * and setCurrentTime update those flags before passing the call on.
 */
#include "web/VideoElementView.h"

#include "base/WeakBind.h"
#include "web/Address.h"

namespace web {

VideoElementView::VideoElementView() {
    setBackgroundColor(ui::Color::black());
    setClipsToBounds(true);
}

VideoElementView::~VideoElementView() {
    if (player_) player_->stop();
}

void VideoElementView::layoutSubviews() {
    if (player_) player_->view()->setFrame(bounds());
}

bool VideoElementView::setSource(const std::string& url) {
    // The old controller's change handler is cleared before it is stopped, so stopping it cannot
    // call playerChanged about a movie that is being replaced.
    if (player_) {
        player_->setChangeHandler(nullptr);
        player_->stop();
        player_->view()->removeFromSuperview();
        player_.reset();
    }
    paused_ = true;
    ended_ = failed_ = false;
    naturalSize_.reset();
    if (!isLoadableScheme(url)) {
        source_.clear();
        return false;
    }
    source_ = url;
    player_ = ui::MoviePlayerController::create(url);
    // Playback starts only from play(), whatever the controller would do by default.
    player_->shouldAutoplay = false;
    player_->setChangeHandler(base::weakBind(this, &VideoElementView::playerChanged));
    addSubview(player_->view());
    setNeedsLayout();
    return true;
}

void VideoElementView::play() {
    // Does nothing before a source is set or after the movie failed, so a failed element stays
    // paused.
    if (!player_ || failed_) return;
    paused_ = false;
    ended_ = false;
    player_->play();
}

void VideoElementView::pause() {
    paused_ = true;
    if (player_) player_->pause();
}

void VideoElementView::setCurrentTime(double seconds) {
    ended_ = false;
    if (player_) player_->setCurrentPlaybackTime(seconds);
}

void VideoElementView::playerChanged() {
    // The size is taken once, from the first picture the controller shows, and kept until the next
    // setSource.
    if (!naturalSize_) {
        if (auto image = player_->shownImage()) {
            naturalSize_ = ui::Size{double(image->pixelWidth()), double(image->pixelHeight())};
            // The page lays the element out by the movie's shape once it is known.
            for (ui::View* view = superview(); view; view = view->superview()) view->setNeedsLayout();
        }
    }
    if (player_->loadState() == ui::MovieLoadState::Failed) {
        failed_ = true;
        paused_ = true;
    } else if (!paused_ && player_->playbackState() == ui::MoviePlaybackState::Stopped && player_->duration() > 0 &&
               player_->currentPlaybackTime() >= player_->duration()) {
        ended_ = true;
        paused_ = true;
    }
}

}  // namespace web
