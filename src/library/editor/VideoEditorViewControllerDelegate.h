#pragma once

#include "common/ShareVideo.h"

class VideoEditorViewControllerDelegate {
public:
    virtual ~VideoEditorViewControllerDelegate() = default;
    // The trimmed copy the editor wrote.
    virtual void changeShareVideoInfo(const ShareVideo&) {}
};
