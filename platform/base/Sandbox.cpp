#include "base/Sandbox.h"

#include "base/AppIdentity.h"
#include "base/FileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace base {
namespace {
std::mutex g_mutex;
// Never destroyed: work on other threads (a picture being written into the caches) may still ask
// for the home while the process ends and runs its static destructors.
std::string& g_home = *new std::string;

constexpr const char* kFolders[] = {"Documents", "Library", "Library/Preferences", "Library/Caches", "tmp"};
bool g_readOnly = false;

// What the set-up of one home came to.
struct Outcome {
    bool usable = true;
    bool readOnly = false;
    std::string problem;
    std::string warning;
};

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Makes `folder` when it is missing. The app's own folders are private: the process's umask
// makes everything written from now on so, the movies and the database that the media and
// database libraries create included.
bool makeFolder(const std::string& folder, Outcome& outcome, bool* made = nullptr) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return true;
        outcome.problem = quoted(folder) + " is a file, not a folder";
        return false;
    }
    if (errno != ENOENT) {
        outcome.problem = "cannot reach " + quoted(folder) + ": " + std::strerror(errno);
        return false;
    }
    if (::mkdir(folder.c_str(), 0700) == 0) {
        if (made) *made = true;
        return true;
    }
    if (errno == EROFS) {
        outcome.readOnly = true;
        return false;
    }
    outcome.problem = "cannot create " + quoted(folder) + ": " + std::strerror(errno);
    return false;
}

// The process's umask as the user started it, before the set-up made it private.
mode_t userMask() {
    static const mode_t mask = [] {
        const mode_t m = ::umask(077);
        ::umask(m);
        return m;
    }();
    return mask;
}

// The folders above the home are the user's, made as any program makes them.
bool makeParents(const std::string& home, Outcome& outcome) {
    const std::string parent = files::deletingLastPathComponent(home);
    if (parent.empty() || files::isDirectory(parent)) return true;
    ::umask(userMask());
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    ::umask(077);
    if (!ec) return true;
    // Named by the first folder on the way that is not one or could not be made.
    std::filesystem::path reached;
    for (const auto& part : std::filesystem::path(parent)) {
        reached /= part;
        struct stat info {};
        if (::stat(reached.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) break;
    }
    struct stat info {};
    outcome.problem = ::stat(reached.c_str(), &info) == 0
                          ? quoted(reached.string()) + " is a file, not a folder"
                          : "cannot create " + quoted(reached.string()) + ": " + ec.message();
    return false;
}

Outcome prepare(const std::string& home) {
    Outcome outcome;
    userMask();
    ::umask(077);
    bool madeHome = false;
    if (!makeParents(home, outcome) || !makeFolder(home, outcome, &madeHome)) {
        if (outcome.readOnly) outcome.problem = "cannot create " + quoted(home) + ": " + std::strerror(EROFS);
        outcome.usable = false;
        return outcome;
    }
    for (const char* sub : kFolders) {
        // On a read-only mount a missing folder stays missing: what is there can still be shown.
        if (!makeFolder(files::join(home, sub), outcome) && !outcome.readOnly) {
            outcome.usable = false;
            return outcome;
        }
    }
    // Every folder the app writes into must take a new file: one that cannot is named, with why.
    for (const std::string& folder : {home, files::join(home, "Documents"), files::join(home, "Library"),
                                      files::join(home, "Library/Preferences"), files::join(home, "tmp")}) {
        if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT) continue;
        if (errno == EROFS) {
            outcome.readOnly = true;
            break;
        }
        outcome.problem = quoted(folder) + " cannot be written: " + std::strerror(errno);
        outcome.usable = false;
        return outcome;
    }
    if (outcome.readOnly) return outcome;
    // The home holds the user's recordings and the signed-in phone number: the app's own folders
    // in it are theirs alone, also when an earlier version left them open. The home folder itself
    // may be one the user chose and shares (a 1777 folder, /tmp): its mode is theirs.
    for (const std::string& folder : {files::join(home, "Documents"), files::join(home, "Library"),
                                      files::join(home, "tmp")}) {
        struct stat info {};
        if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
            (info.st_mode & 077) != 0)
            ::chmod(folder.c_str(), info.st_mode & 0700);
    }
    struct stat info {};
    if (!madeHome && ::stat(home.c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
        outcome.warning = "the home folder " + quoted(home) + " is open to others (mode " + mode +
                          "); it is left as it is, and the app keeps its own files in it private";
    }
    return outcome;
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

bool Sandbox::setUp(const std::string& explicitHome, Report* report) {
    std::string home = explicitHome.empty() ? defaultHome() : explicitHome;
    std::error_code ec;
    auto absolute = std::filesystem::absolute(home, ec);
    if (!ec) home = absolute.lexically_normal().string();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    const Outcome outcome = prepare(home);
    if (report) *report = {outcome.problem, outcome.warning};
    if (!outcome.usable) return false;
    std::lock_guard lock(g_mutex);
    g_home = home;
    g_readOnly = outcome.readOnly;
    return true;
}

bool Sandbox::readOnly() {
    std::lock_guard lock(g_mutex);
    return g_readOnly;
}

void Sandbox::setReadOnlyForTesting(bool readOnly) {
    std::lock_guard lock(g_mutex);
    g_readOnly = readOnly;
}

std::string Sandbox::home() {
    std::lock_guard lock(g_mutex);
    if (g_home.empty()) {
        // First use without set-up: the default home, so nothing ever writes into the working folder.
        g_home = defaultHome();
        g_readOnly = prepare(g_home).readOnly;
    }
    return g_home;
}

std::string Sandbox::documents() { return files::join(home(), "Documents"); }
std::string Sandbox::library() { return files::join(home(), "Library"); }
std::string Sandbox::preferences() { return files::join(home(), "Library/Preferences"); }
std::string Sandbox::caches() { return files::join(home(), "Library/Caches"); }
std::string Sandbox::tmp() { return files::join(home(), "tmp"); }

}  // namespace base
