#pragma once
// The content type the system registers for a file name's extension.

#include <string>

namespace net {

// Case-insensitive on the extension; "application/octet-stream" for none or an unknown one.
std::string mimeTypeForPath(const std::string& path);

}  // namespace net
