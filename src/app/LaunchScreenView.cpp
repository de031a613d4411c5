/*
 * A window that covers the screen with one poster and ends it on the first of two triggers: the
 * timer that addSplashView starts, or the skip button. removeAdImageView runs the zoom and fade
 * once, guarded by dismissing_. Once the animation completes, fadeFinished removes the image view
 * and calls the block given to dismiss. setImgPath or setImage must come before addSplashView,
 * which reads them.
 */
#include "app/LaunchScreenView.h"

#include "base/WeakBind.h"
#include "ui/Animation.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Layer.h"

LaunchScreenView::LaunchScreenView(const ui::Rect& frame) : ui::Window(frame) {
    // One level above the status bar, so the poster covers it too.
    setWindowLevel(ui::WindowLevelStatusBar + 1);
    setBackgroundColor(ui::Color::whiteColor());
}

void LaunchScreenView::addSplashView() {
    const ui::Rect bounds{0, 0, frame().size.width, frame().size.height};
    splashView_ = std::make_shared<ui::ImageView>(bounds);
    // An unreadable file leaves the window white: the poster still goes after its time.
    splashView_->setImage(image_ ? image_ : ui::Image::withContentsOfFile(imgPath_));
    addSubview(splashView_);

    // The callback is bound weakly to the window, which is why the window must be owned by a
    // shared_ptr.
    timer_ = base::Timer::schedule(kShowSeconds, false, base::weakCall(this, [](LaunchScreenView& self, base::Timer&) {
                                       self.removeAdImageView();
                                   }));

    const double side = 40;
    // A 40-point square, 10 points in from the right edge and 20 from the top; a corner radius of
    // half its side makes it round.
    skipButton_ = std::make_shared<ui::Button>(ui::Rect{bounds.size.width - side - 10, 20, side, side});
    skipButton_->layer().setCornerRadius(side / 2);
    skipButton_->setBackgroundColor(ui::Color::white(0, 0.3));
    skipButton_->setTitle("跳过", ui::ControlStateNormal);
    skipButton_->titleLabel()->setFont(ui::Font::systemFont(13));
    skipButton_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    skipButton_->setTitleColor(ui::Color::blue(), ui::ControlStateHighlighted);
    skipButton_->addTarget(base::weakBind(this, &LaunchScreenView::jumpAction), ui::ControlEventTouchUpInside);
    addSubview(skipButton_);
}

void LaunchScreenView::jumpAction(ui::Control&) {
    removeAdImageView();
}

void LaunchScreenView::removeAdImageView() {
    if (dismissing_) return;
    dismissing_ = true;
    // The timer is cancelled so a skip press is not followed by a second call when the time runs
    // out.
    if (timer_) timer_->invalidate();
    timer_.reset();
    ui::Animation::animate(
        kFadeSeconds,
        [this] {
            if (splashView_) {
                splashView_->setTransform(ui::Transform::scale(1.5, 1.5));
                splashView_->setAlpha(0);
            }
            // The window fades along with the image, so nothing white is left behind.
            setAlpha(0);
        },
        base::weakCall(this, [](LaunchScreenView& self, bool) { self.fadeFinished(); }));
}

void LaunchScreenView::fadeFinished() {
    if (splashView_) splashView_->removeFromSuperview();
    // The owner usually lets go of this window in the callback.
    if (auto block = dismissBlock_) block();
}
