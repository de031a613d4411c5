/*
 * Resolves where poster images live under the current home's Documents/posters and turns server
 * reply values into text. A path is built only for an id that isPlainId accepts. replyText gives
 * callers one string form whether the server sent a text or a number.
 */
#include "app/LaunchPosterFiles.h"

#include "base/FileManager.h"
#include "base/Sandbox.h"

#include <cctype>
#include <cmath>

std::string LaunchPosterFiles::folder() {
    return base::files::join(base::Sandbox::documents(), "posters");
}

bool LaunchPosterFiles::isPlainId(const std::string& launchId) {
    // An empty id is refused, since it would name a file of ".png" alone.
    if (launchId.empty()) return false;
    // Each byte goes through unsigned char because isalnum on a negative char is undefined; any
    // byte outside ASCII letters and digits is refused.
    for (unsigned char c : launchId)
        if (!std::isalnum(c) && c != '_' && c != '-') return false;
    return true;
}

std::optional<std::string> LaunchPosterFiles::imagePath(const std::string& launchId) {
    if (!isPlainId(launchId)) return std::nullopt;
    return base::files::join(folder(), launchId + ".png");
}

std::string LaunchPosterFiles::replyText(const base::Json& object, const char* key) {
    if (!object.is_object()) return "";
    auto it = object.find(key);
    if (it == object.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    // dump gives an integer's decimal text, e.g. 42 becomes "42".
    if (it->is_number_integer() || it->is_number_unsigned()) return it->dump();
    if (it->is_number_float()) {
        const double v = it->get<double>();
        // A float holding a whole number, e.g. 1700000000.0, becomes "1700000000"; 2.5, NaN and
        // magnitudes past 9e18 (near the int64 limit) fall through to the empty text.
        if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9e18) return std::to_string(int64_t(v));
    }
    return "";
}
