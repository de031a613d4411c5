#pragma once
// The editor of one recording: it receives the recording, the serial number to propose for a
// trimmed copy, and a delegate that hears of the copy.

#include "common/ShareVideo.h"
#include "library/editor/VideoEditorViewControllerDelegate.h"
#include "ui/ViewController.h"

#include <memory>

class VideoEditorViewController : public ui::ViewController {
public:
    std::string className() const override { return "VideoEditorViewController"; }

    void setDelegate(std::weak_ptr<VideoEditorViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<VideoEditorViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setShareVideo(const ShareVideo& video) { shareVideo_ = video; }
    const ShareVideo& shareVideo() const { return shareVideo_; }
    void setFileSerialNum(int serial) { fileSerialNum_ = serial; }
    int fileSerialNum() const { return fileSerialNum_; }

    void loadView() override;

private:
    std::weak_ptr<VideoEditorViewControllerDelegate> delegate_;
    ShareVideo shareVideo_;
    int fileSerialNum_ = 1;
};
