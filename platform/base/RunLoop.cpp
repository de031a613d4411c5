/*
 * Implements the main run loop and its timers. Tasks wait either in posted_, which runs in posting
 * order, or in delayed_, which is keyed by due time and a sequence number. One mutex guards both
 * queues and the quit and wake flags, and every task runs with the mutex released, so tasks may
 * post or cancel. Each turn (runReady) drains posted work and then the delayed work that is due,
 * and the loop blocks in waitFor on the front end's hook or on the condition variable. Timers
 * reschedule themselves through scheduleTimer as guarded delayed tasks that hold only a weak
 * pointer.
 */
#include "base/RunLoop.h"

#include "base/Clock.h"
#include "base/Date.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace base {
namespace {
// This is set by the first main() call and again by resetMain(). It is atomic because
// isMainThread() may be called from any thread.
std::atomic<std::thread::id> g_mainThread{};
}

RunLoop& RunLoop::main() {
    // A function-local static is initialised once even when first calls race, so the first caller
    // becomes the main thread; the loop is never deleted.
    static RunLoop* loop = [] {
        g_mainThread.store(std::this_thread::get_id());
        return new RunLoop();
    }();
    return *loop;
}

bool RunLoop::isMainThread() {
    // main() is called first so that the id has been recorded before it is compared.
    main();
    return std::this_thread::get_id() == g_mainThread.load();
}

void RunLoop::resetMain() {
    RunLoop& loop = main();
    g_mainThread.store(std::this_thread::get_id());
    std::deque<Task> posted;
    std::multimap<std::pair<double, uint64_t>, Delayed> delayed;
    {
        std::lock_guard lock(loop.mutex_);
        posted.swap(loop.posted_);
        delayed.swap(loop.delayed_);
        loop.quit_ = false;
        loop.woken_ = false;
        // Dropping the hooks sends waiting back to the condition variable.
        loop.waitHook_ = nullptr;
        loop.wakeHook_ = nullptr;
    }
    // Destroyed outside the lock: a task's captures may post on destruction.
}

void RunLoop::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(task));
        // woken_ lets a waitFor that has not yet blocked see this post, so the notify cannot be
        // lost.
        woken_ = true;
    }
    wake();
}

RunLoop::TaskId RunLoop::postDelayed(double seconds, Task task, std::weak_ptr<const void> guard) {
    double due = Clock::monotonicNow() + std::max(0.0, seconds);
    // A guard that never pointed at anything shares no control block with an empty weak_ptr.
    const std::weak_ptr<const void> none;
    // When neither ordering holds, the guard shares the empty pointer's owner, meaning no guard
    // was given, and popDue never drops that task. An expired guard still differs from the empty
    // pointer, so its task counts as guarded.
    bool guarded = guard.owner_before(none) || none.owner_before(guard);
    TaskId id;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        delayed_.emplace(std::make_pair(due, sequence_++), Delayed{id, std::move(task), std::move(guard), guarded});
        woken_ = true;
    }
    wake();
    return id;
}

void RunLoop::cancel(TaskId id) {
    // The task is declared before the lock, so it is destroyed after the lock is released, and its
    // captures' destructors may post or cancel. An unknown or already-run id changes nothing.
    Task doomed;
    std::lock_guard lock(mutex_);
    for (auto it = delayed_.begin(); it != delayed_.end(); ++it) {
        if (it->second.id == id) {
            doomed = std::move(it->second.task);
            delayed_.erase(it);
            break;
        }
    }
}

void RunLoop::wake() {
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        // The hook is copied under the lock and called outside it, so setWaitHooks on another
        // thread cannot replace it mid-call.
        hook = wakeHook_;
    }
    if (hook)
        hook();
    else
        cv_.notify_all();
}

void RunLoop::setWaitHooks(std::function<void(double)> wait, std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    waitHook_ = std::move(wait);
    wakeHook_ = std::move(wake);
}

double RunLoop::secondsUntilNextDue() const {
    std::lock_guard lock(mutex_);
    // A result of -1 means there is nothing to wait for, and an overdue task gives 0.
    if (delayed_.empty()) return -1;
    return std::max(0.0, delayed_.begin()->first.first - Clock::monotonicNow());
}

