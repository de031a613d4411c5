#pragma once
// One stored recording as the local list shows it, made afresh from its "localVideos" row on
// every rebuild of the list.

#include "db/DBManager.h"
#include "ui/Image.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class VideoItem {
public:
    // Numbers are read leniently: a damaged column reads as 0, never as an error.
    static std::shared_ptr<VideoItem> fromRow(const DBRow& row);

    std::string videoName;
    std::string videoOriginPath;
    std::string videoLengthString;
    int32_t videoLength = 0;
    uint64_t videoSize = 0;
    std::optional<double> videoCreateDate;
    int32_t uploadSeccuss = 0;
    float videoCoverTime = 0;
    std::shared_ptr<ui::Image> videoCover;
    // A thumbnail task for this item is under way.
    bool coverPending = false;
    // Which task's picture counts: tasks run side by side, so one started before the movie was
    // turned may end after the one started once the turn was written.
    uint32_t coverTask = 0;

    // The name without its ".mov", cut by characters so a name in any script stays whole.
    std::string title() const;
};

// `text` without its last `count` characters (UTF-8 code points).
std::string dropLastCharacters(const std::string& text, size_t count);
