/*
 * Percent-escaping, query strings, and splitting and rebuilding URLs. escape() serves both
 * percentEscape, which keeps only unreserved characters, and fileURL, which also keeps path
 * delimiters. parse() peels off the scheme, then the fragment, the query, the authority and the
 * path; string() reassembles those fields, and filePath() undoes the path's escaping.
 */
#include "base/URL.h"

#include <cctype>
#include <cstring>

namespace base {
namespace {
bool unreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
// Returns -1 for a character that is not a hex digit, so callers can test the result before using
// it.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// Escapes every byte outside `keep` (besides the unreserved characters).
std::string escape(const std::string& value, const char* keep) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() * 3);
    for (unsigned char c : value) {
        // strchr matches the terminating NUL when searching for 0, so the `c &&` check makes a
        // zero byte come out as "%00" rather than raw.
        if (unreserved(c) || (c && std::strchr(keep, c))) {
            out += char(c);
        } else {
            out += '%';
            // A space (0x20) becomes "%20"; the high nibble is written first.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
}  // namespace

std::string percentEscape(const std::string& value) { return escape(value, ""); }

std::string percentUnescape(const std::string& text, bool plusAsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Two characters must follow the '%': for "%41", i=0 and 2<3. A trailing "%" or "%4G" is
        // copied literally.
        if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            // For "%2F": 2*16+15 = 47, which is '/'.
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (c == '+' && plusAsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::string buildQuery(const QueryItems& items) {
    std::string out;
    for (const auto& [name, value] : items) {
        if (!out.empty()) out += '&';
        out += percentEscape(name);
        out += '=';
        out += percentEscape(value);
    }
    return out;
}

QueryItems parseQuery(const std::string& query, bool plusAsSpace) {
    QueryItems items;
    size_t start = 0;
    // The `<=` lets the segment after the last '&' be read. Empty segments, as in "a&&b", a
    // trailing '&' or an empty query, add no item.
    while (start <= query.size()) {
        size_t amp = query.find('&', start);
        if (amp == std::string::npos) amp = query.size();
        std::string pair = query.substr(start, amp - start);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            // Only the first '=' splits: "a=b=c" gives name "a" and value "b=c", and "flag" gives
            // value "".
            std::string name = eq == std::string::npos ? pair : pair.substr(0, eq);
            std::string value = eq == std::string::npos ? "" : pair.substr(eq + 1);
            items.emplace_back(percentUnescape(name, plusAsSpace), percentUnescape(value, plusAsSpace));
        }
        start = amp + 1;
    }
    return items;
}

std::optional<URL> URL::parse(const std::string& text) {
    URL url;
    size_t colon = text.find(':');
    // The scheme is the text before the first colon. "localhost:80" parses as scheme "localhost"
    // with path "80".
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = text[i];
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.')) return std::nullopt;
        url.scheme += char(std::tolower(c));
    }
    std::string rest = text.substr(colon + 1);
    // The fragment is cut first, so a '?' inside it stays in the fragment.
    if (auto hash = rest.find('#'); hash != std::string::npos) {
        url.fragment = rest.substr(hash + 1);
        rest.resize(hash);
    }
    if (auto q = rest.find('?'); q != std::string::npos) {
        url.query = rest.substr(q + 1);
        rest.resize(q);
    }
    // Only "//" introduces an authority; "mailto:x@y" keeps "x@y" as its path.
    if (rest.rfind("//", 0) == 0) {
        rest = rest.substr(2);
        size_t slash = rest.find('/');
        std::string authority = rest.substr(0, slash);
        url.path = slash == std::string::npos ? "" : rest.substr(slash);
        // User info is dropped: "u:pw@host:81" leaves "host:81".
        if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
        size_t portColon = authority.rfind(':');
        // Any ']' turns off port parsing, so "[::1]:8080" stays whole as the host and the port
        // stays 0.
        if (portColon != std::string::npos && authority.find(']') == std::string::npos) {
            std::string port = authority.substr(portColon + 1);
            authority.resize(portColon);
            if (!port.empty()) {
                for (char c : port)
                    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
                // The length is checked before stoi, so stoi cannot overflow.
                if (port.size() > 5 || std::stoi(port) > 65535) return std::nullopt;
                url.port = std::stoi(port);
            }
        }
        url.host = authority;
    } else {
        url.path = rest;
    }
    return url;
}

URL URL::fileURL(const std::string& path, const std::string& query) {
    URL url;
    url.scheme = "file";
    // '/' and the sub-delimiters stay, so "/a b" becomes "/a%20b". The query is appended
    // unescaped.
    url.path = escape(path, "/!$&'()*+,;=:@");
    url.query = query;
    return url;
}

// '+' stays '+', because this is a path and not a form body.
std::string URL::filePath() const { return percentUnescape(path); }

std::string URL::string() const {
    std::string out = scheme + ":";
    if (!host.empty() || scheme == "file" || scheme == "http" || scheme == "https") {
        out += "//" + host;
        if (port) out += ":" + std::to_string(port);
    }
    out += path;
    if (!query.empty()) out += "?" + query;
    if (!fragment.empty()) out += "#" + fragment;
    return out;
}

}  // namespace base
