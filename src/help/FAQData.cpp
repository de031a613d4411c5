/*
 * Turns the property list into entries in file order, one per array item.
 */
#include "help/FAQData.h"

#include "base/PropertyList.h"

namespace {
// Empty when the key is missing or its value is not a string.
std::string stringValue(const base::Dictionary& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end()) return {};
    const std::string* text = it->second.asString();
    return text ? *text : std::string();
}
}  // namespace

std::vector<FAQEntry> readFAQData(const std::string& path) {
    auto root = base::readPropertyList(path);
    if (!root || root->type() != base::Value::Type::Array) return {};
    std::vector<FAQEntry> entries;
    for (const base::Value& item : root->toArray()) {
        if (item.type() == base::Value::Type::Dictionary) {
            const auto& entry = item.toDictionary();
            entries.push_back({stringValue(entry, "Q"), stringValue(entry, "A")});
        } else {
            // This placeholder keeps every later entry at its position, which the question list
            // indexes by.
            entries.push_back({});
        }
    }
    return entries;
}
