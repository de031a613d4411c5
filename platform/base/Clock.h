#pragma once
// One clock service for the whole process. Production reads the real clocks; tests switch to a
// virtual clock and move it forward with RunLoop::advance, so nothing ever sleeps to wait for time.

#include <atomic>
#include <cstdint>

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
