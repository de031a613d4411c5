#pragma once
// Regular expressions on UTF-8 text (PCRE2 in UTF mode). Every offset and length is in
// characters, never bytes, so Chinese text behaves like any other.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace base {

struct RegexMatch {
    struct Group {
        bool matched = false;
        size_t start = 0;   // characters
        size_t length = 0;  // characters
        std::string text;
    };
    std::vector<Group> groups;  // [0] is the whole match
};

class Regex {
public:
    // An invalid pattern yields a regex that matches nothing; isValid() tells.
    explicit Regex(const std::string& pattern, bool caseInsensitive = false);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    bool isValid() const;
    // The whole text matches the pattern.
    bool fullMatch(const std::string& text) const;
    // First match at or after character `from`.
    std::optional<RegexMatch> search(const std::string& text, size_t from = 0) const;
    std::vector<RegexMatch> searchAll(const std::string& text) const;
    // Replaces every match with `replacement` (taken literally).
    std::string replaceAll(const std::string& text, const std::string& replacement) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

namespace utf8 {
// Number of characters (code points) in valid UTF-8; invalid bytes count one each.
size_t length(const std::string& s);
// Characters [start, start+count) as UTF-8.
std::string substr(const std::string& s, size_t start, size_t count = std::string::npos);
// Byte offset of character `index` (s.size() when past the end).
size_t byteOffset(const std::string& s, size_t index);
// The longest run of whole characters from the start that takes at most `maxBytes` bytes.
std::string prefixOfBytes(const std::string& s, size_t maxBytes);
}  // namespace utf8

}  // namespace base
