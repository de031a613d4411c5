#pragma once
// Addresses as a page uses them: a reference resolved against the page's own address, and the
// schemes a page may load from.

#include <string>

namespace web {

// RFC 3986 reference resolution, dot segments removed; `reference` as is when it has a scheme.
std::string resolveAddress(const std::string& base, const std::string& reference);
// The lower-case scheme of an address ("" when it has none).
std::string schemeOf(const std::string& address);
// True for http, https and file addresses: the only ones a page loads or plays.
bool isLoadableScheme(const std::string& address);

}  // namespace web
