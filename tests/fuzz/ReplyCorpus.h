#pragma once
// The corpus of broken replies in tests/fuzz/replies, one reply a line (written by
// scripts/make-reply-corpus from tests/fuzz/seeds).

#include "base/Json.h"

#include <fstream>
#include <string>
#include <vector>

namespace fuzz {

// The lines of replies/`name`.jsonl ("01", "store-part", "any").
inline std::vector<std::string> corpusLines(const std::string& name) {
    std::ifstream in(std::string(VISTREL_SOURCE_DIR) + "/tests/fuzz/replies/" + name + ".jsonl", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A kind's own broken replies, then those that break any reply alike.
inline std::vector<std::string> repliesFor(const std::string& name) {
    auto lines = corpusLines(name);
    const auto any = corpusLines("any");
    lines.insert(lines.end(), any.begin(), any.end());
    return lines;
}

// The corpus name of a request code: "01" to "23".
inline std::string codeFile(int code) { return (code < 10 ? "0" : "") + std::to_string(code); }

// What a trace shows of a reply: its start, since some lines run to megabytes.
inline std::string shown(const std::string& line) { return line.substr(0, 160); }

// Only a plain true (or the number 1) says yes.
inline bool plainYes(const base::Json& reply) {
    if (!reply.is_object()) return false;
    auto result = reply.find("result");
    return result != reply.end() && ((result->is_boolean() && result->get<bool>()) ||
                                     (result->is_number_integer() && result->get<int64_t>() == 1));
}

}  // namespace fuzz
