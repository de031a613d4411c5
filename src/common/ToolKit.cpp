#include "common/ToolKit.h"

#include "common/FileTree.h"

#include "base/FileManager.h"

#include <algorithm>
#include <cstdio>

std::string ToolKit::convertTimeWithSeconds(long seconds) {
    char text[64];
    if (seconds < 3600)
        std::snprintf(text, sizeof text, "%02d:%02d", int(seconds / 60), int(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%02ld:%02d:%02d", seconds / 3600, int(seconds % 3600 / 60),
                      int(seconds % 60));
    return text;
}

bool ToolKit::createFolder(const std::string& path) {
    if (!filetree::itemExists(path)) base::files::createDirectory(path, true);
    return true;
}

bool ToolKit::clearFolderAtPath(const std::string& path) {
    bool result = false;
    if (!filetree::itemExists(path)) return result;
    // The list is taken whole first: removing a folder takes its contents with it, and those
    // entries then simply fail to be removed again.
    for (const std::string& item : filetree::subpaths(path)) result = filetree::removeItem(item);
    return result;
}

std::string ToolKit::lengthString(int s) {
    s = std::max(s, 0);
    char text[32];
    const int hours = s / 3600, minutes = (s / 60) % 60, seconds = s % 60;
    if (hours >= 1)
        std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", hours, minutes, seconds);
    else if (minutes >= 1)
        std::snprintf(text, sizeof text, "%.2d:%.2d", minutes, seconds);
    else
        std::snprintf(text, sizeof text, "00:%.2d", seconds);
    return text;
}
