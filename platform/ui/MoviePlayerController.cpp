/*
 * Drives one movie's playback on the main thread. prepareToPlay opens the asset and its audio
 * output on a background queue, then opened() builds a picture generator capped at the screen's
 * pixel size and marks the movie playable. While playing, the position is never stored: it is
 * derived from basePosition_ plus the clock time since baseClock_, so play, pause and seeks only
 * reset that pair. A tick fires at each frame boundary to request the picture due then.
 * showPicture drops any decoded picture whose generation no longer matches after a seek or stop.
 * Every change calls the change handler, and an end, a failure or a user exit posts the finish
 * notification.
 */
#include "ui/MoviePlayerController.h"

#include "av/AssetImageGenerator.h"
#include "av/MovieAudioOutput.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/NotificationCenter.h"
#include "base/URL.h"
#include "base/WeakBind.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace ui {

namespace {

// What FFmpeg opens: a file URL becomes its path; paths and http(s) addresses stay.
std::string openablePath(const std::string& url) {
    // Only a string with a file: prefix is parsed; if parsing fails, the string passes through
    // unchanged, like a plain path or an http(s) address.
    if (url.rfind("file:", 0) == 0)
        if (auto parsed = base::URL::parse(url)) return parsed->filePath();
    return url;
}

// A picture is due the moment its frame begins; a position computed from the clock can land a
// hair before that moment, which must not show the frame before.
av::Time pictureTime(double seconds) {
    constexpr int32_t kScale = 1000000;
    // The time is a ticks/scale pair in microseconds. Example: 1.9999995 s alone would floor to
    // 1999999 and fall in the earlier frame; with the 1e-6 nudge it becomes 2000000.
    return av::Time{int64_t(std::floor((seconds + 1e-6) * kScale)), kScale};
}

// The picture fills the player's view whatever size the view is given.
class MoviePlayerView : public View {
public:
    std::string className() const override { return "MoviePlayerView"; }
    void layoutSubviews() override {
        // Each child is stretched to the full bounds; keeping the aspect ratio is left to the
        // image view's content mode.
        for (const auto& child : subviews()) child->setFrame(bounds());
    }
};

}  // namespace

std::shared_ptr<MoviePlayerController> MoviePlayerController::create(std::string contentURL) {
    // The constructor is private and the object has to live in a shared_ptr, because the
    // background callbacks and the decoder callbacks capture weak_from_this.
    return std::shared_ptr<MoviePlayerController>(new MoviePlayerController(std::move(contentURL)));
}

MoviePlayerController::MoviePlayerController(std::string url)
    : url_(std::move(url)), view_(std::make_shared<MoviePlayerView>()), imageView_(std::make_shared<ImageView>()) {
    view_->setBackgroundColor(Color::black());
    view_->setClipsToBounds(true);
    view_->setAccessibilityIdentifier("moviePlayer.view");
    imageView_->setContentMode(ContentMode::ScaleAspectFit);
    imageView_->setUserInteractionEnabled(false);
    view_->addSubview(imageView_);
}

MoviePlayerController::~MoviePlayerController() {
    // A pending tick is cancelled here; the open and decode callbacks hold only weak references to
    // the player.
    if (tickTask_) base::RunLoop::main().cancel(tickTask_);
}

void MoviePlayerController::prepareToPlay() {
    // Repeat calls are ignored while an open is running and once the movie is playable or failed,
    // so the movie is opened at most once.
    if (preparing_ || loadState_ != MovieLoadState::Unknown) return;
    preparing_ = true;
    // Opening reads the movie's header, over the network for an address: never on the main thread.
    base::DispatchQueue::global().async([weak = weak_from_this(), path = openablePath(url_)] {
        av::Error error;
        auto asset = av::Asset::open(path, &error);
        std::shared_ptr<av::MovieAudioOutput> audio;
        if (asset && !asset->tracksWithMediaType(av::MediaType::Audio).empty())
            audio = av::MovieAudioOutput::open(path);
        base::dispatchMain(base::weakCall(weak, [asset, error, audio](MoviePlayerController& self) {
            self.audio_ = audio;
            // The error is passed on only when the asset failed to open.
            self.opened(asset, asset ? std::nullopt : std::optional<av::Error>(error));
        }));
    });
}

