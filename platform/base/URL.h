#pragma once
// URLs: escaping one value for a query, building and taking apart, file URLs with a query.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace base {

// Percent-escapes `value` as UTF-8: RFC 3986 unreserved characters (A-Z a-z 0-9 - . _ ~) stay,
// every other byte becomes %XX with upper-case hex. For one query value or form field on its own.
std::string percentEscape(const std::string& value);
// Reverses percentEscape; "+" stays "+" unless `plusAsSpace` (form bodies).
std::string percentUnescape(const std::string& text, bool plusAsSpace = false);

using QueryItems = std::vector<std::pair<std::string, std::string>>;
// "a=1&b=x%20y" from items, every name and value escaped on its own.
std::string buildQuery(const QueryItems& items);
QueryItems parseQuery(const std::string& query, bool plusAsSpace = false);

struct URL {
    std::string scheme;  // "http", "https", "file", ...
    std::string host;
    int port = 0;        // 0: the scheme's default
    std::string path;    // escaped as given
    std::string query;   // without "?"
    std::string fragment;

    static std::optional<URL> parse(const std::string& text);
    // file:// URL of an absolute path, its path escaped, with an optional query appended as given.
    static URL fileURL(const std::string& path, const std::string& query = {});

    bool isFileURL() const { return scheme == "file"; }
    // The decoded file-system path of a file URL.
    std::string filePath() const;
    std::string string() const;
};

}  // namespace base
