#pragma once
// The full-screen movie player: the movie fills the screen, upright, and over it the controls a
// user expects: "完成" (done), the time played, a position bar to scrub, the time left and
// play/pause. A tap on the picture shows or hides the controls; while playing they hide by
// themselves after a few seconds. The player closes itself when the movie ends or fails, and on
// "完成"; once it is gone it posts kMoviePlayerDidExitFullscreenNotification.

#include "base/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/MoviePlayerController.h"
#include "ui/ViewController.h"

namespace ui {

class MovieScrubber;

class MoviePlayerViewController : public ViewController {
public:
    // A file path, a file URL or an http(s) address.
    explicit MoviePlayerViewController(std::string contentURL);
    std::string className() const override { return "MoviePlayerViewController"; }

    const std::shared_ptr<MoviePlayerController>& moviePlayer() const { return player_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    unsigned supportedInterfaceOrientations() const override { return InterfaceOrientationMaskAllButUpsideDown; }

    bool controlsShown() const { return !topBar_->isHidden(); }

private:
    void done(Control&);
    void playPause(Control&);
    void scrubbed(Control&);
    void toggleControls(GestureRecognizer&);
    void showControls(bool shown);
    void scheduleHide();
    void playerChanged();
    void playbackFinished(const base::Notification& notification);
    void close();

    std::shared_ptr<MoviePlayerController> player_;
    std::shared_ptr<View> topBar_;
    std::shared_ptr<View> bottomBar_;
    std::shared_ptr<Button> doneButton_;
    std::shared_ptr<Button> playButton_;
    std::shared_ptr<Label> elapsedLabel_;
    std::shared_ptr<Label> remainingLabel_;
    std::shared_ptr<MovieScrubber> scrubber_;
    base::NotificationCenter::Token finishObserver_;
    uint64_t hideGeneration_ = 0;
    bool closing_ = false;
};

// Presents the player over `presenter` the way the system's movie player comes up (animated) and
// starts it.
void presentMoviePlayerViewControllerAnimated(ViewController& presenter,
                                              const std::shared_ptr<MoviePlayerViewController>& player);

}  // namespace ui
