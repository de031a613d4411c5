/*
 * Formats durations as clock texts, tests typed text for blanks and creates or empties folders
 * through the file tree helpers.
 */
#include "common/ToolKit.h"

#include "common/FileTree.h"

#include "base/FileManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

std::string ToolKit::convertTimeWithSeconds(long seconds) {
    char text[64];
    // Minutes and seconds only below an hour: 125 gives "02:05", 3725 gives "01:02:05".
    if (seconds < 3600)
        std::snprintf(text, sizeof text, "%02d:%02d", int(seconds / 60), int(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%02ld:%02d:%02d", seconds / 3600, int(seconds % 3600 / 60),
                      int(seconds % 60));
    return text;
}

bool ToolKit::isBlank(const std::string& text) {
    static const char* const kWideBlanks[] = {"\xC2\xA0", "\xE3\x80\x80"};  // U+00A0, U+3000
    // ASCII blanks are skipped one byte at a time and the wide ones as whole sequences; any other
    // byte returns false at once, so an empty text counts as blank.
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            ++at;
            continue;
        }
        const char* const* wide = std::find_if(std::begin(kWideBlanks), std::end(kWideBlanks), [&](const char* blank) {
            return text.compare(at, std::strlen(blank), blank) == 0;
        });
        if (wide == std::end(kWideBlanks)) return false;
        at += std::strlen(*wide);
    }
    return true;
}

bool ToolKit::createFolder(const std::string& path) {
    // Anything already at the path, a file included, is left as it is.
    if (!filetree::itemExists(path)) base::files::createDirectory(path, true);
    return true;
}

bool ToolKit::clearFolderAtPath(const std::string& path) {
    bool result = false;
    // A missing folder reports false without touching anything.
    if (!filetree::itemExists(path)) return result;
    // The list is taken whole first: removing a folder takes its contents with it, and those
    // entries then simply fail to be removed again.
    for (const std::string& item : filetree::subpaths(path)) result = filetree::removeItem(item);
    return result;
}

std::string ToolKit::lengthString(int s) {
    // Negative lengths count as zero; 3725 gives "01:02:05", 125 gives "02:05", 45 gives "00:45".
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
