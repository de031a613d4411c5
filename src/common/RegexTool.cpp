#include "common/RegexTool.h"

#include "base/Regex.h"

namespace {

// Compiled per call: the checks may run on any thread at once.
bool wholeTextMatches(const char* pattern, const std::optional<std::string>& text) {
    return text && base::Regex(pattern).fullMatch(*text);
}

}  // namespace

// Digits are spelled [0-9]: a phone or QQ number is ASCII digits only, whatever the text holds.
bool RegexTool::isValidateMobile(const std::optional<std::string>& text) {
    return wholeTextMatches("^1[0-9]{10}$", text);
}

bool RegexTool::isValidateEmail(const std::optional<std::string>& text) {
    return wholeTextMatches("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}", text);
}

bool RegexTool::isValidateQQ(const std::optional<std::string>& text) {
    return wholeTextMatches("^[1-9][0-9]{4,10}$", text);
}

bool RegexTool::isDateFormat(const std::optional<std::string>& text) {
    return wholeTextMatches("^\\d{4}-\\d{2}-\\d{2}_\\d{2}_\\d{2}_\\d{2}$", text);
}

std::string RegexTool::filterBookName(const std::string& text) {
    auto match = base::Regex("^《([^》]*)》").search(text);
    if (!match || match->groups.empty() || !match->groups[0].matched) return text;
    const auto& whole = match->groups[0];
    return base::utf8::substr(text, whole.start + whole.length);
}
