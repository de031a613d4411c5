#pragma once
// A page's <video>: shows its movie across its bounds (aspect kept, black around it) and plays it
// when asked. Only http, https and file sources are taken; any other leaves the element empty.

#include "ui/ImageView.h"

#include <memory>
#include <optional>
#include <string>

namespace web {

class VideoElementView : public ui::View {
public:
    VideoElementView();
    ~VideoElementView() override;
    std::string className() const override { return "VideoElementView"; }

    // Replaces the movie (stopping the one that plays); false, and no source, for a scheme the
    // element does not take.
    bool setSource(const std::string& url);
    const std::string& source() const { return source_; }

    void play();
    void pause();
    bool isPaused() const { return paused_; }

    // The movie's picture size once known.
    std::optional<ui::Size> naturalSize() const { return naturalSize_; }

    std::string displayedText() const override { return source_; }

private:
    std::string source_;
    bool paused_ = true;
    std::optional<ui::Size> naturalSize_;
};

}  // namespace web
