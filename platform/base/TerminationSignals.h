#pragma once
// The requests to end the process that come as signals: SIGTERM (a log-out, `kill`), SIGINT
// (Ctrl-C) and SIGHUP (the terminal closed). While a watch lives, the first of them is handed to
// the main run loop, where the app can end as it ends when its window is closed; any later one
// ends the process at once, as if nothing watched. A signal the process was started ignoring
// (nohup, a shell's background job) stays ignored.
//
// A signal handler may only do what is async-signal-safe: it writes the signal's number into a
// pipe, and a thread of the watch reads it and posts to the main loop, which wakes whatever wait
// the loop is in (a condition variable, or a front end's own event wait).

#include <functional>
#include <memory>

namespace base {

class TerminationSignals {
public:
    // `onSignal` runs on the main run loop with the first signal's number. One watch at a time:
    // a second one while another lives is refused (nullptr).
    static std::unique_ptr<TerminationSignals> watch(std::function<void(int signal)> onSignal);
    // Puts back the handlers the watch replaced.
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // The first termination signal a watch has seen in this process; 0 when none came.
    static int received();
    // Ends the process by `signal` with the system's own action for it, so whoever started the
    // process sees that it ended by that signal.
    [[noreturn]] static void endProcessBy(int signal);

private:
    TerminationSignals() = default;
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace base
