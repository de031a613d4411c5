/*
 * Holds the built-in device profiles and the one currently in use, and compares version texts.
 * builtIn rebuilds the list of five entries on each call, so named returns a copy of an entry and
 * names lists them in that order. The current profile lives in a heap slot that is never freed and
 * starts as the first built-in entry, "phone". Reading and replacing the slot both take the same
 * mutex.
 */
#include "base/DeviceProfile.h"

#include <mutex>
#include <sstream>

namespace base {
namespace {

std::vector<DeviceProfile> builtIn() {
    // name, idiom, machine, width, height, scale, system version
    return {
        {"phone", Idiom::Phone, "iPhone6,2", 320, 568, 2, "8.1"},
        {"phone-small", Idiom::Phone, "iPhone4,1", 320, 480, 2, "7.1.2"},
        {"phone-large", Idiom::Phone, "iPhone7,2", 375, 667, 2, "8.1"},
        {"phone-plus", Idiom::Phone, "iPhone7,1", 414, 736, 3, "8.1"},
        {"tablet", Idiom::Tablet, "iPad4,1", 768, 1024, 2, "8.1"},
    };
}

std::mutex g_mutex;
DeviceProfile& currentSlot() {
    // The slot is never freed, so references from current() stay valid through process exit.
    static DeviceProfile* profile = new DeviceProfile(builtIn().front());
    return *profile;
}

}  // namespace

const DeviceProfile& DeviceProfile::current() {
    std::lock_guard lock(g_mutex);
    return currentSlot();
}

void DeviceProfile::setCurrent(const DeviceProfile& profile) {
    std::lock_guard lock(g_mutex);
    currentSlot() = profile;
}

std::optional<DeviceProfile> DeviceProfile::named(const std::string& name) {
    for (auto& p : builtIn())
        if (p.name == name) return p;
    return std::nullopt;
}

std::vector<std::string> DeviceProfile::names() {
    std::vector<std::string> out;
    for (auto& p : builtIn()) out.push_back(p.name);
    return out;
}

int compareVersions(const std::string& a, const std::string& b) {
    std::istringstream sa(a), sb(b);
    for (;;) {
        std::string pa, pb;
        bool ha = bool(std::getline(sa, pa, '.'));
        bool hb = bool(std::getline(sb, pb, '.'));
        // The loop ends only when both texts run out, so trailing zero parts compare equal.
        if (!ha && !hb) return 0;
        // A missing part counts as 0, and strtol stops at the first non-digit: "8" equals "8.0",
        // "8.1b" reads as 8.1, and "10.0" beats "8.1" because parts compare as numbers.
        long na = ha ? std::strtol(pa.c_str(), nullptr, 10) : 0;
        long nb = hb ? std::strtol(pb.c_str(), nullptr, 10) : 0;
        if (na != nb) return na < nb ? -1 : 1;
    }
}

}  // namespace base
