#pragma once
// The video manager tab: the local recordings and the user's cloud videos.

#include "ui/ViewController.h"

class VideoListViewController : public ui::ViewController {
public:
    std::string className() const override { return "VideoListViewController"; }
    // Rebuilds the lists from the stored recordings; called when a recording has been stored.
    void refreshTableView();
    int refreshCount() const { return refreshCount_; }

private:
    int refreshCount_ = 0;
};
