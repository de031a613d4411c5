#pragma once
// A page's <video>: shows its movie across its bounds (aspect kept, black around it) and plays it
// when asked. Frames are decoded ahead on a thread of the element's own, a few at a time; the main
// thread shows each when its time has come on the app's clock, which starts once the first frame
// is in (a stream that is still arriving holds the movie at its start, as a player buffers).
// Only http, https and file sources are taken; any other leaves the element empty. No sound.

#include "ui/ImageView.h"

#include <memory>
#include <optional>
#include <string>

namespace base {
class Timer;
}

namespace web {

class VideoElementView : public ui::View {
public:
    // How often the element looks for the frame due.
    static constexpr double kTickInterval = 1.0 / 60;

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
    // The movie played to its end (and stays on its last frame).
    bool hasEnded() const { return ended_; }
    // The movie could not be opened or read.
    bool hasFailed() const { return failed_; }

    // The time of the frame shown, in seconds.
    double currentTime() const { return shownTime_; }
    // Goes on from the frame at `seconds` (a stream asks its server for that byte range).
    void setCurrentTime(double seconds);
    double duration() const { return duration_; }
    // The movie's upright picture size once known.
    std::optional<ui::Size> naturalSize() const { return naturalSize_; }
    const std::shared_ptr<ui::ImageView>& pictureView() const { return picture_; }

    void layoutSubviews() override;
    std::string displayedText() const override { return source_; }

private:
    struct Pipeline;
    void startPipeline();
    void stopPipeline();
    void tick();
    void stopTicking();

    std::string source_;
    bool paused_ = true;
    bool ended_ = false;
    bool failed_ = false;
    double shownTime_ = 0;
    double duration_ = 0;
    std::optional<ui::Size> naturalSize_;
    std::shared_ptr<ui::ImageView> picture_;
    std::shared_ptr<Pipeline> pipeline_;
    std::shared_ptr<base::Timer> timer_;
    // The media time at which the clock was anchored, and the clock then; unset while buffering.
    std::optional<double> anchorClock_;
    double anchorMedia_ = 0;
};

}  // namespace web
