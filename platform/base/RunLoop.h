#pragma once
// The main thread's run loop: posted work, delayed work and timers, woken from any thread.
// A front end (the desktop window) may install its own wait so that input events and posted work
// share one blocking call; without one, the loop waits on a condition variable.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace base {

class Timer;

class RunLoop {
public:
    using Task = std::function<void()>;
    using TaskId = uint64_t;

    // The loop of the thread that first called main() (the program's main thread).
    static RunLoop& main();
    static bool isMainThread();
    // Tests that spawn a fresh main loop per case make the calling thread the main thread again.
    static void resetMain();

    // Any thread: run `task` on the loop's next turn, in posting order. Wakes the loop.
    void post(Task task);
    // Any thread: run `task` once `seconds` have passed on the clock. Cancellable by id.
    // When `guard` is given and has expired by then, the task is dropped (its owner is gone).
    TaskId postDelayed(double seconds, Task task, std::weak_ptr<const void> guard = {});
    void cancel(TaskId id);

    // Runs until quit(). Returns after the turn that saw quit().
    void run();
    void quit();
    // quit() was asked and no run() has ended on it yet. Nested waits (runUntil, a script's
    // steps) end on it too: the app is on its way out.
    bool isQuitting() const;
    // Runs ready work once, waiting at most `maxWaitSeconds` (real time) for work to arrive.
    // Returns true if anything ran.
    bool runOnce(double maxWaitSeconds = 0);
    // Runs every task that is ready now, including tasks they post, until none is left.
    void runUntilIdle();
    // Keeps running turns until `done()` holds, `realTimeoutSeconds` of real time have passed or
    // quit() is asked; answers whether `done()` holds.
    // Background threads wake the loop when they post; `done()` is also looked at every few
    // hundredths of a second, for what changes without a post (a file another thread removed).
    bool runUntil(const std::function<bool()>& done, double realTimeoutSeconds = 10);

    // Virtual clock only: moves time forward by `seconds`, firing due timers and delayed work in
    // time order (work scheduled by work that just fired included), then runs what is ready.
    void advance(double seconds);

    // Seconds until the next delayed task or timer is due (negative: none).
    double secondsUntilNextDue() const;

    // A front end that owns the blocking wait (e.g. SDL's event wait) installs these:
    // `wait(timeoutSeconds)` blocks until input, a wake-up or the timeout (negative: forever);
    // `wake()` is called from any thread after post.
    void setWaitHooks(std::function<void(double)> wait, std::function<void()> wake);

private:
    friend class Timer;
    RunLoop() = default;

    struct Delayed {
        TaskId id;
        Task task;
        std::weak_ptr<const void> guard;
        bool guarded;
    };

    void wake();
    void waitFor(double seconds);
    bool runReady();
    bool popDue(double now, Task& out);
    void scheduleTimer(const std::shared_ptr<Timer>& timer, double dueAt);

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Task> posted_;
    // due time -> tasks; the sequence number keeps equal due times in scheduling order.
    std::multimap<std::pair<double, uint64_t>, Delayed> delayed_;
    uint64_t nextId_ = 1;
    uint64_t sequence_ = 0;
    bool quit_ = false;
    bool woken_ = false;
    std::function<void(double)> waitHook_;
    std::function<void()> wakeHook_;
};

// A one-shot or repeating timer on the main run loop. The loop holds it weakly: whoever keeps the
// returned pointer owns it, and a timer whose owner is gone never fires. A repeating timer that
// fires late fires once and then keeps its rhythm, never a burst of catch-up calls.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Action = std::function<void(Timer&)>;

    static std::shared_ptr<Timer> schedule(double interval, bool repeats, Action action);
    // Starts after `firstDelay` and then repeats every `interval` (when `repeats`).
    static std::shared_ptr<Timer> schedule(double firstDelay, double interval, bool repeats, Action action);

    void invalidate();
    bool isValid() const { return valid_; }
    // When the timer fires next, as a wall-clock date (seconds since 1970). Moving it to
    // kDistantFuture pauses the timer; any nearer date (kDistantPast: at once) resumes it, and a
    // repeating timer keeps its interval from that firing on.
    double fireDate() const;
    void setFireDate(double wallDate);
    double interval() const { return interval_; }
    bool repeats() const { return repeats_; }
    // How many times the timer has fired.
    uint64_t fireCount() const { return fires_; }

    Timer(double interval, bool repeats, Action action);

private:
    friend class RunLoop;
    void fire(double scheduledAt);
    void cancelPending();

    double interval_;
    bool repeats_;
    Action action_;
    bool valid_ = true;
    uint64_t fires_ = 0;
    RunLoop::TaskId pending_ = 0;
    double dueAt_ = 0;  // monotonic time of the pending firing
};

// Shorthand for the main loop.
inline void dispatchMain(RunLoop::Task task) { RunLoop::main().post(std::move(task)); }
inline RunLoop::TaskId dispatchAfter(double seconds, RunLoop::Task task, std::weak_ptr<const void> guard = {}) {
    return RunLoop::main().postDelayed(seconds, std::move(task), std::move(guard));
}

}  // namespace base
