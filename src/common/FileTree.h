#pragma once
// Walking and removing the items beneath a folder without ever following a symbolic link, so a
// link inside a cleared or measured folder never reaches what lies outside it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace filetree {

// Something is at `path` (a dangling link counts).
bool itemExists(const std::string& path);
// Full paths of every item beneath `dir`, each folder before its contents, in the order the file
// system lists them; empty when `dir` is not a folder.
std::vector<std::string> subpaths(const std::string& dir);
// Removes the item (a folder with its contents). NO when nothing was there or it could not go.
bool removeItem(const std::string& path);
// The item's own size attribute (a link's, not its target's); nothing when no item is there.
std::optional<int64_t> itemSize(const std::string& path);

}  // namespace filetree
