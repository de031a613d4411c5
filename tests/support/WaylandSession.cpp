/*
 * Starts a whole Wayland desktop session for a test by running the session script under bash, then
 * runs programs inside it. start reads NAME=value lines from the script until a line "ready",
 * keeps them as the session's environment, and takes out the session user's ids and its log
 * folder. spawn and run start programs with that environment, switching to the session user when
 * the test runs as root, and record them in children_ so stop can kill any still running. hold_ is
 * the write end of the script's stdin, and closing it tells the script to end the session.
 */
#include "WaylandSession.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace testsupport {

namespace {

namespace fs = std::filesystem;

// How long the whole session may take to come up: the script bounds each of its steps itself; a
// busy 2-core machine running the whole suite may be slow at every one of them.
constexpr int kStartMilliseconds = 240'000;

bool onPath(const std::string& program) {
    // A program named with a slash is checked as a path. Otherwise each non-empty PATH entry is
    // tried, with /usr/bin:/bin used when PATH is unset.
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// The pointers point into the strings, so the string vector must outlive the result and must not
// grow while it is used. The trailing nullptr ends the list for exec.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

// Stops at the first program not found and, when missing is given, stores its name there.
bool WaylandSession::installed(std::string* missing) {
    for (const char* program : {"sway", "dbus-daemon", "pipewire", "wireplumber", "gdbus", "grim", "setpriv",
                                "/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-wlr",
                                "/usr/libexec/xdg-permission-store"}) {
        if (!onPath(program)) {
            if (missing) *missing = program;
            return false;
        }
    }
    return true;
}

bool WaylandSession::start(std::string& error, const std::string& size) {
    int in[2], out[2];
    // O_CLOEXEC keeps these ends out of later children. dup2 onto 0 and 1 clears the flag on the
    // script's copies. in carries nothing: the script sees end of file on stdin once hold_ is
    // closed.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return false;
    }
    std::vector<std::string> args{"/bin/bash", VISTREL_WAYLAND_SESSION_SCRIPT, "--print-env", "--size", size};
    // The shim is passed only when its file is readable.
    if (access(VISTREL_SCREENCOPY_SHIM, R_OK) == 0) {
        args.push_back("--shim");
        args.push_back(VISTREL_SCREENCOPY_SHIM);
    }
    auto argv = pointers(args);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // A test that ends without its destructors (a fatal error, an abort) must not leave the
        // session behind: the script ends it when told to end.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        setpgid(0, 0);
        dup2(in[0], 0);
        dup2(out[1], 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The child's ends are closed and hold_ is set before pid_ is checked. A failed fork still
    // releases them, and pid_ is reset to 0 so stop does not wait on -1.
    close(in[0]);
    close(out[1]);
    hold_ = in[1];
    if (pid_ < 0) {
        pid_ = 0;
        close(out[0]);
        error = "the session script could not be started";
        return false;
    }
    std::string text, line;
    bool ready = false;
    // There is one deadline for the whole read, not one per poll: each poll waits only for the
    // time left.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMilliseconds);
    pollfd p{out[0], POLLIN, 0};
    while (!ready) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        // Stops on timeout, a poll error, end of file (the script exited) or a read error. A
        // partial line stays in text until its newline arrives.
        if (left <= 0 || poll(&p, 1, int(left)) <= 0) break;
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
        size_t newline;
        while ((newline = text.find('\n')) != std::string::npos) {
            line = text.substr(0, newline);
            text.erase(0, newline + 1);
            if (line == "ready") {
                ready = true;
                break;
            }
            // Lines without '=' are ignored, and a later value for a name replaces an earlier one.
            const size_t eq = line.find('=');
            if (eq != std::string::npos) environment_[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    close(out[0]);
    if (!ready) {
        error = "the Wayland session did not come up (its messages are above)";
        stop();
        return false;
    }
    // std::stoul throws if the script printed no such line. These three are then removed so that
    // neither exportEnvironment nor spawn passes them on.
    uid_ = uid_t(std::stoul(environment_["SESSION_UID"]));
    gid_ = gid_t(std::stoul(environment_["SESSION_GID"]));
    folder_ = environment_["SESSION_LOGS"];
    for (const char* own : {"SESSION_UID", "SESSION_GID", "SESSION_LOGS"}) environment_.erase(own);
    return true;
}

WaylandSession::~WaylandSession() { stop(); }

void WaylandSession::stop() {
    // Leftover children get SIGKILL and are reaped. Only then is the script's stdin closed and its
    // exit awaited.
    for (pid_t child : children_) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    children_.clear();
    if (hold_ >= 0) close(hold_);  // the script ends the session and removes its folder
    hold_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = 0;
}

void WaylandSession::exportEnvironment() const {
    // DISPLAY is cleared before the session's variables are set, so only a value printed by the
    // script survives.
    unsetenv("DISPLAY");
    for (const auto& [name, value] : environment_) setenv(name.c_str(), value.c_str(), 1);
}

std::string WaylandSession::makeUserFolder(const std::string& name) {
    const std::string path = folder_ + "/" + name;
    // An existing folder is reused. When the test runs as root, the folder is given to the session
    // user so programs from spawn can write there. An empty string means failure.
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return {};
    if (getuid() == 0 && chown(path.c_str(), uid_, gid_) != 0) return {};
    return path;
}

// Returns a path the session user can read. It is the same path when the test is not root, or when
// every folder up to / is searchable and the target readable by that user. Otherwise it is a link
// or copy in a new folder copyN under the session folder.
std::string WaylandSession::reachable(const std::string& path) {
    if (getuid() != 0) return path;
    std::error_code ec;
    const fs::path target = fs::absolute(path, ec);
    // Every folder on the way must let the user through; the target itself must be readable.
    const auto allows = [&](const struct stat& st, mode_t user, mode_t group, mode_t other) {
        // Owner bits alone decide for the owner, and group bits for the group, with no
        // fall-through. A 0700 folder owned by the session user passes, but a 0770 folder of
        // another owner fails for the session user unless the group matches.
        if (st.st_uid == uid_) return (st.st_mode & user) != 0;
        if (st.st_gid == gid_) return (st.st_mode & group) != 0;
        return (st.st_mode & other) != 0;
    };
    bool ok = true;
    // Walks from the parent folder up to the root, stopping at the first folder the user cannot
    // search.
    for (fs::path p = target.parent_path(); ok; p = p.parent_path()) {
        struct stat st {};
        ok = stat(p.c_str(), &st) == 0 && allows(st, S_IXUSR, S_IXGRP, S_IXOTH);
        if (p == p.root_path()) break;
    }
    struct stat st {};
    ok = ok && stat(target.c_str(), &st) == 0 && allows(st, S_IRUSR, S_IRGRP, S_IROTH);
    if (ok) return target.string();

    // ++copies_ gives each call its own folder, so two targets with the same file name never
    // collide. Screenshot numbering shares the same counter.
    const fs::path copy = fs::path(folder_) / ("copy" + std::to_string(++copies_)) / target.filename();
    fs::create_directories(copy.parent_path(), ec);
    if (ec) return {};
    chmod(copy.parent_path().c_str(), 0755);
    // A program is linked rather than copied where it can be (it may be large); the link reaches
    // the same file by a path the user can walk.
    if (fs::is_regular_file(target)) {
        // A hard link fails across file systems, for example, and then the file is copied instead.
        fs::create_hard_link(target, copy, ec);
        if (ec) fs::copy_file(target, copy, ec);
    } else {
        fs::copy(target, copy, fs::copy_options::recursive, ec);
    }
    if (ec) return {};
    // Adds read permission for group and others to everything under the copy folder, leaving the
    // other bits as they were.
    for (auto it = fs::recursive_directory_iterator(copy.parent_path(), ec); !ec && it != fs::end(it);
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::others_read | fs::perms::group_read, fs::perm_options::add, ec);
    return copy.string();
}

pid_t WaylandSession::spawn(const std::vector<std::string>& command, const std::vector<std::string>& extra,
                            const std::string& output) {
    // The child's environment is built in layers, with later ones winning: this process's
    // environment without DISPLAY, then the session's variables, then extra entries of the form
    // NAME=value. The map keeps one value per name.
    std::map<std::string, std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) variables[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    variables.erase("DISPLAY");
    for (const auto& [name, value] : environment_) variables[name] = value;
    for (const auto& entry : extra) {
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) variables[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    std::vector<std::string> envStrings, argStrings(command);
    for (const auto& [name, value] : variables) envStrings.push_back(name + "=" + value);
    auto envp = pointers(envStrings);
    auto argv = pointers(argStrings);
    // Worked out before fork so the child only calls chdir. A session without HOME starts in /.
    const std::string home = environment_.count("HOME") ? environment_.at("HOME") : "/";
    int outFd = -1;
    if (!output.empty()) {
        outFd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (outFd < 0) return -1;
    }
    // The identity is dropped only when the test is root and the session user is not. Groups, then
    // gid, then uid are changed, because after setuid the process can no longer change the first
    // two.
    const bool drop = getuid() == 0 && uid_ != 0;
    const uid_t uid = uid_;
    const gid_t gid = gid_;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Killed outright if the test process dies. The getppid check covers a parent that died
        // before prctl.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        if (outFd >= 0) {
            dup2(outFd, 1);
            dup2(outFd, 2);
        }
        // Exit code 126 marks a failure to switch user or enter home; 127 marks a failed exec.
        if (drop && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
        if (chdir(home.c_str()) != 0) _exit(126);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (outFd >= 0) close(outFd);
    if (pid > 0) children_.push_back(pid);
    return pid < 0 ? -1 : pid;
}

int WaylandSession::wait(pid_t pid, double seconds) {
    int status = 0;
    // A pidfd makes the wait time-limited. After the timeout, or when no pidfd can be opened, the
    // child is killed and -1 is returned. Otherwise the result is the exit status, or 128 plus the
    // signal number, so a child ended by SIGTERM gives 143.
    const int fd = int(syscall(SYS_pidfd_open, pid, 0));
    pollfd p{fd, POLLIN, 0};
    const bool ended = fd >= 0 && poll(&p, 1, int(seconds * 1000)) > 0;
    if (fd >= 0) close(fd);
    if (!ended) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    // The reaped pid is removed so that stop never signals a pid that has since been reused.
    std::erase(children_, pid);
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int WaylandSession::run(const std::vector<std::string>& argv, double seconds, const std::vector<std::string>& extra,
                        const std::string& output) {
    const pid_t pid = spawn(argv, extra, output);
    return pid < 0 ? -1 : wait(pid, seconds);
}

bool WaylandSession::screenshot(const std::string& path, std::string& error) {
    // The shot is written into a folder the session user owns, then copied to path by this
    // process. Its number comes from copies_, so each shot gets a new name.
    const std::string shots = makeUserFolder("screenshots");
    const std::string shot = shots + "/shot" + std::to_string(++copies_) + ".png";
    const std::string messages = folder_ + "/grim.log";
    // grim captures only the output HEADLESS-1. A missing folder, a non-zero exit, or a timeout
    // after 60 seconds all report grim's log.
    if (shots.empty() || run({"grim", "-o", "HEADLESS-1", shot}, 60, {}, messages) != 0) {
        error = "grim failed: " + log("grim");
        return false;
    }
    std::error_code ec;
    fs::copy_file(shot, path, fs::copy_options::overwrite_existing, ec);
    if (ec) error = "cannot copy the screenshot: " + ec.message();
    return !ec;
}

// Gives the last 30 lines of the program's log in the session folder, or an empty string when
// there is no such log.
std::string WaylandSession::log(const std::string& program) const {
    std::ifstream in(folder_ + "/" + program + ".log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string tail;
    for (size_t i = lines.size() > 30 ? lines.size() - 30 : 0; i < lines.size(); ++i) tail += lines[i] + "\n";
    return tail;
}

}  // namespace testsupport
