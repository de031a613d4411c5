#pragma once
// Input checks on UTF-8 text, by characters. A missing text never matches.

#include <optional>
#include <string>

class RegexTool {
public:
    static bool isValidateMobile(const std::optional<std::string>& text);
    static bool isValidateEmail(const std::optional<std::string>& text);
    static bool isValidateQQ(const std::optional<std::string>& text);
    static bool isDateFormat(const std::optional<std::string>& text);
    // The title without a leading game name in 《》 brackets; unchanged when it has none.
    static std::string filterBookName(const std::string& text);
};
