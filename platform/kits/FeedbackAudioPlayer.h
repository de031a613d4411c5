#pragma once
// The feedback kit's voice player: plays the clip of one reply at a time. A clip is fetched from
// the feedback service once and kept; it sounds through the movie audio output where a device can
// play it, and ends after its own length on the run loop's clock, so the end is heard the same way
// with or without a device.

#include "base/RunLoop.h"

#include <functional>
#include <memory>
#include <string>

namespace av {
class MovieAudioOutput;
}

namespace kits {

class FeedbackAudioPlayerDelegate {
public:
    virtual ~FeedbackAudioPlayerDelegate() = default;
    virtual void feedbackAudioPlayerDidFinishPlaying() {}
};

class FeedbackAudioPlayer {
public:
    // Where a reply's clip is kept, and the address it is fetched from.
    using PathForReply = std::function<std::string(const std::string& replyId)>;

    FeedbackAudioPlayer();
    ~FeedbackAudioPlayer();
    FeedbackAudioPlayer(const FeedbackAudioPlayer&) = delete;
    FeedbackAudioPlayer& operator=(const FeedbackAudioPlayer&) = delete;

    void setSources(PathForReply localPath, PathForReply remoteURL);
    void setDelegate(std::weak_ptr<FeedbackAudioPlayerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Playing from the start until the clip ends or stop(); a clip that cannot be had ends at once.
    bool isPlaying() const { return playing_; }
    const std::string& replyId() const { return replyId_; }
    void playWithReplyId(const std::string& replyId);
    // Ends playback without an end report.
    void stop();

private:
    void start(uint64_t generation, const std::string& path);
    void finish(uint64_t generation);

    PathForReply localPath_;
    PathForReply remoteURL_;
    std::weak_ptr<FeedbackAudioPlayerDelegate> delegate_;
    std::unique_ptr<av::MovieAudioOutput> output_;
    base::RunLoop::TaskId endTask_ = 0;
    uint64_t generation_ = 0;  // which play a late download or end belongs to
    bool playing_ = false;
    std::string replyId_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kits
