#include "base/Log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace base::log {
namespace {
std::atomic<Level> g_level{Level::Info};
std::mutex g_mutex;
}  // namespace

void setLevel(Level level) { g_level = level; }

void write(Level level, const std::string& message) {
    if (level < g_level.load()) return;
    static const char* names[] = {"debug", "info", "warning", "error"};
    std::lock_guard lock(g_mutex);
    std::fprintf(stderr, "vistrel %s: %s\n", names[int(level)], message.c_str());
}

}  // namespace base::log
