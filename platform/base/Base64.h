#pragma once
// Base64 (RFC 4648): the standard alphabet, and the URL- and file-name-safe one ("-" and "_" in
// place of "+" and "/") that cloud-store keys and tokens travel in.

#include <optional>
#include <string>

namespace base {

std::string base64Encode(const std::string& data);
// URL-safe alphabet, padded with "=" to a multiple of four as the cloud store expects; `padding`
// false leaves the "=" off (for values placed in a path).
std::string base64URLEncode(const std::string& data, bool padding = true);

// Reads either alphabet's text with or without its padding; nullopt for any other character, a
// misplaced "=" or a length no encoder produces. Line breaks are not accepted.
std::optional<std::string> base64Decode(const std::string& text);
std::optional<std::string> base64URLDecode(const std::string& text);

}  // namespace base
