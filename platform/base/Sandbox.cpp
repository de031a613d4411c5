#include "base/Sandbox.h"

#include "base/AppIdentity.h"
#include "base/FileManager.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace base {
namespace {
std::mutex g_mutex;
// Never destroyed: work on other threads (a picture being written into the caches) may still ask
// for the home while the process ends and runs its static destructors.
std::string& g_home = *new std::string;

bool createFolders(const std::string& home) {
    for (const char* sub : {"Documents", "Library/Preferences", "Library/Caches", "tmp"})
        if (!files::createDirectory(files::join(home, sub))) return false;
    return true;
}
}  // namespace

std::string Sandbox::defaultHome() {
    const AppIdentity identity = appIdentity();
    if (const char* env = std::getenv(identity.homeVariable.c_str()); env && *env) return env;
    std::string data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        data = xdg;
    } else {
        const char* h = std::getenv("HOME");
        data = std::string(h && *h ? h : "/tmp") + "/.local/share";
    }
    return files::join(data, identity.homeFolder);
}

bool Sandbox::setUp(const std::string& explicitHome) {
    std::string home = explicitHome.empty() ? defaultHome() : explicitHome;
    std::error_code ec;
    auto absolute = std::filesystem::absolute(home, ec);
    if (!ec) home = absolute.lexically_normal().string();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    if (!createFolders(home)) return false;
    std::lock_guard lock(g_mutex);
    g_home = home;
    return true;
}

std::string Sandbox::home() {
    std::lock_guard lock(g_mutex);
    if (g_home.empty()) {
        // First use without set-up: the default home, so nothing ever writes into the working folder.
        g_home = defaultHome();
        createFolders(g_home);
    }
    return g_home;
}

std::string Sandbox::documents() { return files::join(home(), "Documents"); }
std::string Sandbox::library() { return files::join(home(), "Library"); }
std::string Sandbox::preferences() { return files::join(home(), "Library/Preferences"); }
std::string Sandbox::caches() { return files::join(home(), "Library/Caches"); }
std::string Sandbox::tmp() { return files::join(home(), "tmp"); }

}  // namespace base