void MoviePlayerController::opened(std::shared_ptr<av::Asset> asset, std::optional<av::Error> error) {
    preparing_ = false;
    // An asset that opened but has no video track is treated as a failure too.
    if (!error && (!asset || asset->tracksWithMediaType(av::MediaType::Video).empty()))
        error = av::Error{"ui.movieplayer", ENOENT, "no pictures in " + url_};
    if (error) return fail(*error);
    asset_ = std::move(asset);
    generator_ = av::AssetImageGenerator::assetImageGeneratorWithAsset(asset_);
    generator_->appliesPreferredTrackTransform = true;
    // Nothing larger than the screen's pixels is ever shown.
    Rect screen = Screen::bounds();
    double scale = Screen::scale();
    // Example: a 320×568 point screen at scale 2 gives a long side of 1136 pixels, and both limits
    // use it so either orientation fits.
    int longSide = int(std::ceil(std::max(screen.size.width, screen.size.height) * scale));
    generator_->maximumSize = {longSide, longSide};
    duration_ = asset_->duration().seconds();
    double rate = asset_->tracksWithMediaType(av::MediaType::Video).front().nominalFrameRate;
    // Rates outside (0, 240] fall back to 30, which keeps the tick interval finite.
    frameRate_ = rate > 0 && rate <= 240 ? rate : 30;
    loadState_ = MovieLoadState::Playable;
    // Shows the frame at the current base position (zero unless a seek came first) before any
    // playback.
    requestPicture(basePosition_);
    changed();
    // playWhenReady_ records a play() call made before the movie was open.
    if (shouldAutoplay || playWhenReady_) play();
}

void MoviePlayerController::fail(const av::Error& error) {
    error_ = error;
    loadState_ = MovieLoadState::Failed;
    state_ = MoviePlaybackState::Stopped;
    changed();
    postFinish(MovieFinishReason::PlaybackError);
}

double MoviePlayerController::currentPlaybackTime() const {
    if (state_ != MoviePlaybackState::Playing) return basePosition_;
    // Example: a base of 4 s plus 1.5 s of clock since play gives 5.5 s. The clamp keeps a late
    // tick from reporting a time past the duration.
    return std::clamp(basePosition_ + base::Clock::monotonicNow() - baseClock_, 0.0, duration_);
}

void MoviePlayerController::play() {
    if (loadState_ == MovieLoadState::Failed || state_ == MoviePlaybackState::Playing) return;
    if (loadState_ == MovieLoadState::Unknown) {
        playWhenReady_ = true;
        prepareToPlay();
        return;
    }
    // Playing from the end starts over at zero.
    if (basePosition_ >= duration_) basePosition_ = 0;
    state_ = MoviePlaybackState::Playing;
    // The clock base is reset together with the position, so the derived time starts at
    // basePosition_.
    baseClock_ = base::Clock::monotonicNow();
    if (audio_) audio_->start(basePosition_);
    requestPicture(basePosition_);
    scheduleTick();
    changed();
}

void MoviePlayerController::pause() {
    if (state_ != MoviePlaybackState::Playing) return;
    // The derived position is frozen into basePosition_ before the state leaves Playing; from then
    // on currentPlaybackTime returns it directly.
    basePosition_ = currentPlaybackTime();
    state_ = MoviePlaybackState::Paused;
    if (audio_) audio_->pause();
    if (tickTask_) base::RunLoop::main().cancel(tickTask_);
    tickTask_ = 0;
    changed();
}

void MoviePlayerController::stop() {
    playWhenReady_ = false;
    if (tickTask_) base::RunLoop::main().cancel(tickTask_);
    tickTask_ = 0;
    if (audio_) audio_->pause();
    state_ = MoviePlaybackState::Stopped;
    basePosition_ = 0;
    // Bumping the generation drops any picture still decoding for the old place, so only the frame
    // at zero appears.
    ++generation_;
    requestPicture(0);
    changed();
}

void MoviePlayerController::finishByUser() {
    stop();
    postFinish(MovieFinishReason::UserExited);
}

void MoviePlayerController::setCurrentPlaybackTime(double seconds) {
    // Before the movie is open duration_ is 0, so every seek clamps to 0.
    basePosition_ = std::clamp(seconds, 0.0, std::max(0.0, duration_));
    baseClock_ = base::Clock::monotonicNow();
    ++generation_;
    // Before the movie is open the position is only recorded; opened() shows the picture at it
    // later.
    if (!generator_) return;
    if (state_ == MoviePlaybackState::Playing) {
        if (audio_) audio_->start(basePosition_);
        // Restarts the audio at the new place and reschedules the tick for the new frame boundary.
        scheduleTick();
    }
    requestPicture(basePosition_);
    changed();
}