bool RunLoop::popDue(double now, Task& out) {
    std::lock_guard lock(mutex_);
    while (!delayed_.empty() && delayed_.begin()->first.first <= now) {
        Delayed d = std::move(delayed_.begin()->second);
        delayed_.erase(delayed_.begin());
        // The loop goes on to the next due task, so an expired guard costs no turn.
        if (d.guarded && d.guard.expired()) continue;  // the owner is gone
        out = std::move(d.task);
        return true;
    }
    return false;
}

bool RunLoop::runReady() {
    std::deque<Task> batch;
    {
        std::lock_guard lock(mutex_);
        // The swap takes exactly the tasks posted so far; anything they post lands in the fresh
        // posted_ and runs on the next turn.
        batch.swap(posted_);
        woken_ = false;
    }
    bool ran = !batch.empty();
    for (auto& task : batch) task();
    batch.clear();

    // Only what was due when the turn began: work scheduled now for "now" waits for the next turn,
    // so a zero-delay chain cannot starve input.
    double now = Clock::monotonicNow();
    Task task;
    size_t budget;
    {
        std::lock_guard lock(mutex_);
        // On the virtual clock, a task that re-posts itself with zero delay is due at this same
        // `now`. The budget makes it run once per turn instead of forever.
        budget = delayed_.size();
    }
    while (budget-- > 0 && popDue(now, task)) {
        ran = true;
        task();
        task = nullptr;
    }
    return ran;
}

void RunLoop::waitFor(double seconds) {
    std::function<void(double)> hook;
    {
        std::lock_guard lock(mutex_);
        hook = waitHook_;
    }
    if (hook) {
        hook(seconds);
        return;
    }
    std::unique_lock lock(mutex_);
    auto ready = [&] { return woken_ || !posted_.empty() || quit_; };
    // A negative value means no deadline, so the wait lasts until something wakes the loop.
    if (seconds < 0)
        cv_.wait(lock, ready);
    else
        cv_.wait_for(lock, std::chrono::duration<double>(seconds), ready);
    woken_ = false;
}

void RunLoop::run() {
    {
        std::lock_guard lock(mutex_);
        quit_ = false;
    }
    for (;;) {
        runReady();
        double wait;
        {
            std::lock_guard lock(mutex_);
            if (quit_) break;
            // Work posted during the turn starts another turn at once instead of waiting.
            if (!posted_.empty()) continue;
        }
        // On the virtual clock delayed work only becomes due when a test advances time.
        wait = Clock::isVirtual() ? -1 : secondsUntilNextDue();
        waitFor(wait);
    }
    std::lock_guard lock(mutex_);
    // quit_ is reset so that a later run() or isQuitting() does not see this quit.
    quit_ = false;
}

void RunLoop::quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        // woken_ ends a condition-variable wait even though nothing was posted.
        woken_ = true;
    }
    wake();
}

bool RunLoop::isQuitting() const {
    std::lock_guard lock(mutex_);
    return quit_;
}

bool RunLoop::runOnce(double maxWaitSeconds) {
    if (runReady()) return true;
    double wait = maxWaitSeconds;
    if (!Clock::isVirtual()) {
        double due = secondsUntilNextDue();
        // The wait never goes past the next delayed task's due time, so that task still runs in
        // this call.
        if (due >= 0) wait = std::min(wait, due);
    }
    // A zero or negative wait skips blocking, because waitFor would treat a negative value as
    // forever.
    if (wait > 0) waitFor(wait);
    return runReady();
}

void RunLoop::runUntilIdle() {
    // This never returns while a task keeps re-posting itself.
    while (runReady()) {
    }
}

bool RunLoop::runUntil(const std::function<bool()>& done, double realTimeoutSeconds) {
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(realTimeoutSeconds));
    while (!done()) {
        if (isQuitting()) return false;
        // Work that keeps coming (a task that posts itself again) must not hold the wait open past
        // its bound.
        auto left = std::chrono::duration<double>(deadline - clock::now()).count();
        if (left <= 0) return false;
        if (runReady()) continue;
        constexpr double kLookAgain = 0.05;
        // The wait is capped at 50 ms so that done() is checked again for changes that arrive
        // without a post.
        double wait = std::min(left, kLookAgain);
        if (!Clock::isVirtual()) {
            double due = secondsUntilNextDue();
            if (due >= 0) wait = std::min(wait, due);
        }
        waitFor(wait);
    }
    return true;
}

