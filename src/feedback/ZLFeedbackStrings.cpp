/*
 * Looks up the feedback texts in their string table and fills their placeholders by plain text
 * substitution, with no printf parsing.
 */
#include "feedback/ZLFeedbackStrings.h"

#include "base/LocalizedStrings.h"

namespace feedback {

std::string localized(const std::string& key) { return base::localizedString(key, "ZLFeedbackLocalizable", ""); }

std::string formatObjects(const std::string& format, std::initializer_list<std::string> values) {
    std::string out;
    auto next = values.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        // A "%@" left once the values run out stays as written, so "%@-%@" with {"a"} gives
        // "a-%@".
        if (format.compare(i, 2, "%@") == 0 && next != values.end()) {
            out += *next++;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string formatNumber(const std::string& format, long long number) {
    const size_t at = format.find("%d");
    if (at == std::string::npos) return format;
    // Only the first "%d" is filled.
    return format.substr(0, at) + std::to_string(number) + format.substr(at + 2);
}

}  // namespace feedback
