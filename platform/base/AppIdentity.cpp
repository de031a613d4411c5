#include "base/AppIdentity.h"

#include <mutex>

namespace base {
namespace {
std::mutex g_mutex;
// Lives for the whole process: a request or a log line on another thread may read it while the
// process exits and statics are torn down.
AppIdentity& current() {
    static AppIdentity* identity = new AppIdentity();
    return *identity;
}
}  // namespace

void setAppIdentity(AppIdentity identity) {
    std::lock_guard lock(g_mutex);
    current() = std::move(identity);
}

AppIdentity appIdentity() {
    std::lock_guard lock(g_mutex);
    return current();
}

}  // namespace base
