#pragma once
// A page's <video>: the platform's movie player inside the page, its pictures across the
// element's bounds (aspect kept, black around them), its sound to the output device. Only http,
// https and file sources are taken; any other leaves the element empty. Over http(s) the movie
// streams, a seek asking the server for a byte range.

#include "ui/MoviePlayerController.h"
#include "ui/View.h"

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

    // Opens the movie if it is not yet, and plays it once it is.
    void play();
    void pause();
    bool isPaused() const { return paused_; }
    // The movie played to its end (and stays on its last frame).
    bool hasEnded() const { return ended_; }
    // The movie could not be opened or read.
    bool hasFailed() const { return failed_; }

    double currentTime() const { return player_ ? player_->currentPlaybackTime() : 0; }
    void setCurrentTime(double seconds);
    double duration() const { return player_ ? player_->duration() : 0; }
    // The movie's upright picture size once a picture is in.
    std::optional<ui::Size> naturalSize() const { return naturalSize_; }
    // The picture on screen and the movie time it belongs to.
    std::shared_ptr<ui::Image> shownImage() const { return player_ ? player_->shownImage() : nullptr; }
    std::optional<double> shownFrameTime() const { return player_ ? player_->shownFrameTime() : std::nullopt; }
    const std::shared_ptr<ui::MoviePlayerController>& player() const { return player_; }

    void layoutSubviews() override;
    std::string displayedText() const override { return source_; }

private:
    void playerChanged();

    std::string source_;
    std::shared_ptr<ui::MoviePlayerController> player_;
    bool paused_ = true;
    bool ended_ = false;
    bool failed_ = false;
    std::optional<ui::Size> naturalSize_;
};

}  // namespace web
