#include "base/AppIdentity.h"

#include <mutex>

namespace base {
namespace {
std::mutex g_mutex;
AppIdentity& current() {
    static AppIdentity identity;
    return identity;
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
