#pragma once
// One case of this test program run again in a process of its own, so that the app it drives can
// be killed for real while the test that started it lives on to start the app again.
//
// The child cases are registered only in the child (see main), so the test runner never lists
// them. A child learns its home folder and anything else from its environment.

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace resilience {

// The environment variable that names the child case to run; the home folder it works in.
inline constexpr const char* kChildCaseVariable = "VISTREL_KILL_POINT";
inline constexpr const char* kChildHomeVariable = "VISTREL_KILL_POINT_HOME";

class ChildProcess {
public:
    // Starts `childCase` of this program with `env` added to this process's environment; what
    // the child prints goes to `logPath`.
    ChildProcess(const std::string& childCase, const std::map<std::string, std::string>& env,
                 const std::string& logPath);
    // Starts another program: `command` is its path and arguments.
    ChildProcess(const std::vector<std::string>& command, const std::map<std::string, std::string>& env,
                 const std::string& logPath);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // What the child has printed so far.
    std::string output() const;
    // Polls until `reached` holds or the child has ended; true when it holds. The bound only
    // ends a wait for something that never comes.
    bool waitUntil(const std::function<bool()>& reached, double seconds = 120);
    // True once the child has ended; it is reaped then.
    bool ended() { return reap(false); }
    // Kills the child at once (SIGKILL) and reaps it.
    void kill();
    // Sends `signal` and leaves the child to it.
    void signal(int signal);
    // Reaps the child; the signal that ended it, 0 when it exited by itself (or never started).
    int waitForEnd(double seconds = 120);
    int exitCode() const { return exitCode_; }

private:
    void spawn(std::vector<std::string> command, const std::string& childCase,
               const std::map<std::string, std::string>& env);
    bool reap(bool block);

    pid_t pid_ = -1;
    std::string logPath_;
    int signal_ = 0;
    int exitCode_ = -1;
};

}  // namespace resilience
