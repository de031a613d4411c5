/*
 * Reads string tables made of "key" = "value"; entries and looks texts up in them.
 * parseStringTable walks the text with one cursor, calling skipSpaceAndComments between tokens and
 * readQuoted for each key and value. localizedString parses each table file on first use and keeps
 * the result in a process-wide cache guarded by one mutex.
 */
#include "base/LocalizedStrings.h"

#include "base/FileManager.h"
#include "base/Settings.h"

#include <mutex>

namespace base {

namespace {

void skipSpaceAndComments(const std::string& text, size_t& at) {
    while (at < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[at]))) {
            ++at;
        } else if (text.compare(at, 2, "/*") == 0) {
            const size_t end = text.find("*/", at + 2);
            at = end == std::string::npos ? text.size() : end + 2;
        } else if (text.compare(at, 2, "//") == 0) {
            const size_t end = text.find('\n', at);
            at = end == std::string::npos ? text.size() : end + 1;
        } else {
            return;
        }
    }
}

// Needs `at` on an opening quote, and returns false when it is not there or when the closing quote
// is missing. \n, \t and \r become control characters; any other escaped character stands for
// itself, so \" gives a quote.
bool readQuoted(const std::string& text, size_t& at, std::string& out) {
    if (at >= text.size() || text[at] != '"') return false;
    out.clear();
    for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            ++at;
            return true;
        }
        if (c != '\\' || at + 1 >= text.size()) {
            out += c;
            continue;
        }
        const char next = text[++at];
        switch (next) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            default: out += next; break;
        }
    }
    return false;
}

}  // namespace

std::map<std::string, std::string> parseStringTable(const std::string& text) {
    std::map<std::string, std::string> table;
    size_t at = 0;
    // Parsing stops at the first entry that does not fit the pattern and keeps the entries before
    // it. The closing semicolon is optional, and a repeated key keeps its last value.
    while (true) {
        skipSpaceAndComments(text, at);
        if (at >= text.size()) break;
        std::string key, value;
        if (!readQuoted(text, at, key)) break;
        skipSpaceAndComments(text, at);
        if (at >= text.size() || text[at] != '=') break;
        ++at;
        skipSpaceAndComments(text, at);
        if (!readQuoted(text, at, value)) break;
        skipSpaceAndComments(text, at);
        if (at < text.size() && text[at] == ';') ++at;
        table[key] = value;
    }
    return table;
}

std::string localizedString(const std::string& key, const std::string& table, const std::string& defaultValue) {
    // Lives for the whole process, as the identity does: other threads may still look up a text
    // while the process exits.
    static std::mutex* mutex = new std::mutex();
    static auto* tables = new std::map<std::string, std::map<std::string, std::string>>();
    std::lock_guard lock(*mutex);
    const std::string path = resourcePath(table + ".strings");
    auto it = tables->find(path);
    if (it == tables->end()) {
        // A missing or unreadable file is cached as an empty table. It is not read again, and
        // every key in it falls back to the default.
        auto text = files::readFile(path);
        it = tables->emplace(path, text ? parseStringTable(*text) : std::map<std::string, std::string>{}).first;
    }
    if (auto entry = it->second.find(key); entry != it->second.end()) return entry->second;
    return defaultValue.empty() ? key : defaultValue;
}

}  // namespace base
