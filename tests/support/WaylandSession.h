#pragma once
// A private, headless Wayland desktop for a test or a benchmark (scripts/wayland-session does the
// work: a session bus, sway on the output HEADLESS-1, PipeWire, the screen-cast portal), ended
// with the object, every process of it included.
//
// As root the session runs under an unprivileged account (sway refuses root, and the portal serves
// only apps it can see, which are the session user's): programs that use the portal are started
// with spawn() or run(), which start them as that user. The test process itself may still draw on
// the desktop (root reaches the user's sockets) and read the session bus.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace testsupport {

class WaylandSession {
public:
    WaylandSession() = default;
    ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    // Whether the desktop's programs are installed; `missing` names the first one that is not.
    static bool installed(std::string* missing = nullptr);
    // `size` is the output's "WIDTHxHEIGHT". False with `error` when the session did not come up.
    bool start(std::string& error, const std::string& size = "1280x720");

    // The session's variables (WAYLAND_DISPLAY, XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS, ...).
    const std::map<std::string, std::string>& environment() const { return environment_; }
    // Puts them into this process's environment, without DISPLAY, so that what the process opens
    // (a window, a bus connection) goes to the session.
    void exportEnvironment() const;
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }

    // A new empty folder the session's user owns and this process can read.
    std::string makeUserFolder(const std::string& name);
    // `path` (a program, a folder of resources) where the session's user can reach it: the path
    // itself when every folder on the way lets the user through, else a copy in the session's
    // folder. Empty when it cannot be copied.
    std::string reachable(const std::string& path);

    // Starts `argv` as the session's user, in the session's environment with `extra` ("NAME=VALUE")
    // added, its output (both streams) into the file `output` (empty: this process's). The
    // process is ended with the session if still running. -1 when it could not start.
    pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra = {},
                const std::string& output = {});
    // Waits for a process spawn() started, at most `seconds`; its exit status, or -1 when it did
    // not end in time (it is then killed).
    int wait(pid_t pid, double seconds);
    // spawn() and wait() together.
    int run(const std::vector<std::string>& argv, double seconds, const std::vector<std::string>& extra = {},
            const std::string& output = {});

    // The output's picture as a PNG file (grim), in a folder this process can read. False with
    // `error` when it could not be taken.
    bool screenshot(const std::string& path, std::string& error);
    // The last lines of a session program's log ("sway", "portal-wlr", "portal", "pipewire", ...),
    // for a test's failure message.
    std::string log(const std::string& program) const;

private:
    void stop();

    pid_t pid_ = 0;
    int hold_ = -1;  // the session lasts while this end of its standard input is open
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::string folder_;
    std::map<std::string, std::string> environment_;
    std::vector<pid_t> children_;
    int copies_ = 0;
};

}  // namespace testsupport
