#pragma once
// The publish page. It receives the recording to publish and a callback to run when the user
// leaves it.

#include "common/ShareVideo.h"
#include "ui/ViewController.h"

#include <functional>
#include <memory>

class SharePageViewController : public ui::ViewController {
public:
    using DismissBlock = std::function<void()>;
    std::string className() const override { return "SharePageViewController"; }

    void setShareVideo(const ShareVideo& video) { shareVideo_ = video; }
    const ShareVideo& shareVideo() const { return shareVideo_; }
    void setDismissBlock(DismissBlock block) { dismissBlock_ = std::move(block); }
    const DismissBlock& dismissBlock() const { return dismissBlock_; }

    void loadView() override;

private:
    ShareVideo shareVideo_;
    DismissBlock dismissBlock_;
};
