#pragma once
// Time texts, blank texts and folder chores shared by the pages.

#include <string>

class ToolKit {
public:
    // "mm:ss" below an hour, "hh:mm:ss" from an hour on.
    static std::string convertTimeWithSeconds(long seconds);
    // A recording's length text: "hh:mm:ss" from an hour on, "mm:ss" from a minute, else "00:ss".
    static std::string lengthString(int seconds);
    // Whether a typed text holds nothing but blanks (none at all included): spaces, tabs, line
    // breaks, and the no-break and ideographic spaces a Chinese keyboard types.
    static bool isBlank(const std::string& text);
    // Creates the folder and its missing parents when nothing is at `path`. Always YES.
    static bool createFolder(const std::string& path);
    // Removes everything beneath the folder, which itself stays. The result is that of the last
    // removal tried: NO also for an empty or missing folder, and when the last item listed had
    // already gone with its parent folder.
    static bool clearFolderAtPath(const std::string& path);
};