void MoviePlayerController::scheduleTick() {
    if (tickTask_) base::RunLoop::main().cancel(tickTask_);
    // Wake exactly when the next frame begins (or the movie ends), so the picture on screen is
    // the one due at every moment in between.
    double position = currentPlaybackTime();
    // Example: at 30 fps and a position of 1.01 s, floor(30.3) is 30 and next is 31/30 ≈ 1.0333 s.
    // The 1e-6 stops a position sitting on a boundary, but computed a hair under it, from
    // scheduling a zero delay for that same boundary.
    double next = (std::floor(position * frameRate_ + 1e-6) + 1) / frameRate_;
    // The last wake-up is at the duration itself, and the delay is never negative.
    double due = std::max(0.0, std::min(next, duration_) - position);
    tickTask_ = base::dispatchAfter(due, base::weakBind(this, &MoviePlayerController::tick));
}

void MoviePlayerController::tick() {
    // The id is cleared first because this task has already run, so later cancels do not target
    // it.
    tickTask_ = 0;
    if (state_ != MoviePlaybackState::Playing) return;
    double position = currentPlaybackTime();
    // The tolerance counts a position one rounding step short of the duration as the end.
    if (position >= duration_ - 1e-9) return reachEnd();
    requestPicture(position);
    scheduleTick();
    changed();
}

void MoviePlayerController::reachEnd() {
    if (audio_) audio_->pause();
    basePosition_ = duration_;
    state_ = MoviePlaybackState::Stopped;
    requestPicture(duration_);
    changed();
    postFinish(MovieFinishReason::PlaybackEnded);
}

void MoviePlayerController::requestPicture(double seconds) {
    if (!generator_) return;
    // The generation is captured at request time and compared when the picture arrives.
    uint64_t generation = generation_;
    if (base::Clock::isVirtual()) {
        // A test's clock stands still while pictures decode: each is on screen when it is due.
        av::Time actual;
        // On the virtual clock decoding is synchronous, so the picture is on screen before the
        // test moves the clock again.
        auto picture = generator_->copyImageAtTime(pictureTime(seconds), &actual);
        return showPicture(std::move(picture), actual.seconds(), generation);
    }
    // At most one asynchronous decode runs at a time. Requests made meanwhile overwrite
    // pendingPicture_, and only the last one is decoded once the current decode returns.
    if (pictureInFlight_) {
        pendingPicture_ = seconds;  // only the latest wish counts when decoding falls behind
        return;
    }
    pictureInFlight_ = true;
    generator_->generateImagesAsynchronouslyForTimes(
        {pictureTime(seconds)}, [weak = weak_from_this(), generation](
                                    av::Time, std::shared_ptr<av::PixelBuffer> picture, av::Time actual, auto, auto) {
            // The decoder's result is handed to the main thread, where all player state is
            // touched.
            base::dispatchMain(base::weakCall(weak, [picture, actual, generation](MoviePlayerController& self) {
                self.pictureInFlight_ = false;
                self.showPicture(picture, actual.seconds(), generation);
                // -1 means no pending request; requested times are never negative.
                if (self.pendingPicture_ >= 0) {
                    double next = self.pendingPicture_;
                    self.pendingPicture_ = -1;
                    self.requestPicture(next);
                }
            }));
        });
}

void MoviePlayerController::showPicture(std::shared_ptr<av::PixelBuffer> picture, double time, uint64_t generation) {
    // A null picture, or one from an older generation, leaves both the image and shownTime_
    // unchanged.
    if (!picture || generation != generation_) return;
    imageView_->setImage(Image::withPixelBuffer(*picture));
    // Records the time the decoder actually returned, which can differ from the time requested.
    shownTime_ = time;
    changed();
}

void MoviePlayerController::postFinish(MovieFinishReason reason) {
    // The player is the sender, so observers can filter for one player; the reason is sent as its
    // integer value.
    base::NotificationCenter::defaultCenter().post(
        kMoviePlayerPlaybackDidFinishNotification, this, {},
        {{kMoviePlayerPlaybackDidFinishReasonUserInfoKey, base::Value(int(reason))}});
}

void MoviePlayerController::changed() {
    if (onChange_) onChange_();
}

}  // namespace ui
