#include "base/Sandbox.h"

#include "base/AppIdentity.h"
#include "base/FileManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace base {
namespace {
std::mutex g_mutex;
// Never destroyed: work on other threads (a picture being written into the caches) may still ask
// for the home while the process ends and runs its static destructors.
std::string& g_home = *new std::string;

constexpr const char* kFolders[] = {"Documents", "Library", "Library/Preferences", "Library/Caches", "tmp"};

bool createFolders(const std::string& home) {
    for (const char* sub : kFolders)
        if (!files::createDirectory(files::join(home, sub))) return false;
    return true;
}

// The home holds the user's recordings and the signed-in phone number: it is theirs alone. The
// process's umask makes everything written from now on private, the movies and the database that
// the media and database libraries create included; a home left readable to others by an earlier
// version has its folders closed, which closes everything kept in them.
void makePrivate(const std::string& home) {
    ::umask(077);
    for (const std::string& folder : {home, files::join(home, "Documents"), files::join(home, "Library"),
                                      files::join(home, "tmp")}) {
        struct stat info {};
        if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
            (info.st_mode & 077) != 0)
            ::chmod(folder.c_str(), info.st_mode & 0700);
    }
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
    makePrivate(home);
    std::lock_guard lock(g_mutex);
    g_home = home;
    return true;
}

std::string Sandbox::home() {
    std::lock_guard lock(g_mutex);
    if (g_home.empty()) {
        // First use without set-up: the default home, so nothing ever writes into the working folder.
        g_home = defaultHome();
        if (createFolders(g_home)) makePrivate(g_home);
    }
    return g_home;
}

std::string Sandbox::documents() { return files::join(home(), "Documents"); }
std::string Sandbox::library() { return files::join(home(), "Library"); }
std::string Sandbox::preferences() { return files::join(home(), "Library/Preferences"); }
std::string Sandbox::caches() { return files::join(home(), "Library/Caches"); }
std::string Sandbox::tmp() { return files::join(home(), "tmp"); }

}  // namespace base
