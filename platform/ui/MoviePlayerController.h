#pragma once
// Plays a movie, a local file or an http(s) address, into a view. Pictures are decoded with
// FFmpeg off the main thread and shown upright (the track's rotation applied) in the view; the
// sound goes to the output device through SDL where there is one. Time comes from the clock
// service: on the virtual clock a test moves it and every picture due on the way is decoded in
// step, so what is shown at a moment can be checked.
//
// Lives on the main thread. Posts kMoviePlayerPlaybackDidFinishNotification (its sender is the
// player) when the movie ends, fails or the user leaves it.

#include "av/Asset.h"
#include "av/MediaTypes.h"
#include "base/RunLoop.h"
#include "ui/Image.h"
#include "ui/ImageView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace av {
class AssetImageGenerator;
class MovieAudioOutput;
}  // namespace av

namespace ui {

inline constexpr const char* kMoviePlayerPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
// Its user info: the reason, a MovieFinishReason as a number.
inline constexpr const char* kMoviePlayerPlaybackDidFinishReasonUserInfoKey =
    "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";
// Posted by the full-screen player once it has been dismissed (sender: its player).
inline constexpr const char* kMoviePlayerDidExitFullscreenNotification = "MPMoviePlayerDidExitFullscreenNotification";

enum class MovieFinishReason { PlaybackEnded = 0, PlaybackError = 1, UserExited = 2 };
enum class MoviePlaybackState { Stopped, Playing, Paused };
enum class MovieLoadState { Unknown, Playable, Failed };

class MoviePlayerController : public std::enable_shared_from_this<MoviePlayerController> {
public:
    // A file path, a file URL or an http(s) address.
    static std::shared_ptr<MoviePlayerController> create(std::string contentURL);
    ~MoviePlayerController();
    MoviePlayerController(const MoviePlayerController&) = delete;
    MoviePlayerController& operator=(const MoviePlayerController&) = delete;

    const std::string& contentURL() const { return url_; }
    // Plays as soon as the movie is open (set before prepareToPlay).
    bool shouldAutoplay = true;

    // Opens the movie in the background; the load state says when it is playable or failed.
    void prepareToPlay();
    void play();
    void pause();
    // Stops and goes back to the start.
    void stop();
    // Ends playback as the user leaving the player does: stop, then the finish notification.
    void finishByUser();

    MoviePlaybackState playbackState() const { return state_; }
    MovieLoadState loadState() const { return loadState_; }
    const std::optional<av::Error>& error() const { return error_; }
    double duration() const { return duration_; }
    double currentPlaybackTime() const;
    void setCurrentPlaybackTime(double seconds);

    // Black, with the pictures aspect-fit in it.
    const std::shared_ptr<View>& view() const { return view_; }
    // The picture on screen and the movie time it belongs to (nothing before the first).
    std::shared_ptr<Image> shownImage() const { return imageView_->image(); }
    std::optional<double> shownFrameTime() const { return shownTime_; }

    // Called on every change of state and after every new picture (for the controls).
    void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

private:
    explicit MoviePlayerController(std::string url);
    void opened(std::shared_ptr<av::Asset> asset, std::optional<av::Error> error);
    void fail(const av::Error& error);
    void tick();
    void scheduleTick();
    void requestPicture(double seconds);
    void showPicture(std::shared_ptr<av::PixelBuffer> picture, double time, uint64_t generation);
    void reachEnd();
    void postFinish(MovieFinishReason reason);
    void changed();

    std::string url_;
    std::shared_ptr<View> view_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<av::Asset> asset_;
    std::shared_ptr<av::AssetImageGenerator> generator_;
    std::shared_ptr<av::MovieAudioOutput> audio_;
    MoviePlaybackState state_ = MoviePlaybackState::Stopped;
    MovieLoadState loadState_ = MovieLoadState::Unknown;
    std::optional<av::Error> error_;
    bool preparing_ = false;
    bool playWhenReady_ = false;
    double duration_ = 0;
    double frameRate_ = 30;
    // While playing the position is `basePosition_` plus the clock's time since `baseClock_`.
    double basePosition_ = 0;
    double baseClock_ = 0;
    base::RunLoop::TaskId tickTask_ = 0;
    bool pictureInFlight_ = false;
    double pendingPicture_ = -1;  // a time asked for while a picture was being decoded
    uint64_t generation_ = 0;     // bumped by seeks, so a late picture of the old place is dropped
    std::optional<double> shownTime_;
    std::function<void()> onChange_;
};

}  // namespace ui