void RunLoop::advance(double seconds) {
    runUntilIdle();
    if (!Clock::isVirtual()) return;
    const double target = Clock::monotonicNow() + std::max(0.0, seconds);
    for (;;) {
        double due;
        {
            std::lock_guard lock(mutex_);
            if (delayed_.empty() || delayed_.begin()->first.first > target) break;
            due = delayed_.begin()->first.first;
        }
        // The clock jumps to each due time in turn and never moves backwards. For example,
        // advance(1) from 10 with tasks due at 10.3 and 10.8 runs them at 10.3 and 10.8, then ends
        // at 11.
        if (due > Clock::monotonicNow()) Clock::setVirtualMonotonic(due);
        Task task;
        if (popDue(due, task)) task();
        // Work the fired task posted, or scheduled with zero delay, runs before the clock moves
        // on.
        runUntilIdle();
    }
    if (target > Clock::monotonicNow()) Clock::setVirtualMonotonic(target);
    runUntilIdle();
}

void RunLoop::scheduleTimer(const std::shared_ptr<Timer>& timer, double dueAt) {
    std::weak_ptr<Timer> weak = timer;
    // A past dueAt gives a negative delay, which postDelayed clamps to zero.
    double delay = dueAt - Clock::monotonicNow();
    timer->dueAt_ = dueAt;
    timer->pending_ = postDelayed(
        delay,
        [weak, dueAt] {
            if (auto t = weak.lock()) t->fire(dueAt);
        },
        std::weak_ptr<const void>(timer));
}

Timer::Timer(double interval, bool repeats, Action action)
    : interval_(std::max(interval, repeats ? 1e-3 : 0.0)), repeats_(repeats), action_(std::move(action)) {}

std::shared_ptr<Timer> Timer::schedule(double interval, bool repeats, Action action) {
    return schedule(interval, interval, repeats, std::move(action));
}

std::shared_ptr<Timer> Timer::schedule(double firstDelay, double interval, bool repeats, Action action) {
    auto timer = std::make_shared<Timer>(interval, repeats, std::move(action));
    RunLoop::main().scheduleTimer(timer, Clock::monotonicNow() + std::max(0.0, firstDelay));
    return timer;
}

void Timer::invalidate() {
    if (!valid_) return;
    valid_ = false;
    cancelPending();
    action_ = nullptr;
}

void Timer::cancelPending() {
    // A pending_ value of 0 means no firing is scheduled.
    if (pending_) RunLoop::main().cancel(pending_);
    pending_ = 0;
}

double Timer::fireDate() const {
    if (!pending_) return kDistantFuture;
    // The monotonic due time is converted by adding its distance from now to the wall clock; for
    // example, a firing due in 5 s gives wallNow() + 5.
    return Clock::wallNow() + (dueAt_ - Clock::monotonicNow());
}

void Timer::setFireDate(double wallDate) {
    if (!valid_) return;
    cancelPending();
    // Beyond this the date is "never": no wait may be asked for that long.
    constexpr double kNever = 1e9;
    double delay = wallDate - Clock::wallNow();
    // The negated test also catches NaN. The timer stays without a pending firing, so fireDate()
    // reports kDistantFuture.
    if (!(delay < kNever)) return;
    RunLoop::main().scheduleTimer(shared_from_this(), Clock::monotonicNow() + std::max(0.0, delay));
}

void Timer::fire(double scheduledAt) {
    if (!valid_) return;
    auto self = shared_from_this();  // the action may drop the owner's reference
    pending_ = 0;
    ++fires_;
    if (repeats_) {
        // Skip the beats that were missed: one late fire, then back on the original rhythm.
        double now = Clock::monotonicNow();
        // For example, with interval 1, scheduled at 10 and fired at 12.5, missed is 2 and next is
        // 10 + 3 = 13, so the beats at 11 and 12 are skipped.
        double missed = std::floor((now - scheduledAt) / interval_);
        double next = scheduledAt + (std::max(0.0, missed) + 1) * interval_;
        // The timer is rescheduled before the action runs, so the action can still invalidate or
        // move this next firing.
        RunLoop::main().scheduleTimer(self, next);
    } else {
        valid_ = false;
    }
    // A copy is taken so the action keeps running even if it invalidates its own timer, which
    // clears action_.
    Action action = action_;
    if (action) action(*this);
    // A one-shot timer releases its action's captures after its single call.
    if (!repeats_) action_ = nullptr;
}

}  // namespace base
