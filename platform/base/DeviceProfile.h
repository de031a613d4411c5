#pragma once
// What the app runs on, standing in for the phone's screen and device queries.

#include <optional>
#include <string>
#include <vector>

namespace base {

enum class Idiom { Phone, Tablet };

struct DeviceProfile {
    std::string name;          // "phone", "phone-large", "tablet", ...
    Idiom idiom = Idiom::Phone;
    std::string machineName;   // hardware model identifier, e.g. "iPhone6,2"
    double screenWidth = 320;  // points, portrait
    double screenHeight = 568;
    double scale = 2;
    std::string systemVersion = "8.1";
    // Where recorded frames come from: "screen" (the X11 display) or "scene" (built-in animation).
    std::string frameSource = "screen";
    // Where recorded sound comes from: "microphone" (SDL capture) or "tone" (built-in tone).
    std::string audioSource = "microphone";

    double pixelWidth() const { return screenWidth * scale; }
    double pixelHeight() const { return screenHeight * scale; }
    bool isPad() const { return idiom == Idiom::Tablet; }

    // The profile in use; defaults to "phone".
    static const DeviceProfile& current();
    static void setCurrent(const DeviceProfile& profile);
    static std::optional<DeviceProfile> named(const std::string& name);
    static std::vector<std::string> names();
};

// Compares dotted version texts numerically ("8.0" < "8.1" < "10.0"; "8" == "8.0").
// Negative, zero or positive as a is older than, equal to or newer than b.
int compareVersions(const std::string& a, const std::string& b);

}  // namespace base
