/*
 * Wraps a compiled PCRE2 pattern behind Regex and converts between the byte offsets PCRE2 reports
 * and the character offsets callers use. The utf8 helpers walk the text one character at a time
 * with nextChar. matchAt runs one match from a byte start and turns each group's byte span into a
 * character start and length. search converts its character start to bytes first, searchAll
 * repeats search past each match, and replaceAll splices the text between searchAll's matches. A
 * pattern that fails to compile leaves a null code, and every match path treats that as no match.
 */
#include "base/Regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace base {

namespace utf8 {
namespace {
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte index just past the character that starts at `i`; a broken sequence counts its lead byte alone.
size_t nextChar(const std::string& s, size_t i) {
    unsigned char c = s[i];
    // The sequence length comes from the lead byte's high bits: 110xxxxx gives 2, 1110xxxx gives 3
    // and 11110xxx gives 4, while a stray continuation byte or any other byte counts as 1.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    size_t j = 1;
    while (j < len && i + j < s.size() && isContinuation(s[i + j])) ++j;
    // A sequence cut short by the end of the text or by a non-continuation byte uses up only its
    // lead byte; for example "\xE4A" advances by 1, and A is then read as its own character.
    return i + (j < len ? 1 : len);
}
}  // namespace

size_t length(const std::string& s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); i = nextChar(s, i)) ++n;
    return n;
}

size_t byteOffset(const std::string& s, size_t index) {
    size_t i = 0;
    // This stops at the end of the string, so an index past the end gives s.size().
    for (; index > 0 && i < s.size(); --index) i = nextChar(s, i);
    return i;
}

std::string prefixOfBytes(const std::string& s, size_t maxBytes) {
    size_t end = 0;
    // The loop advances only while the next whole character still ends within maxBytes. For
    // example, "a" followed by a 3-byte character with maxBytes 3 gives "a", because the second
    // character would end at byte 4.
    for (size_t next; end < s.size() && (next = nextChar(s, end)) <= maxBytes;) end = next;
    return s.substr(0, end);
}

std::string substr(const std::string& s, size_t start, size_t count) {
    size_t b = byteOffset(s, start);
    if (count == std::string::npos) return s.substr(b);
    // The count is measured on the suffix starting at b, and adding b turns the result back into
    // an absolute byte index.
    size_t e = b + byteOffset(s.substr(b), count);
    return s.substr(b, e - b);
}
}  // namespace utf8

namespace {
// This rescans from the start of the text on every call, so its cost grows with the byte offset.
size_t charIndex(const std::string& s, size_t byte) { return utf8::length(s.substr(0, byte)); }
}  // namespace

struct Regex::Impl {
    pcre2_code* code = nullptr;
    ~Impl() {
        if (code) pcre2_code_free(code);
    }
};

Regex::Regex(const std::string& pattern, bool caseInsensitive) : impl_(std::make_unique<Impl>()) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // PCRE2_UTF reads the pattern and the subject as UTF-8, and PCRE2_UCP makes \w, \d and similar
    // classes use Unicode properties. PCRE2_MATCH_INVALID_UTF lets a subject with broken sequences
    // be searched instead of rejected.
    uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (caseInsensitive) options |= PCRE2_CASELESS;
    // On a compile error, code stays null. The error number and offset are not kept, so isValid()
    // is the only sign of failure.
    impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                                &offset, nullptr);
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::isValid() const { return impl_ && impl_->code; }

namespace {
std::optional<RegexMatch> matchAt(pcre2_code* code, const std::string& text, size_t byteStart, uint32_t options) {
    if (!code || byteStart > text.size()) return std::nullopt;
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), byteStart, options, md,
                         nullptr);
    std::optional<RegexMatch> result;
    if (rc > 0) {
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        uint32_t groups = pcre2_get_ovector_count(md);
        RegexMatch m;
        for (uint32_t g = 0; g < groups; ++g) {
            RegexMatch::Group group;
            // rc is one more than the highest group that took part. Groups at or above it, and
            // unset groups below it, stay unmatched with empty text.
            if (int(g) < rc && ov[2 * g] != PCRE2_UNSET) {
                group.matched = true;
                group.text = text.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]);
                group.start = charIndex(text, ov[2 * g]);
                group.length = utf8::length(group.text);
            }
            m.groups.push_back(std::move(group));
        }
        result = std::move(m);
    }
    pcre2_match_data_free(md);
    return result;
}
}  // namespace

bool Regex::fullMatch(const std::string& text) const {
    // ANCHORED pins the match to byte 0 and ENDANCHORED pins it to the end of the text, so only a
    // match spanning the whole text counts.
    return matchAt(impl_ ? impl_->code : nullptr, text, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED).has_value();
}

std::optional<RegexMatch> Regex::search(const std::string& text, size_t from) const {
    return matchAt(impl_ ? impl_->code : nullptr, text, utf8::byteOffset(text, from), 0);
}

std::vector<RegexMatch> Regex::searchAll(const std::string& text) const {
    std::vector<RegexMatch> out;
    size_t from = 0;
    const size_t total = utf8::length(text);
    // The <= lets an empty match at the very end of the text be found too.
    while (from <= total) {
        auto m = search(text, from);
        if (!m) break;
        // An empty match would be found again at the same spot, so the next search starts at least
        // one character later. For example, "x*" on "ab" matches empty at 0, 1 and 2, and then
        // from becomes 3 and the loop ends.
        size_t next = m->groups[0].start + std::max<size_t>(m->groups[0].length, 1);
        out.push_back(std::move(*m));
        from = next;
    }
    return out;
}

std::string Regex::replaceAll(const std::string& text, const std::string& replacement) const {
    std::string out;
    size_t copiedChars = 0;
    for (const auto& m : searchAll(text)) {
        // searchAll's matches come in order and never overlap, so each match starts at or after
        // copiedChars and this count is never negative.
        out += utf8::substr(text, copiedChars, m.groups[0].start - copiedChars);
        out += replacement;
        // An empty match leaves copiedChars at its own start. For example, replacing "x*" with "-"
        // in "ab" gives "-a-b-".
        copiedChars = m.groups[0].start + m.groups[0].length;
    }
    out += utf8::substr(text, copiedChars);
    return out;
}

}  // namespace base
