#pragma once
// Property-list files (XML or binary) read into values, as the phone's bundle resources are.

#include "base/Value.h"

#include <optional>
#include <string>

namespace base {

// The file's root value; nullopt when the file is missing or not a property list. Dates read as
// seconds since 2001-01-01 (a double), the property list's own epoch; UIDs as integers.
std::optional<Value> readPropertyList(const std::string& path);
std::optional<Value> parsePropertyList(const std::string& bytes);

// The strings of an array-rooted property list in their order. A missing file or a root that is
// not an array gives an empty list; items that are not strings are skipped.
std::vector<std::string> readStringArray(const std::string& path);

}  // namespace base
