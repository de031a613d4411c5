#pragma once
// Where the launch posters live and how their server-given names and times are read. A poster's
// image file is named after its launch id, which comes from the server: only a plain name
// (letters, digits, "_" and "-") ever becomes a path, so no id can reach outside the folder.

#include "base/Json.h"

#include <cstdint>
#include <optional>
#include <string>

class LaunchPosterFiles {
public:
    // "Documents/posters" of the current home.
    static std::string folder();
    static bool isPlainId(const std::string& launchId);
    // The image file of a poster ("<id>.png" in the folder); none for an id that is not plain.
    static std::optional<std::string> imagePath(const std::string& launchId);
    // A reply value as text: a text as it stands, a whole number as its decimal text, anything
    // else (missing, null, a list) as the empty text.
    static std::string replyText(const base::Json& object, const char* key);
};
