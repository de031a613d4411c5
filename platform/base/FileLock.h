#pragma once
// An exclusive lock on a file, held while the object lives. The system lets it go when the
// process ends, however it ends (a crash or SIGKILL included), so a lock is never left stale.
// Programs the holder starts do not inherit it.

#include <memory>
#include <string>

namespace base {

class FileLock {
public:
    enum class Outcome { Locked, HeldElsewhere, Failed };

    // Creates the file when missing (nothing is written into it) and takes the lock without
    // waiting. `outcome` says why there is none: another process holds it, or the file could not
    // be opened or locked (`errorNumber`, an errno value).
    static std::unique_ptr<FileLock> tryLock(const std::string& path, Outcome* outcome = nullptr,
                                             int* errorNumber = nullptr);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    const std::string& path() const { return path_; }

private:
    FileLock(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::string path_;
    int fd_;
};

}  // namespace base
