/*
 * Reads an address's scheme and resolves relative references against a base. resolveAddress splits
 * the base by position into origin (scheme and authority), path, query and fragment. It keeps the
 * pieces the reference does not replace, and removeDotSegments cleans the merged path.
 */
#include "web/Address.h"

#include <cctype>
#include <vector>

namespace web {

namespace {

// Splits on '/'. ".." drops the previous segment but never climbs above the start, and "." drops
// itself. Empty segments are kept. "/a/b/../c" gives "/a/c"; "/a/b/.." gives "/a/", since a path
// ending in a dot segment keeps its trailing slash.
std::string removeDotSegments(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 0;
    const bool absolute = !path.empty() && path[0] == '/';
    if (absolute) start = 1;
    bool trailingSlash = false;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        trailingSlash = false;
        if (segment == "..") {
            if (!out.empty()) out.pop_back();
            trailingSlash = true;
        } else if (segment == ".") {
            trailingSlash = true;
        } else {
            out.push_back(segment);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::string result = absolute ? "/" : "";
    for (size_t i = 0; i < out.size(); ++i) {
        if (i) result += '/';
        result += out[i];
    }
    if (trailingSlash && (result.empty() || result.back() != '/')) result += '/';
    return result;
}

}  // namespace

// The scheme is the text before the first colon. It must start with a letter and hold only
// letters, digits, '+', '-' or '.'. "Mailto:x" gives "mailto"; "1a:x" and ":x" give "".
std::string schemeOf(const std::string& address) {
    const auto colon = address.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(address[i]);
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.') || (i == 0 && !std::isalpha(c))) return {};
        scheme += char(std::tolower(c));
    }
    return scheme;
}

bool isLoadableScheme(const std::string& address) {
    const std::string scheme = schemeOf(address);
    return scheme == "http" || scheme == "https" || scheme == "file";
}

// A base without a scheme leaves the reference unchanged. A network-path reference ("//host/x")
// takes only the base's scheme.
std::string resolveAddress(const std::string& base, const std::string& reference) {
    if (!schemeOf(reference).empty()) return reference;
    const std::string scheme = schemeOf(base);
    if (scheme.empty()) return reference;
    const size_t afterScheme = scheme.size() + 1;
    if (reference.rfind("//", 0) == 0) return scheme + ":" + reference;

    // base = scheme ":" ["//" authority] path ["?" query] ["#" fragment]
    size_t pathStart = afterScheme;
    if (base.compare(afterScheme, 2, "//") == 0) {
        pathStart = base.find_first_of("/?#", afterScheme + 2);
        if (pathStart == std::string::npos) pathStart = base.size();
    }
    const std::string origin = base.substr(0, pathStart);
    const size_t fragment = base.find('#', pathStart);
    const std::string withoutFragment = base.substr(0, fragment);
    const size_t query = withoutFragment.find('?', pathStart);
    const std::string path = withoutFragment.substr(pathStart, query == std::string::npos ? std::string::npos : query - pathStart);

    // An empty reference gives the base without its fragment. "#x" swaps the fragment, and "?x"
    // keeps origin and path with the new query.
    if (reference.empty()) return withoutFragment;
    if (reference[0] == '#') return withoutFragment + reference;
    if (reference[0] == '?') return origin + path + reference;

    const auto refEnd = reference.find_first_of("?#");
    const std::string refPath = reference.substr(0, refEnd);
    const std::string refRest = refEnd == std::string::npos ? "" : reference.substr(refEnd);
    std::string merged;
    if (!refPath.empty() && refPath[0] == '/') {
        merged = refPath;
    } else {
        // A relative path replaces what follows the last slash of the base path, or goes under "/"
        // when that path has no slash. Base path "/a/b" with "c/../d?z" merges to "/a/c/../d",
        // which resolves to "/a/d?z".
        const auto lastSlash = path.rfind('/');
        merged = (lastSlash == std::string::npos ? "/" : path.substr(0, lastSlash + 1)) + refPath;
    }
    return origin + removeDotSegments(merged) + refRest;
}

}  // namespace web
