/*
 * Lists the items beneath a folder and reads an item's size without following symbolic links;
 * existence and removal go through base::files.
 */
#include "common/FileTree.h"

#include "base/FileManager.h"

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace filetree {

bool itemExists(const std::string& path) { return base::files::exists(path); }

std::vector<std::string> subpaths(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    // symlink_status sees a link to a folder as a link, not a folder, so it yields an empty list
    // instead of walking the target; an unreadable path does the same.
    if (!fs::is_directory(fs::symlink_status(dir, ec))) return out;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    // Stops at the first error and keeps the paths gathered so far; unreadable folders are
    // skipped.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) out.push_back(it->path().string());
    return out;
}

bool removeItem(const std::string& path) { return itemExists(path) && base::files::remove(path); }

std::optional<int64_t> itemSize(const std::string& path) {
    struct stat st;
    // lstat reports a link's own size, not its target's.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return int64_t(st.st_size);
}

}  // namespace filetree
