#pragma once
// A tapped feedback photo over the whole window: it grows out of its thumbnail onto a black
// background and, tapped once it is open, shrinks back into the thumbnail and goes.

#include "ui/ImageView.h"
#include "ui/View.h"

#include <functional>
#include <memory>

enum class InterfaceOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

inline bool isLandscape(InterfaceOrientation orientation) {
    return orientation == InterfaceOrientation::LandscapeLeft || orientation == InterfaceOrientation::LandscapeRight;
}

class ZLFullScreenPhotoView : public ui::View {
public:
    static constexpr double kAnimationDuration = 0.4;

    explicit ZLFullScreenPhotoView(const ui::Rect& frame);
    std::string className() const override { return "ZLFullScreenPhotoView"; }

    // `thumbRect`: where the thumbnail stands, in the window's coordinates.
    void addImage(std::shared_ptr<ui::Image> image, const ui::Rect& thumbRect, std::function<void()> dismissCallBack);
    void setOrientation(InterfaceOrientation orientation) { orientation_ = orientation; }
    InterfaceOrientation orientation() const { return orientation_; }
    void resetViewFrame();
    void dismissView();

    bool animationFinish() const { return animationFinish_; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::View>& colorView() const { return colorView_; }
    const ui::Rect& thumbRect() const { return thumbRect_; }

    // Where the picture stands when open on a screen of `screen` size.
    static ui::Rect openFrame(ui::Size imageSize, const ui::Rect& thumbRect, ui::Size screen);

private:
    void deriveThumbRect();

    ui::Rect originalThumbRect_;
    ui::Rect thumbRect_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::View> colorView_;
    std::function<void()> callBack_;
    InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
    bool animationFinish_ = false;
    bool closing_ = false;
};
