#include "kits/Sharing.h"

namespace kits {

Sharing& Sharing::shared() {
    static Sharing* kit = new Sharing();
    return *kit;
}

void Sharing::registerApp(const std::string& /*appKey*/, const std::vector<int>& activePlatforms,
                          ImportHandler onImport, ConfigurationHandler onConfiguration) {
    std::vector<int> imported;
    std::map<int, SharingPlatformConfig> configs;
    for (int p : activePlatforms) {
        if (onImport) {
            onImport(p);
            imported.push_back(p);
        }
        if (onConfiguration)
            if (auto c = onConfiguration(p)) configs[p] = std::move(*c);
    }
    std::lock_guard lock(mutex_);
    registered_ = true;
    active_ = activePlatforms;
    imported_ = std::move(imported);
    configs_ = std::move(configs);
}

bool Sharing::isRegistered() const {
    std::lock_guard lock(mutex_);
    return registered_;
}

std::vector<int> Sharing::activePlatforms() const {
    std::lock_guard lock(mutex_);
    return active_;
}

std::vector<int> Sharing::importedPlatforms() const {
    std::lock_guard lock(mutex_);
    return imported_;
}

std::optional<SharingPlatformConfig> Sharing::configuration(int platform) const {
    std::lock_guard lock(mutex_);
    auto it = configs_.find(platform);
    if (it == configs_.end()) return std::nullopt;
    return it->second;
}

}  // namespace kits
