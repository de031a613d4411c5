#pragma once
// File operations the app needs, all failing with a false/empty result instead of throwing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace base {

struct FileSystemStats {
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
};

namespace files {

bool exists(const std::string& path);
bool isDirectory(const std::string& path);
// Creates the folder; with `intermediates` also its missing parents. True if it exists afterwards.
bool createDirectory(const std::string& path, bool intermediates = true);
// Removes a file or a whole folder tree. True if nothing is left at `path`.
bool remove(const std::string& path);
// Moves without replacing: fails when something already exists at `to`.
bool move(const std::string& from, const std::string& to);
// Copies a file or folder tree; fails when something already exists at `to`.
bool copy(const std::string& from, const std::string& to);
std::optional<uint64_t> fileSize(const std::string& path);
// Names of the entries directly inside `dir` (sorted), or every path relative to `dir` when
// `recursive`.
std::vector<std::string> list(const std::string& dir, bool recursive = false);

std::optional<std::string> readFile(const std::string& path);
// Writes beside the target and renames over it, so readers see the old or the new file whole.
bool writeAtomically(const std::string& path, const std::string& contents);

std::optional<FileSystemStats> fileSystemStats(const std::string& path);

// Path pieces.
std::string join(const std::string& a, const std::string& b);
std::string lastPathComponent(const std::string& path);
std::string deletingLastPathComponent(const std::string& path);
std::string pathExtension(const std::string& path);
std::string deletingPathExtension(const std::string& path);

}  // namespace files
}  // namespace base
