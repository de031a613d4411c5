#pragma once
// The shared object through which waiting pages reach, show and hide the one spinner.

#include "common/QRMActivityIndicatorView.h"

#include <memory>

class NetActivityIndicator {
public:
    static NetActivityIndicator& instance();

    // Created on first use with style 1, centred on the screen, hidden when stopped.
    const std::shared_ptr<QRMActivityIndicatorView>& activityIndicatorView();
    // Always restarts the turn from the beginning.
    void show();
    // Shows the spinner on top of `page`, which then holds no other spinner.
    void showOver(ui::View& page);
    void dismiss();

private:
    NetActivityIndicator();
    std::shared_ptr<QRMActivityIndicatorView> view_;
};
