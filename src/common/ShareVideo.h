#pragma once
// A recording as the video manager hands it to the publish page and to the editor, and as the
// editor hands its trimmed copy back.

#include <cstdint>
#include <string>

struct ShareVideo {
    std::string fileURL;        // file URL of the recording
    std::string videoName;      // file name with ".mov"
    std::string videoNameTemp;  // the title without a leading game name in 《》
    int32_t videoLength = 0;    // whole seconds
    uint64_t videoSize = 0;     // bytes
    float coverTime = 0;        // seconds; 0: no cover chosen
    std::string uploadFilePath;
    std::string originFilePath;  // the recording in Documents/video/, the key of its row
};
