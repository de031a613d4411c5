/*
 * Runs a test's private D-Bus session bus, and PipeWire with WirePlumber, as child processes that
 * all use one temporary runtime folder made by the constructor. Every child starts through spawn,
 * which points the runtime, config, state and data variables into that folder, adds the bus
 * address once known, and records the pid. startBus must succeed before startPipeWire, because the
 * address it reads back is what spawn hands to the later daemons. The destructor stops the
 * children newest first, then deletes the folder.
 */
#include "SessionDaemons.h"

#include "ProgramPath.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

// Keeps at most the last 600 bytes of a log for an error message: a 1000-byte log gives bytes 400
// to 999. A file that cannot be opened gives an empty string.
std::string tail(const std::string& path) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

}  // namespace

SessionDaemons::SessionDaemons() {
    char pattern[] = "/tmp/vistrel-session-XXXXXX";
    // If mkdtemp fails, dir_ stays empty, and startBus reports that as "no session folder".
    if (mkdtemp(pattern)) dir_ = pattern;  // 0700, as a runtime folder must be
}

SessionDaemons::~SessionDaemons() {
    // The session manager and the daemon go before the bus they talk on.
    for (auto it = pids_.rbegin(); it != pids_.rend(); ++it) {
        // Each child is reaped before the next is signalled, so no zombie is left and each daemon
        // is gone before the one it depends on is stopped.
        kill(*it, SIGTERM);
        waitpid(*it, nullptr, 0);
    }
    // An empty dir_ means mkdtemp failed and there is nothing to remove. Errors are ignored
    // because a destructor cannot report them.
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

bool SessionDaemons::busInstalled() { return installedOnPath("dbus-daemon"); }

bool SessionDaemons::pipeWireInstalled() { return installedOnPath("pipewire") && installedOnPath("wireplumber"); }

pid_t SessionDaemons::spawn(const std::vector<std::string>& argv, const std::string& log, int keepFd) {
    // The daemons live in this session's folder, never in the user's own.
    std::vector<std::string> env;
    // Any inherited entry for one of these names is dropped, so the values pushed below are the
    // only ones. PIPEWIRE_REMOTE gets no replacement, and neither does the bus address before
    // startBus.
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        for (const char* name : {"XDG_RUNTIME_DIR=", "PIPEWIRE_RUNTIME_DIR=", "DBUS_SESSION_BUS_ADDRESS=",
                                 "XDG_STATE_HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "PIPEWIRE_REMOTE="})
            if (entry.rfind(name, 0) == 0) entry.clear();
        if (!entry.empty()) env.push_back(entry);
    }
    env.push_back("XDG_RUNTIME_DIR=" + dir_);
    env.push_back("PIPEWIRE_RUNTIME_DIR=" + dir_);
    env.push_back("XDG_STATE_HOME=" + dir_ + "/state");
    env.push_back("XDG_CONFIG_HOME=" + dir_ + "/config");
    env.push_back("XDG_DATA_HOME=" + dir_ + "/data");
    // busAddress_ is empty until startBus succeeds, so dbus-daemon itself starts with no session
    // bus address.
    if (!busAddress_.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress_);
    std::vector<char*> args, envp;
    // These pointers borrow from argv and env, which stay alive in the child's copy of memory
    // until execvpe.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Read before fork so the child can tell whether its parent died before prctl took effect.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // A test that ends without its destructors must not leave its daemons behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that exited between fork and prctl would never send the death signal, so the
        // child gives up with 127.
        if (getppid() != parent) _exit(127);
        // The log is truncated on each start. If it cannot be opened, the child keeps the output
        // it inherited.
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        // Closes descriptors 3 to 1023 except keepFd, so the daemon holds none of the test's files
        // or sockets open. The bus keeps its address pipe this way.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd) close(fd);
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    // A failed fork returns -1 and records nothing, so the destructor never signals it.
    if (pid > 0) pids_.push_back(pid);
    return pid;
}

bool SessionDaemons::startBus(std::string& error) {
    if (dir_.empty()) {
        error = "no session folder";
        return false;
    }
    // The configuration makes the bus listen on a socket named bus inside the session folder.
    const std::string config = dir_ + "/bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:path="
                          << dir_ << "/bus</listen>\n"
                                     "  <auth>EXTERNAL</auth>\n"
                                     "  <policy context=\"default\">\n"
                                     "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                     "    <allow eavesdrop=\"true\"/>\n"
                                     "    <allow own=\"*\"/>\n"
                                     "  </policy>\n"
                                     "</busconfig>\n";
    // dbus-daemon writes its address as one newline-ended line to the descriptor whose number is
    // given in --print-address.
    int fds[2];
    if (pipe(fds) != 0) {
        error = "pipe failed";
        return false;
    }
    const std::string log = dir_ + "/bus.log";
    pid_t pid = spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=" + std::to_string(fds[1])},
                      log, fds[1]);
    // The parent drops its write end at once. Once the daemon's copy closes too, read returns 0
    // instead of blocking.
    close(fds[1]);
    std::string address;
    // Reads one byte at a time until a newline, end of file, or 20 seconds with nothing to read. A
    // failed spawn (pid -1) skips the loop and leaves address empty.
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (pid > 0 && poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') address += c;
    close(fds[0]);
    if (address.empty()) {
        error = "dbus-daemon did not come up: " + tail(log);
        return false;
    }
    // From here on, every spawn passes this address, so PipeWire and WirePlumber join this bus.
    busAddress_ = address;
    return true;
}

bool SessionDaemons::startPipeWire(std::string& error) {
    if (busAddress_.empty()) {
        error = "the PipeWire session needs the bus first";
        return false;
    }
    // A result of 0 or less catches a failed fork, since the parent never gets 0 back.
    if (spawn({"pipewire"}, dir_ + "/pipewire.log") <= 0) {
        error = "pipewire could not be started";
        return false;
    }
    // Up once its socket takes connections.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Tries every 10 ms for up to 20 seconds. A missing socket and a refused connection both count
    // as not up yet.
    int fd = -1;
    while ((fd = connectPipeWire()) < 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (fd < 0) {
        error = "pipewire did not come up: " + tail(dir_ + "/pipewire.log");
        return false;
    }
    // The probe connection only tests readiness and is closed at once.
    close(fd);
    // WirePlumber starts only after PipeWire's socket accepts connections. Its pid is recorded
    // after pipewire's, so the destructor stops it first.
    if (spawn({"wireplumber"}, dir_ + "/wireplumber.log") <= 0) {
        error = "wireplumber could not be started";
        return false;
    }
    return true;
}

int SessionDaemons::connectPipeWire() const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dir_ + "/pipewire-0";
    // sun_path is a fixed array, so a path that would not fit with its terminator returns -1
    // rather than being cut short.
    if (path.size() >= sizeof address.sun_path) return -1;
    std::strcpy(address.sun_path, path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // On failure the socket is closed, so the caller owns a descriptor only when one is returned.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace testsupport
