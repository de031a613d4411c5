#pragma once
// The launch poster: a stored image over the whole screen, above the status bar, for 3 seconds,
// with a round "跳过" button that ends it at once. It zooms and fades out, then tells its owner.

#include "base/RunLoop.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Window.h"

#include <functional>
#include <memory>
#include <string>

class LaunchScreenView : public ui::Window {
public:
    static constexpr double kShowSeconds = 3.0;
    static constexpr double kFadeSeconds = 0.5;

    explicit LaunchScreenView(const ui::Rect& frame);
    std::string className() const override { return "LaunchScreenView"; }

    const std::string& imgPath() const { return imgPath_; }
    void setImgPath(std::string path) { imgPath_ = std::move(path); }
    // The picture at imgPath, when the owner has read it already.
    void setImage(std::shared_ptr<ui::Image> image) { image_ = std::move(image); }
    // The image, the skip button and the timer. Needs the window owned by a shared_ptr.
    void addSplashView();
    void dismiss(std::function<void()> block) { dismissBlock_ = std::move(block); }

    void jumpAction(ui::Control& sender);
    // Runs once, whether the skip button or the timer asks first.
    void removeAdImageView();

    const std::shared_ptr<ui::ImageView>& splashView() const { return splashView_; }
    const std::shared_ptr<ui::Button>& skipButton() const { return skipButton_; }

private:
    void fadeFinished();

    std::shared_ptr<ui::ImageView> splashView_;
    std::shared_ptr<ui::Button> skipButton_;
    std::string imgPath_;
    std::shared_ptr<ui::Image> image_;
    std::function<void()> dismissBlock_;
    std::shared_ptr<base::Timer> timer_;
    bool dismissing_ = false;
};
