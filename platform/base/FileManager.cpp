/*
 * Wraps file-system operations for the app: existence checks, folder creation with owner-only
 * permissions, moves, copies, whole-file reads, listings, durable atomic replacement and path text
 * helpers. An atomic write goes through replaceAtomically, which gets a unique hidden sibling from
 * temporaryPathBeside and lets the caller's writer fill it. replaceItem then flushes that file,
 * renames it over the target and flushes the folder; a failed or throwing writer has its temporary
 * removed. isTemporaryName recognises the names temporaryPathBeside makes, so
 * removeStaleTemporaries can sweep up ones a crash left behind. Failures come back as false,
 * nullopt or an empty string; an exception from a caller's writer is passed on after cleanup.
 */
#include "base/FileManager.h"

#include "base/Regex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace base::files {

bool exists(const std::string& path) {
    std::error_code ec;
    // Uses symlink_status, so a dangling symbolic link still counts as existing, and move and copy
    // will not overwrite it.
    return !path.empty() && fs::exists(fs::symlink_status(path, ec));
}

bool isDirectory(const std::string& path) {
    std::error_code ec;
    // Follows symbolic links, unlike exists.
    return fs::is_directory(path, ec);
}

bool createDirectory(const std::string& path, bool intermediates) {
    std::error_code ec;
    if (path.empty()) return false;
    if (fs::is_directory(path, ec)) return true;
    if (intermediates) {
        const fs::path parent = fs::path(path).parent_path();
        // Parents are created first, recursively; the parent != path test stops at the root, whose
        // parent is itself.
        if (!parent.empty() && parent != fs::path(path) && !createDirectory(parent.string(), true)) return false;
    }
    // What the app keeps is its user's alone (recordings, the signed-in phone number), whatever
    // the process's umask.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // EEXIST alone does not mean success, because a file of that name is not a folder, so this
    // final check decides.
    return fs::is_directory(path, ec);
}

bool remove(const std::string& path) {
    std::error_code ec;
    // Removes a folder together with its contents. Success means the path is gone, so a path that
    // was already missing returns true.
    fs::remove_all(path, ec);
    return !exists(path);
}

bool move(const std::string& from, const std::string& to) {
    // Refuses a missing source or an existing destination instead of overwriting it.
    if (!exists(from) || exists(to)) return false;
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return true;
    // Across file systems: copy, then remove the original only once the copy is whole.
    if (!copy(from, to)) return false;
    return remove(from);
}

bool copy(const std::string& from, const std::string& to) {
    if (!exists(from) || exists(to)) return false;
    std::error_code ec;
    // Symbolic links are copied as links, not followed. On failure the partial copy is removed, so
    // the destination does not exist afterwards.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        remove(to);
        return false;
    }
    return true;
}

std::optional<uint64_t> fileSize(const std::string& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return uint64_t(size);
}

