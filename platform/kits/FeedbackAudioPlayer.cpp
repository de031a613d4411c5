/*
 * Plays the clip of one reply at a time. playWithReplyId stops any earlier play, takes a new
 * generation number, and either starts at once from the kept file or downloads the clip there
 * first. start opens the audio output and posts a delayed end on the main run loop after the
 * clip's duration, and finish reports that end to the delegate. The generation number and a weak
 * token on alive_ make a late download or end task from an earlier play, or from a destroyed
 * player, do nothing.
 */
#include "kits/FeedbackAudioPlayer.h"

#include "av/Asset.h"
#include "av/MovieAudioOutput.h"
#include "base/FileManager.h"
#include "net/HttpRequest.h"

namespace kits {

FeedbackAudioPlayer::FeedbackAudioPlayer() = default;

FeedbackAudioPlayer::~FeedbackAudioPlayer() {
    // The pending end task captures this, so it is cancelled here.
    if (endTask_) base::RunLoop::main().cancel(endTask_);
}

void FeedbackAudioPlayer::setSources(PathForReply localPath, PathForReply remoteURL) {
    localPath_ = std::move(localPath);
    remoteURL_ = std::move(remoteURL);
}

void FeedbackAudioPlayer::playWithReplyId(const std::string& replyId) {
    stop();
    playing_ = true;
    replyId_ = replyId;
    const uint64_t generation = ++generation_;
    const std::string path = localPath_ ? localPath_(replyId) : std::string();
    // An empty path leaves nowhere to keep the clip, so start gets no file, waits zero seconds and
    // the play ends at once.
    if (path.empty() || base::files::exists(path)) {
        start(generation, path);
        return;
    }
    auto request = net::HttpRequest::download(remoteURL_ ? remoteURL_(replyId) : std::string(), path);
    std::weak_ptr<int> alive = alive_;
    auto done = [this, alive, generation, path](const std::shared_ptr<net::HttpRequest>&) {
        if (alive.expired()) return;
        // Success and failure share this handler, and whether the file now exists decides if any
        // sound is played.
        start(generation, base::files::exists(path) ? path : std::string());
    };
    request->setCompletionHandler(done);
    request->setFailedHandler(done);
    request->startAsynchronous();
}

void FeedbackAudioPlayer::start(uint64_t generation, const std::string& path) {
    // Both stop and play raise the generation. From 0, playing A gives generation 2 and then
    // playing B gives 4, so A's download arriving with 2 is dropped.
    if (generation != generation_ || !playing_) return;
    double seconds = 0;
    if (!path.empty()) {
        if (auto asset = av::Asset::open(path)) seconds = std::max(0.0, asset->duration().seconds());
        output_ = av::MovieAudioOutput::open(path);
        if (output_) output_->start(0);
    }
    std::weak_ptr<int> alive = alive_;
    endTask_ = base::RunLoop::main().postDelayed(
        seconds,
        [this, generation] { finish(generation); }, alive);
}

void FeedbackAudioPlayer::finish(uint64_t generation) {
    if (generation != generation_ || !playing_) return;
    endTask_ = 0;
    playing_ = false;
    output_.reset();
    if (auto delegate = delegate_.lock()) delegate->feedbackAudioPlayerDidFinishPlaying();
}

void FeedbackAudioPlayer::stop() {
    ++generation_;
    if (endTask_) base::RunLoop::main().cancel(endTask_);
    endTask_ = 0;
    if (output_) output_->pause();
    output_.reset();
    playing_ = false;
}

}  // namespace kits
