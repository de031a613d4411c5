#pragma once
// String tables of the application's resources ("<table>.strings": lines of "key" = "value";
// with C-style escapes and comments), read once per table. A key the table does not hold reads
// as the default value, or as the key itself when the default is empty, as the phone's bundle does.

#include <map>
#include <string>

namespace base {

std::string localizedString(const std::string& key, const std::string& table, const std::string& defaultValue = {});

// Parses the text of a string table; malformed entries are skipped.
std::map<std::string, std::string> parseStringTable(const std::string& text);

}  // namespace base
