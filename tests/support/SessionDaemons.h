#pragma once
// A private desktop session's daemons for a test: a D-Bus session bus of its own (its own
// configuration: no services started on demand, so nothing installed on the machine answers on
// it), and on demand a PipeWire daemon with its session manager (WirePlumber, which links
// streams to the nodes they ask for), in a runtime folder of their own. Everything is stopped
// and removed with the object; parallel tests never share a daemon.

#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class SessionDaemons {
public:
    SessionDaemons();
    ~SessionDaemons();
    SessionDaemons(const SessionDaemons&) = delete;
    SessionDaemons& operator=(const SessionDaemons&) = delete;

    // Whether dbus-daemon, and pipewire with wireplumber, are installed.
    static bool busInstalled();
    static bool pipeWireInstalled();

    // False with `error` when the daemon did not come up.
    bool startBus(std::string& error);
    // Needs the bus (the session manager talks on it).
    bool startPipeWire(std::string& error);

    const std::string& busAddress() const { return busAddress_; }
    const std::string& runtimeDir() const { return dir_; }
    // A new connection to the PipeWire daemon (the caller's to close), or -1.
    int connectPipeWire() const;

private:
    pid_t spawn(const std::vector<std::string>& argv, const std::string& log, int keepFd = -1);

    std::string dir_;
    std::string busAddress_;
    std::vector<pid_t> pids_;
};

}  // namespace testsupport
