/*
 * Loads string settings from a defaults JSON file and then an override JSON file, so the override
 * wins for any key both files set. shared() builds one instance the first time it is called and
 * loads it once; every accessor then reads or writes values_ and secretKeys_ under mutex_. Before
 * the override is read, followStandInServer moves every default value that starts with the
 * "StandInServerURL" address onto the port named by the app's port variable. Keys listed under
 * "secretKeys" are masked by describe().
 */
#include "base/Settings.h"

#include "base/AppIdentity.h"
#include "base/FileManager.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Sandbox.h"

#include <algorithm>
#include <cstdlib>

#ifndef BUILD_RESOURCES_DIR
#define BUILD_RESOURCES_DIR "resources"
#endif

namespace base {

std::string resourcesDir() {
    // A set but empty variable counts as unset, so the build's folder is used.
    if (const char* env = std::getenv(appIdentity().resourcesVariable.c_str()); env && *env) return env;
    return BUILD_RESOURCES_DIR;
}

std::string resourcePath(const std::string& name) { return files::join(resourcesDir(), name); }

namespace {

// The app's port variable moves the stand-in server named by "StandInServerURL": every default
// address on it moves to the same port.
void followStandInServer(std::map<std::string, std::string>& values) {
    const std::string variable = appIdentity().serverPortVariable;
    const char* env = std::getenv(variable.c_str());
    auto standIn = values.find("StandInServerURL");
    // Nothing changes when the variable is unset or empty, or when no default set
    // "StandInServerURL".
    if (!env || !*env || standIn == values.end()) return;
    char* end = nullptr;
    const long port = std::strtol(env, &end, 10);
    // strtol must consume the whole text, so "8080x" is refused; the port must also lie in
    // 1..65535.
    if (*end != '\0' || port <= 0 || port > 65535) {
        log::warning(variable + " is not a port: " + std::string(env));
        return;
    }
    const std::string from = standIn->second;
    const size_t authority = from.find("://");
    const size_t colon = from.rfind(':');
    const size_t path = from.find('/', authority == std::string::npos ? 0 : authority + 3);
    if (authority == std::string::npos || colon <= authority || path == std::string::npos || colon > path) return;
    const std::string to = from.substr(0, colon + 1) + std::to_string(port) + from.substr(path);
    for (auto& [key, value] : values)
        if (value.compare(0, from.size(), from) == 0) value = to + value.substr(from.size());
}

}  // namespace

Settings& Settings::shared() {
    // The local static runs its initializer once, even with concurrent callers. The instance is
    // never deleted, so it stays usable during static destruction.
    static Settings* settings = [] {
        auto* s = new Settings();
        s->reload();
        return s;
    }();
    return *settings;
}

void Settings::reload() { load(resourcePath("settings.json"), files::join(Sandbox::library(), "settings.json")); }

void Settings::load(const std::string& defaultsPath, const std::string& overridePath) {
    std::map<std::string, std::string> values;
    std::vector<std::string> secrets;
    // Order matters: the defaults are read first and the override second, so the override's keys
    // overwrite the defaults'.
    for (const auto& path : {defaultsPath, overridePath}) {
        // The defaults point at the local stand-in server; one moved to another port takes the
        // app's defaults with it, while a home's own settings stay as written.
        if (path == overridePath) followStandInServer(values);
        auto text = files::readFile(path);
        if (!text) continue;
        auto parsed = json::parse(*text);
        if (!parsed || !parsed->is_object()) {
            log::warning("settings file " + path + " is not a JSON object; skipped");
            continue;
        }
        for (auto it = parsed->begin(); it != parsed->end(); ++it) {
            // "secretKeys" from both files are merged without duplicates and are never stored as a
            // value.
            if (it.key() == "secretKeys") {
                for (const auto& k : json::array(it.value())) {
                    std::string key = json::text(k);
                    if (std::find(secrets.begin(), secrets.end(), key) == secrets.end()) secrets.push_back(key);
                }
                continue;
            }
            values[it.key()] = json::text(it.value());
        }
    }
    // The new maps are built without the lock and swapped in whole, so readers see either the old
    // set or the new one. Values from set() are lost here.
    std::lock_guard lock(mutex_);
    values_ = std::move(values);
    secretKeys_ = std::move(secrets);
}

std::string Settings::get(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // An unknown key and an empty value both give empty text; has() tells them apart.
    return it == values_.end() ? std::string() : it->second;
}

bool Settings::has(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return values_.count(key) > 0;
}

bool Settings::isSecret(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return std::find(secretKeys_.begin(), secretKeys_.end(), key) != secretKeys_.end();
}

void Settings::set(const std::string& key, std::string value) {
    std::lock_guard lock(mutex_);
    // This changes memory only; the next load() or reload() replaces it.
    values_[key] = std::move(value);
}

std::string Settings::describe() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& [k, v] : values_) {
        bool secret = std::find(secretKeys_.begin(), secretKeys_.end(), k) != secretKeys_.end();
        // For secret keys only "<set>" or "<empty>" is shown. Lines come out sorted by key, in map
        // order.
        out += k + " = " + (secret ? (v.empty() ? "<empty>" : "<set>") : v) + "\n";
    }
    return out;
}

}  // namespace base
