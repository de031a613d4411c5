#pragma once
// Disk space and file sizes, as numbers and as short texts (" 1.5KB").
//
// The device keeps the app's data on "/var" (also reached as "/private/var") apart from the
// system on "/". Here the file system that holds the app's home folder stands for the data one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class DiskSpaceTool {
public:
    // Free space of the data file system; " 0.0bytes" when it cannot be read.
    static std::string freeDiskSpaceInBytes();
    // Size of "/" plus size of the data file system (one that cannot be read counts 0); counted
    // once when both are one file system.
    static std::string totalDiskSpaceInBytes();
    // The summed sizes of the file systems holding `paths`, each file system once.
    static uint64_t totalBytesOf(const std::vector<std::string>& paths);
    // Sum of the sizes of every item beneath the folder; nothing when nothing is at `path`.
    static std::optional<std::string> folderSizeAtPath(const std::string& path);
    // The item's size; 0 when nothing is there.
    static int64_t fileSizeAtPath(const std::string& path);
    // "%4.1f" of the count in the largest unit it exceeds 1024 of, then the unit: " 1.5KB".
    static std::string humanReadableStringFromBytes(uint64_t bytes);
};