std::vector<std::string> list(const std::string& dir, bool recursive) {
    std::vector<std::string> out;
    std::error_code ec;
    if (recursive) {
        // A recursive listing gives paths relative to dir, a flat one gives bare names. Both stop
        // quietly at the first error and are sorted.
        for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            out.push_back(fs::relative(it->path(), dir, ec).string());
    } else {
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            out.push_back(it->path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::string> readFile(const std::string& path) {
    // Only a regular file is read: a folder, a pipe or a device where a file was expected (a
    // damaged home) is no file, and the stream library would report a folder by throwing.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // The open above is non-blocking, so a pipe with no writer returns at once instead of hanging
    // before the check below refuses it.
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string contents;
    // The size is only a hint for the reservation; the loop reads to end of file, so the contents
    // are whatever is there while it reads.
    contents.reserve(size_t(info.st_size));
    char chunk[64 * 1024];
    while (true) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        contents.append(chunk, size_t(n));
    }
    ::close(fd);
    return contents;
}

namespace {

bool writeAll(int fd, const std::string& contents) {
    size_t done = 0;
    while (done < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 counts as a failure, so the loop cannot spin forever.
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// The data must be on disk before a rename makes it the file, or a crash could leave it empty.
bool flushFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// Makes the rename itself durable; a failure here does not undo it, so it is only best effort.
void flushFolder(const std::string& dir) {
    // A target with no folder part lives in the current directory.
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

constexpr const char* kTemporaryMark = ".tmp-";
constexpr size_t kTemporaryDigits = 8;
// A temporary's name must fit wherever its target's does, whatever the target is called: it keeps
// only a few bytes of the target's name to show whose it is, and an extension only when it is one
// that tools go by.
constexpr size_t kTemporaryStemBytes = 24;
constexpr size_t kTemporaryExtensionBytes = 8;

}  // namespace

bool writeAtomically(const std::string& path, const std::string& contents) {
    return replaceAtomically(path, [&](const std::string& temp) {
        // O_EXCL requires the temporary to be new, so a name already taken makes the write fail
        // instead of being shared. Mode 0600 matches the owner-only folders.
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        bool ok = writeAll(fd, contents);
        // A close error also fails the write, since some write errors are reported only at close.
        return ::close(fd) == 0 && ok;
    });
}

std::string temporaryPathBeside(const std::string& target) {
    static std::atomic<uint64_t> counter{0};
    // Seeded once per process, with the process id mixed in so different processes start at
    // different values.
    static const uint64_t seed = [] {
        std::random_device device;
        return (uint64_t(device()) << 32) ^ device() ^ uint64_t(::getpid());
    }();
    std::string dir = deletingLastPathComponent(target);
    std::string name = lastPathComponent(target);
    std::string ext = pathExtension(name);
    std::string stem = ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1);
    // The leading dot is dropped because the temporary adds its own: "photo.mov" becomes
    // ".photo.tmp-<8 hex digits>.mov", and ".config" becomes ".config.tmp-<8 hex digits>".
    if (!stem.empty() && stem.front() == '.') stem.erase(0, 1);
    stem = utf8::prefixOfBytes(stem, kTemporaryStemBytes);
    // An over-long extension is dropped rather than shortened, so "a.backup-archive" keeps none.
    if (ext.size() > kTemporaryExtensionBytes) ext.clear();
    while (true) {
        // A mixed counter: distinct in this process, and unlikely to meet another process's.
        uint64_t x = seed + 0x9E3779B97F4A7C15ull * ++counter;
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 29;
        char digits[kTemporaryDigits + 1];
        std::snprintf(digits, sizeof digits, "%08x", unsigned(x));
        std::string candidate = "." + stem + kTemporaryMark + digits + (ext.empty() ? "" : "." + ext);
        std::string path = dir.empty() ? candidate : join(dir, candidate);
        // A name that is already taken, including a leftover temporary, is skipped and the next
        // counter value is tried.
        if (!exists(path)) return path;
    }
}

bool replaceItem(const std::string& target, const std::string& replacement) {
    // A folder target is refused before anything else. On any failure the replacement is unlinked,
    // so the caller is left with no temporary.
    bool ok = !isDirectory(target) && flushFile(replacement) && ::rename(replacement.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(replacement.c_str());
        return false;
    }
    // Runs only after a successful rename, and its result is ignored.
    flushFolder(deletingLastPathComponent(target));
    return true;
}

bool replaceAtomically(const std::string& path, const std::function<bool(const std::string& temporary)>& write) {
    std::string temp = temporaryPathBeside(path);
    bool written = false;
    // The temporary is removed on a throw as well, and the exception then continues to the caller.
    try {
        written = write(temp);
    } catch (...) {
        remove(temp);
        throw;
    }
    if (!written) {
        remove(temp);
        return false;
    }
    return replaceItem(path, temp);
}

bool isTemporaryName(const std::string& name) {
    if (name.size() < 2 || name.front() != '.') return false;
    size_t mark = name.rfind(kTemporaryMark);
    // Every generated name has at least the leading dot before the mark, so a mark at 0 is not one
    // of them. rfind finds the last mark, so a stem that itself contains the mark still matches.
    if (mark == std::string::npos || mark == 0) return false;
    size_t digits = mark + std::strlen(kTemporaryMark);
    if (name.size() < digits + kTemporaryDigits) return false;
    for (size_t k = digits; k < digits + kTemporaryDigits; ++k)
        if (!std::isxdigit(static_cast<unsigned char>(name[k]))) return false;
    size_t after = digits + kTemporaryDigits;
    // After the digits only the end of the name or a single extension may follow:
    // ".photo.tmp-0a1b2c3d.mov" matches, but ".photo.tmp-0a1b2c3d.mov.bak" does not.
    return after == name.size() || (name[after] == '.' && name.find('.', after + 1) == std::string::npos);
}

size_t removeStaleTemporaries(const std::string& dir) {
    size_t removed = 0;
    for (const auto& name : list(dir))
        if (isTemporaryName(name) && !isDirectory(join(dir, name)) && remove(join(dir, name))) ++removed;
    return removed;
}

std::optional<FileSystemStats> fileSystemStats(const std::string& path) {
    struct statvfs s {};
    if (::statvfs(path.c_str(), &s) != 0) return std::nullopt;
    // Total space counts all blocks and available space counts only the blocks an unprivileged
    // user may use, each multiplied by the fragment size.
    return FileSystemStats{uint64_t(s.f_blocks) * s.f_frsize, uint64_t(s.f_bavail) * s.f_frsize};
}

std::string resolvedPath(const std::string& path) {
    // An empty path or one containing NUL gives "", the same result as a failure.
    if (path.empty() || path.find('\0') != std::string::npos) return "";
    std::error_code ec;
    // weakly_canonical resolves the part that exists through symbolic links and keeps the rest as
    // written, so a file not yet created still resolves.
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return "";
    std::string text = resolved.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool isInside(const std::string& path, const std::string& folder) {
    const std::string file = resolvedPath(path), within = resolvedPath(folder);
    if (file.empty() || within.empty()) return false;
    const std::string prefix = within == "/" ? within : within + "/";
    // Comparing with a trailing slash keeps "/data/app2" from counting as inside "/data/app", and
    // a folder does not count as inside itself.
    return file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0;
}

std::string join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    bool slashA = a.back() == '/', slashB = b.front() == '/';
    // Exactly one slash ends up between the parts: "a/" and "/b" give "a/b", and an empty part
    // returns the other unchanged.
    if (slashA && slashB) return a + b.substr(1);
    if (slashA || slashB) return a + b;
    return a + "/" + b;
}

std::string lastPathComponent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.rfind('/');
    // Trailing slashes are ignored: "/a/b/" gives "b", and "/" stays "/".
    return slash == std::string::npos || p == "/" ? p : p.substr(slash + 1);
}

std::string deletingLastPathComponent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.rfind('/');
    // A path without a slash has no folder part: "file" gives "", while "/file" gives "/".
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

std::string pathExtension(const std::string& path) {
    std::string name = lastPathComponent(path);
    auto dot = name.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".profile" has none, and "a.tar.gz"
    // gives "gz".
    if (dot == std::string::npos || dot == 0) return "";
    return name.substr(dot + 1);
}

std::string deletingPathExtension(const std::string& path) {
    std::string ext = pathExtension(path);
    if (ext.empty()) return path;
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // Cuts the extension and its dot from the path after its trailing slashes are dropped:
    // "a/b.txt/" gives "a/b".
    return p.substr(0, p.size() - ext.size() - 1);
}

}  // namespace base::files
