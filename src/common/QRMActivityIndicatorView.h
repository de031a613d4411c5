#pragma once
// The one busy spinner of the app: a rotating image over a still background image. There is only
// ever one such view; adding it to a page moves it there from wherever it was.

#include "ui/ImageView.h"
#include "ui/View.h"

#include <memory>

class QRMActivityIndicatorView : public ui::View {
public:
    // Every request for a spinner yields this one view.
    static std::shared_ptr<QRMActivityIndicatorView> shared();

    std::string className() const override { return "QRMActivityIndicatorView"; }

    // (Re)initialises the view for `style` (1: the app's loading images) and sizes it to fit.
    void initWithActivityIndicatorStyle(int style);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides) { hidesWhenStopped_ = hides; }
    double fullRotationDuration() const { return fullRotationDuration_; }
    int activityIndicatorViewStyle() const { return style_; }

    const std::shared_ptr<ui::ImageView>& backgroundImageView();
    const std::shared_ptr<ui::ImageView>& indicatorImageView();

    ui::Size sizeThatFits(ui::Size size) const override;
    void layoutSubviews() override;

    QRMActivityIndicatorView() = default;

private:
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<ui::ImageView> indicatorImageView_;
    std::shared_ptr<ui::Image> backgroundImage_;
    std::shared_ptr<ui::Image> indicatorImage_;
    int style_ = 0;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
    double fullRotationDuration_ = 1.0;
};
