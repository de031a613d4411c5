/*
 * Maps the extension after the last dot of a path's last component, lower-cased, through a fixed
 * table built once on first use, and falls back to "application/octet-stream".
 */
#include "net/MimeType.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace net {

namespace {

const std::map<std::string, std::string>& registeredTypes() {
    // A function-local static, initialised once even when first reached from several threads.
    static const std::map<std::string, std::string> types = {
        {"png", "image/png"},        {"jpg", "image/jpeg"},     {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},        {"bmp", "image/bmp"},      {"tif", "image/tiff"},
        {"tiff", "image/tiff"},      {"heic", "image/heic"},    {"webp", "image/webp"},
        {"svg", "image/svg+xml"},    {"ico", "image/vnd.microsoft.icon"},
        {"mp4", "video/mp4"},        {"m4v", "video/x-m4v"},    {"mov", "video/quicktime"},
        {"3gp", "video/3gpp"},       {"caf", "audio/x-caf"},    {"m4a", "audio/mp4"},
        {"aac", "audio/aac"},        {"mp3", "audio/mpeg"},     {"wav", "audio/wav"},
        {"amr", "audio/amr"},        {"txt", "text/plain"},     {"html", "text/html"},
        {"htm", "text/html"},        {"css", "text/css"},       {"js", "text/javascript"},
        {"json", "application/json"}, {"xml", "application/xml"}, {"plist", "application/x-plist"},
        {"pdf", "application/pdf"},  {"zip", "application/zip"},
    };
    return types;
}

}  // namespace

std::string mimeTypeForPath(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // Only the last component is searched, so in "a.b/readme" the folder's dot is not taken for an
    // extension.
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // A leading dot alone, as in ".json", counts as no extension.
    if (dot == std::string::npos || dot == 0) return "application/octet-stream";
    // A trailing dot yields an empty extension, which the table lacks. Example: "photo.JPG" gives
    // "jpg" and so "image/jpeg"; "a.tar.gz" gives "gz", which is unknown.
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const auto& types = registeredTypes();
    const auto it = types.find(ext);
    return it == types.end() ? "application/octet-stream" : it->second;
}

}  // namespace net
