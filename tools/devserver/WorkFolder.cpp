#include "WorkFolder.h"

#include "base/FileManager.h"
#include "base/Log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace devserver {

namespace {

constexpr const char* kOwnerFile = ".owner";
constexpr size_t kRandomPart = 6;  // mkdtemp's "XXXXXX"

bool madeByMake(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + 1 + kRandomPart || name.compare(0, prefix.size(), prefix) != 0 ||
        name[prefix.size()] != '-') {
        return false;
    }
    for (size_t i = prefix.size() + 1; i < name.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

// A directory of this user, not a link to one.
bool ownedDirectory(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && info.st_uid == ::geteuid() && S_ISDIR(info.st_mode);
}

}  // namespace

std::string WorkFolder::temporaryParent() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

std::unique_ptr<WorkFolder> WorkFolder::make(const std::string& prefix) {
    std::string pattern = base::files::join(temporaryParent(), prefix + "-XXXXXX");
    if (!::mkdtemp(pattern.data())) return nullptr;
    const std::string owner = base::files::join(pattern, kOwnerFile);
    // A sweep that meets the owner file before it is written tries its lock and lets go at once:
    // try again for a while rather than give up the folder.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        base::FileLock::Outcome outcome;
        auto lock = base::FileLock::tryLock(owner, &outcome);
        if (lock) {
            // Written only under the lock: a written owner file whose lock is free has no owner.
            std::ofstream(owner) << ::getpid() << '\n';
            return std::unique_ptr<WorkFolder>(new WorkFolder(pattern, std::move(lock)));
        }
        if (outcome != base::FileLock::Outcome::HeldElsewhere) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    base::files::remove(pattern);
    return nullptr;
}

WorkFolder::~WorkFolder() {
    base::files::remove(path_);
    lock_.reset();
}

size_t WorkFolder::sweep(const std::string& prefix, const std::string& parent) {
    size_t removed = 0;
    for (const auto& name : base::files::list(parent)) {
        if (!madeByMake(name, prefix)) continue;
        const std::string folder = base::files::join(parent, name);
        const std::string owner = base::files::join(folder, kOwnerFile);
        if (!ownedDirectory(folder)) continue;
        // Opened as it is, never made: a folder on its way out keeps nothing new.
        const int fd = ::open(owner.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        const bool gone = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                          info.st_uid == ::geteuid() && info.st_size > 0;
        if (gone) {
            base::log::info("devserver: removing " + folder + ", left by a server that has ended");
            if (base::files::remove(folder)) ++removed;
        }
        ::close(fd);
    }
    return removed;
}

}  // namespace devserver
