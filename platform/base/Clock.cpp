#include "base/Clock.h"

#include <chrono>

namespace base {
namespace {
std::atomic<bool> g_virtual{false};
// The virtual monotonic clock starts well above zero so that "0 = never" sentinels stay distinct.
std::atomic<double> g_virtualMonotonic{1000.0};
std::atomic<double> g_virtualWall{0.0};
}  // namespace

double Clock::monotonicNow() {
    if (g_virtual.load(std::memory_order_acquire)) return g_virtualMonotonic.load(std::memory_order_acquire);
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int64_t Clock::monotonicMillis() {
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

void Clock::useVirtual(TimeInterval wallStart) {
    g_virtualMonotonic.store(1000.0);
    g_virtualWall.store(wallStart);
    g_virtual.store(true, std::memory_order_release);
}

void Clock::useReal() { g_virtual.store(false, std::memory_order_release); }

bool Clock::isVirtual() { return g_virtual.load(std::memory_order_acquire); }

void Clock::setVirtualMonotonic(double monotonicSeconds) {
    if (!isVirtual()) return;
    // The wall clock moves with the monotonic one, so dates and intervals agree in tests.
    double delta = monotonicSeconds - g_virtualMonotonic.load();
    g_virtualMonotonic.store(monotonicSeconds, std::memory_order_release);
    g_virtualWall.store(g_virtualWall.load() + delta, std::memory_order_release);
}

void Clock::setVirtualWall(TimeInterval wall) {
    if (isVirtual()) g_virtualWall.store(wall, std::memory_order_release);
}

}  // namespace base
