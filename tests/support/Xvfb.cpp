#include "Xvfb.h"

#include "ProgramPath.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace testsupport {

bool Xvfb::installed() { return installedOnPath("Xvfb"); }

bool Xvfb::start(std::string& error, const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) {
        error = "pipe failed";
        return false;
    }
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                          nullptr};
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // A test that ends without its destructors (a fatal error, an abort) must not leave the
        // server behind: it would keep the test's output open, and the runner would wait on it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        close(fds[0]);
        execvp("Xvfb", const_cast<char* const*>(argv));
        _exit(127);
    }
    if (pid_ < 0) {
        close(fds[0]);
        close(fds[1]);
        pid_ = 0;
        error = "Xvfb could not be started";
        return false;
    }
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    std::string number;
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        error = "Xvfb did not report its display";
        return false;
    }
    display_ = ":" + number;
    return true;
}

Xvfb::~Xvfb() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

}  // namespace testsupport
