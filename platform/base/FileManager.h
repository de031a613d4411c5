#pragma once
// File operations the app needs, all failing with a false/empty result instead of throwing.

#include <cstdint>
#include <functional>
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

// Atomic replace. A file is made whole under a temporary name in the target's own folder (so one
// rename within one file system puts it in place), then renamed over the target: a reader, or a
// crash at any moment, sees the old file or the new one, never a mix or nothing.
//
// A path beside `target` that nothing uses yet, named ".<name>.tmp-<8 hex digits>.<extension>"
// (hidden, and keeping the extension so tools that go by it still recognise the file). Only the
// first 24 bytes of the name are kept and an extension of at most 8, so a temporary is never
// longer than 47 bytes and fits wherever its target does. Nothing is created there: writers that
// refuse an existing file can write to it.
std::string temporaryPathBeside(const std::string& target);
// Renames `replacement` (which must lie in the target's folder) over `target` after flushing it
// to disk. On failure `replacement` is removed and `target` is left as it was.
bool replaceItem(const std::string& target, const std::string& replacement);
// `write` makes the new file at the temporary path it is given; when it returns true that file
// replaces `path`. When it returns false, or the replace fails, the temporary is removed and
// `path` is untouched.
bool replaceAtomically(const std::string& path, const std::function<bool(const std::string& temporary)>& write);
// Whether a file name is one temporaryPathBeside hands out.
bool isTemporaryName(const std::string& name);
// Removes the temporaries an interrupted replace left in `dir` (not its subfolders). Only for
// start-up, before any replace into that folder can be running. Returns how many it removed.
size_t removeStaleTemporaries(const std::string& dir);

std::optional<FileSystemStats> fileSystemStats(const std::string& path);

// `path` made absolute with symbolic links followed and "." and ".." taken, as far as it exists
// (the rest is taken as written); no trailing "/". Empty when it cannot be resolved.
std::string resolvedPath(const std::string& path);
// Whether `path` lies strictly below `folder`, both resolved: "folder/..", "folder/x/../.." and
// a link that leads out of the folder are not inside it, and neither is the folder itself.
bool isInside(const std::string& path, const std::string& folder);

// Path pieces.
std::string join(const std::string& a, const std::string& b);
std::string lastPathComponent(const std::string& path);
std::string deletingLastPathComponent(const std::string& path);
std::string pathExtension(const std::string& path);
std::string deletingPathExtension(const std::string& path);

}  // namespace files
}  // namespace base
