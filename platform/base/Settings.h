#pragma once
// Build settings: server addresses, contact details, the kits' keys and secrets, the bundle's
// version texts. Defaults come from resources/settings.json; a settings.json in the home's
// Library/ overrides any of them. Secrets are empty by default and never logged or shown.

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace base {

class Settings {
public:
    static Settings& shared();

    // Reads the defaults file and the home's override file (missing or corrupt files are skipped).
    void load(const std::string& defaultsPath, const std::string& overridePath);
    // Reloads from the resources folder and the current home.
    void reload();

    // Empty text for an unknown key.
    std::string get(const std::string& key) const;
    bool has(const std::string& key) const;
    bool isSecret(const std::string& key) const;
    // Tests and tools point a setting elsewhere (the stand-in server's port).
    void set(const std::string& key, std::string value);

    // "key = value" lines for diagnostics, secrets replaced by "<set>" or "<empty>".
    std::string describe() const;

    // The bundle's short version ("CFBundleShortVersionString") and build ("CFBundleVersion").
    std::string shortVersion() const { return get("CFBundleShortVersionString"); }
    std::string buildVersion() const { return get("CFBundleVersion"); }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> values_;
    std::vector<std::string> secretKeys_;
};

// The folder that holds the application's resources: the one the identity's resources variable
// names, else the one the build gave.
std::string resourcesDir();
std::string resourcePath(const std::string& name);

}  // namespace base
