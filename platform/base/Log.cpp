/*
 * Writes one line per message to stderr, prefixed with the app name and the level name, and drops
 * messages below the level set by setLevel. The mutex keeps lines from different threads whole.
 */
#include "base/Log.h"

#include "base/AppIdentity.h"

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
    const std::string name = appIdentity().name;
    std::lock_guard lock(g_mutex);
    std::fprintf(stderr, "%s %s: %s\n", name.c_str(), names[int(level)], message.c_str());
}

}  // namespace base::log
