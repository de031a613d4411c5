/*
 * Serves monotonic and wall time from the real std::chrono clocks or, after useVirtual, from two
 * atomics that move only through setVirtualMonotonic and setVirtualWall. useVirtual stores
 * g_virtual with release after the virtual values, so a reader that sees it true with acquire also
 * sees those values. sleepUntil and wakeSleepers share one mutex and one condition variable. Each
 * change of the virtual clock or of the mode wakes every sleeper, which then checks its condition
 * and deadline again.
 */
#include "base/Clock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace base {
namespace {
std::atomic<bool> g_virtual{false};
// The virtual monotonic clock starts well above zero so that "0 = never" sentinels stay distinct.
std::atomic<double> g_virtualMonotonic{1000.0};
std::atomic<double> g_virtualWall{0.0};
std::mutex g_sleepMutex;
std::condition_variable g_sleepers;
}  // namespace

double Clock::monotonicNow() {
    if (g_virtual.load(std::memory_order_acquire)) return g_virtualMonotonic.load(std::memory_order_acquire);
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int64_t Clock::monotonicMillis() {
    // The +1e-6 protects the truncation from a product just under a whole millisecond. For
    // example, 1000.001 s times 1000 could land at 1000000.9999 and would drop to 1000000 without
    // it.
    if (g_virtual.load(std::memory_order_acquire))
        return int64_t(g_virtualMonotonic.load(std::memory_order_acquire) * 1000.0 + 1e-6);
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TimeInterval Clock::wallNow() {
    if (g_virtual.load(std::memory_order_acquire)) return g_virtualWall.load(std::memory_order_acquire);
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void Clock::sleepUntil(double deadline, const std::function<bool()>& wakeUp) {
    using namespace std::chrono;
    // The deadline is in monotonicNow's seconds, counted from steady_clock's epoch, so it converts
    // directly to an absolute steady_clock time point.
    const auto realDeadline = steady_clock::time_point(duration_cast<steady_clock::duration>(duration<double>(deadline)));
    std::unique_lock lock(g_sleepMutex);
    // wakeUp runs with g_sleepMutex held, so it must not call wakeSleepers, which takes the same
    // mutex. It is checked again after every wake-up, including spurious ones.
    while (!wakeUp()) {
        // The mode is read on each turn, so a useReal during a virtual sleep switches that sleeper
        // to the real deadline at its next wake-up.
        if (isVirtual()) {
            if (g_virtualMonotonic.load(std::memory_order_acquire) >= deadline) return;
            // There is no timeout here: only a wakeSleepers call, from a clock move, a mode switch
            // or a caller, lets this sleeper check again.
            g_sleepers.wait(lock);
        } else {
            if (steady_clock::now() >= realDeadline) return;
            g_sleepers.wait_until(lock, realDeadline);
        }
    }
}

void Clock::wakeSleepers() {
    // Under the lock: a sleeper between its check and its wait cannot miss the wake-up.
    { std::lock_guard lock(g_sleepMutex); }
    g_sleepers.notify_all();
}

// Each switch to virtual restarts the monotonic clock at 1000 s, whatever value an earlier virtual
// run reached.
void Clock::useVirtual(TimeInterval wallStart) {
    g_virtualMonotonic.store(1000.0);
    g_virtualWall.store(wallStart);
    g_virtual.store(true, std::memory_order_release);
    wakeSleepers();
}

void Clock::useReal() {
    g_virtual.store(false, std::memory_order_release);
    wakeSleepers();
}

bool Clock::isVirtual() { return g_virtual.load(std::memory_order_acquire); }

void Clock::setVirtualMonotonic(double monotonicSeconds) {
    if (!isVirtual()) return;
    // The wall clock moves with the monotonic one, so dates and intervals agree in tests.
    double delta = monotonicSeconds - g_virtualMonotonic.load();
    // Example: moving from 1000 to 1002.5 also moves the wall clock forward by 2.5 s.
    g_virtualMonotonic.store(monotonicSeconds, std::memory_order_release);
    g_virtualWall.store(g_virtualWall.load() + delta, std::memory_order_release);
    wakeSleepers();
}

// Unlike setVirtualMonotonic, this wakes no sleeper, because sleepUntil waits only on the
// monotonic clock.
void Clock::setVirtualWall(TimeInterval wall) {
    if (isVirtual()) g_virtualWall.store(wall, std::memory_order_release);
}

}  // namespace base
