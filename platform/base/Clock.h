#pragma once
// One clock service for the whole process. Production reads the real clocks; tests switch to a
// virtual clock and move it forward with RunLoop::advance, so nothing ever sleeps to wait for time.

#include <atomic>
#include <cstdint>
#include <functional>

namespace base {

// Seconds since 1970-01-01 00:00:00 GMT, the unit every date in the app is kept in.
using TimeInterval = double;

class Clock {
public:
    // Monotonic seconds since an arbitrary start; never steps back. For intervals and frame timing.
    static double monotonicNow();
    // Whole milliseconds of the monotonic clock: the unit the frame timing compares in.
    static int64_t monotonicMillis();
    // Wall-clock seconds since 1970 (dates, names, "today").
    static TimeInterval wallNow();

    // Blocks the calling thread until the monotonic clock reaches `deadline` or `wakeUp()` holds;
    // `wakeUp` is checked again at every wakeSleepers(). On the real clock this is one sleep to an
    // absolute deadline (no polling, no drift from rounding); on the virtual clock it lasts until
    // the clock is moved that far.
    static void sleepUntil(double deadline, const std::function<bool()>& wakeUp);
    // Makes every sleeper check its wake-up condition; call after making one of them true.
    static void wakeSleepers();

    // Tests: all reads come from a virtual clock that only moves when told to.
    // `wallStart` is the wall time the virtual clock shows at the moment of the switch.
    static void useVirtual(TimeInterval wallStart = 1446556065.0 /* 2015-11-03 13:07:45 GMT */);
    static void useReal();
    static bool isVirtual();

    // Moves the virtual clock; only RunLoop::advance calls this while stepping through due work,
    // so work fires at the moment it was due. Thread-safe; a no-op on the real clock.
    static void setVirtualMonotonic(double monotonicSeconds);
    static void setVirtualWall(TimeInterval wall);
};

}  // namespace base
