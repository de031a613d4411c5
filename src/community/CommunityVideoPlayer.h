#pragma once
// How every community list (the tab, a topic, the search results) plays a server video: a video
// with a cloud-store key streams from the CDN in the full-screen movie player; one whose key is
// missing or empty plays its own address in the web-page player.

#include "common/BaseVideoModel.h"
#include "ui/ViewController.h"

class CommunityVideoPlayer {
public:
    // Presents the player for `video` over `presenter`, animated. Nothing is presented when no
    // streaming address can be formed from the key (the CDN setting is no usable address).
    static void play(ui::ViewController& presenter, const BaseVideoModel& video);
};
