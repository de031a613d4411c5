#pragma once
// A folder of the stand-in server's own in the temporary folder ($TMPDIR, else /tmp), named
// "<prefix>-XXXXXX" and removed with this object. While it lives, a lock held on its file ".owner"
// (which names the process) says the folder is in use: the system lets the lock go however the
// process ends, so the folder of a server killed outright can be told from a live server's and
// removed by the next one to start.

#include "base/FileLock.h"

#include <memory>
#include <string>

namespace devserver {

class WorkFolder {
public:
    // A fresh folder; null when none can be made.
    static std::unique_ptr<WorkFolder> make(const std::string& prefix);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::string& path() const { return path_; }

    // Removes the folders directly in `parent` named as make(prefix) names them whose owner is
    // gone: folders of this user (not links to one) holding an owner file, written, whose lock no
    // process holds. Anything else stays: another user's, a folder being made, an unknown one.
    // Returns how many it removed.
    static size_t sweep(const std::string& prefix, const std::string& parent = temporaryParent());
    static std::string temporaryParent();

private:
    WorkFolder(std::string path, std::unique_ptr<base::FileLock> lock) : path_(std::move(path)), lock_(std::move(lock)) {}

    std::string path_;
    std::unique_ptr<base::FileLock> lock_;
};

}  // namespace devserver
