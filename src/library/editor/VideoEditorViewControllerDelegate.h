#pragma once

#include "common/ShareVideo.h"

class VideoEditorViewControllerDelegate {
public:
    virtual ~VideoEditorViewControllerDelegate() = default;
    // The trimmed copy the editor wrote.
    virtual void changeShareVideoInfo(const ShareVideo&) {}
    // The movie at `path` was turned in place after the editor had closed: whatever shows its
    // picture was made from the movie before the turn.
    virtual void shareVideoTurned(const std::string& /*path*/) {}
};
