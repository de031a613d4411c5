/*
 * Wraps the single shared spinner view: the first call to instance() builds it, centres it on the
 * screen and sets it to hide when stopped, and pages then show, move or stop that same view.
 */
#include "common/NetActivityIndicator.h"

#include "ui/Screen.h"

NetActivityIndicator& NetActivityIndicator::instance() {
    // Allocated once and never freed, so the returned reference stays valid for the life of the
    // app.
    static NetActivityIndicator* indicator = new NetActivityIndicator();
    return *indicator;
}

NetActivityIndicator::NetActivityIndicator() { activityIndicatorView(); }

const std::shared_ptr<QRMActivityIndicatorView>& NetActivityIndicator::activityIndicatorView() {
    if (!view_) {
        view_ = QRMActivityIndicatorView::shared();
        view_->initWithActivityIndicatorStyle(1);
        ui::Rect screen = ui::Screen::bounds();
        view_->setCenter({screen.size.width / 2, screen.size.height / 2});
        view_->setHidesWhenStopped(true);
    }
    return view_;
}

void NetActivityIndicator::show() {
    auto& view = activityIndicatorView();
    // startAnimating ignores a running spinner, so stopping it first makes the turn start again.
    if (view->isAnimating()) view->stopAnimating();
    view->startAnimating();
}

void NetActivityIndicator::showOver(ui::View& page) {
    // A copy: removing a subview changes the page's own list.
    const auto subviews = page.subviews();
    for (const auto& subview : subviews)
        if (std::dynamic_pointer_cast<QRMActivityIndicatorView>(subview)) subview->removeFromSuperview();
    page.addSubview(activityIndicatorView());
    show();
}

void NetActivityIndicator::dismiss() { activityIndicatorView()->stopAnimating(); }
