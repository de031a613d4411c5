#include "common/DiskSpaceTool.h"

#include "common/FileTree.h"

#include "base/Sandbox.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <iterator>
#include <set>

namespace {

struct Space {
    uint64_t total = 0;
    uint64_t free = 0;
};

// Free is what the user may still write: the blocks kept back for the superuser are not theirs.
Space spaceOf(const std::string& path) {
    struct statvfs st;
    if (path.empty() || ::statvfs(path.c_str(), &st) != 0) return {};
    return {uint64_t(st.f_frsize) * st.f_blocks, uint64_t(st.f_frsize) * st.f_bavail};
}

// The file system standing for the device's "/var" and "/private/var".
std::string dataFileSystemPath() { return base::Sandbox::home(); }

}  // namespace

std::string DiskSpaceTool::freeDiskSpaceInBytes() {
    return humanReadableStringFromBytes(spaceOf(dataFileSystemPath()).free);
}

std::string DiskSpaceTool::totalDiskSpaceInBytes() { return humanReadableStringFromBytes(totalBytesOf({"/", dataFileSystemPath()})); }

uint64_t DiskSpaceTool::totalBytesOf(const std::vector<std::string>& paths) {
    // On the device the system and the data are two file systems; here the home usually shares
    // the root's, and a disk counted twice would show twice its size.
    std::set<dev_t> counted;
    uint64_t total = 0;
    for (const std::string& path : paths) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !counted.insert(st.st_dev).second) continue;
        total += spaceOf(path).total;
    }
    return total;
}

std::optional<std::string> DiskSpaceTool::folderSizeAtPath(const std::string& path) {
    if (!filetree::itemExists(path)) return std::nullopt;
    int64_t total = 0;
    for (const std::string& item : filetree::subpaths(path)) total += fileSizeAtPath(item);
    return humanReadableStringFromBytes(uint64_t(total));
}

int64_t DiskSpaceTool::fileSizeAtPath(const std::string& path) { return filetree::itemSize(path).value_or(0); }

std::string DiskSpaceTool::humanReadableStringFromBytes(uint64_t bytes) {
    static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    float count = float(bytes);
    size_t unit = 0;
    while (count > 1024 && unit + 1 < std::size(units)) {
        count /= 1024;
        ++unit;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%4.1f%s", double(count), units[unit]);
    return text;
}
