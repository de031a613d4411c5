/*
 * Chooses a player by the video's key: without one, the web-page controller gets the key, address
 * and title; with one, the stream address built from the settings feeds the movie player.
 */
#include "community/CommunityVideoPlayer.h"

#include "common/VideoAddress.h"
#include "library/player/VideoPlayerViewController.h"
#include "ui/MoviePlayerViewController.h"

void CommunityVideoPlayer::play(ui::ViewController& presenter, const BaseVideoModel& video) {
    if (!VideoAddress::hasKey(video.qn_key)) {
        auto player = std::make_shared<VideoPlayerViewController>();
        player->setQnKey(video.qn_key);
        player->setVideoUrl(video.url);
        player->setMytitle(video.name);
        presenter.presentViewController(player, true, [] {});
        return;
    }
    const std::string address = VideoAddress::streamURL(video.qn_key);
    if (address.empty()) return;
    auto player = std::make_shared<ui::MoviePlayerViewController>(address);
    // Buffering begins before the player is presented.
    player->moviePlayer()->prepareToPlay();
    ui::presentMoviePlayerViewControllerAnimated(presenter, player);
}
