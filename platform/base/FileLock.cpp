#include "base/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace base {

std::unique_ptr<FileLock> FileLock::tryLock(const std::string& path, Outcome* outcome, int* errorNumber) {
    auto fail = [&](Outcome why, int err) -> std::unique_ptr<FileLock> {
        if (outcome) *outcome = why;
        if (errorNumber) *errorNumber = err;
        return nullptr;
    };
    // Close-on-exec: a program the app starts (a mail program, a browser) must not keep the
    // lock after the app has ended.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail(Outcome::Failed, errno);
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        return fail(err == EWOULDBLOCK ? Outcome::HeldElsewhere : Outcome::Failed, err);
    }
    if (outcome) *outcome = Outcome::Locked;
    if (errorNumber) *errorNumber = 0;
    return std::unique_ptr<FileLock>(new FileLock(path, fd));
}

FileLock::~FileLock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

}  // namespace base
