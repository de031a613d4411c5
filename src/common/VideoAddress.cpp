#include "common/VideoAddress.h"

#include "base/FileManager.h"
#include "base/Settings.h"
#include "base/URL.h"

#include <string_view>

namespace {

// The key is the last part of a path on the store's host: escaped, so that it can add no query
// or fragment to the address ("/" stays, as the store's keys may name folders).
std::string escapedKey(const std::string& qnKey) {
    std::string out;
    size_t start = 0;
    for (;;) {
        const auto slash = qnKey.find('/', start);
        out += base::percentEscape(qnKey.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        out += '/';
        start = slash + 1;
    }
    return out;
}

std::string underBase(const std::string& settingKey, const std::string& qnKey) {
    const std::string address = base::Settings::shared().get(settingKey) + escapedKey(qnKey);
    return VideoAddress::isOpenableAddress(address) ? address : std::string();
}

}  // namespace

VideoAddress::Opening VideoAddress::openingForVideo(const std::string& videoUrl, const std::string& qnKey) {
    if (hasKey(qnKey)) return {Player::MoviePlayer, streamURL(qnKey)};
    return {Player::WebPage, playerPageURL(videoUrl)};
}

std::string VideoAddress::streamURL(const std::string& qnKey) {
    return hasKey(qnKey) ? underBase("VideoCDNBaseURL", qnKey) : std::string();
}

std::string VideoAddress::webPageURL(const std::string& qnKey) {
    return hasKey(qnKey) ? underBase("VideoPageBaseURL", qnKey) : std::string();
}

std::string VideoAddress::playerPageURL(const std::string& videoUrl) {
    const std::string page = base::resourcePath("v.html");
    if (!base::files::exists(page)) return {};
    return base::URL::fileURL(page, "vid=" + base::percentEscape(videoUrl)).string();
}

std::string VideoAddress::pageURLForVideo(const std::string& videoUrl, const std::string& qnKey) {
    return hasKey(qnKey) ? webPageURL(qnKey) : playerPageURL(videoUrl);
}

bool VideoAddress::isOpenableAddress(const std::string& address) {
    // What a URL may not hold unescaped: white space, controls, bytes beyond ASCII, and the
    // characters RFC 3986 leaves out.
    for (unsigned char c : address) {
        if (c <= 0x20 || c >= 0x7F || std::string_view("\"<>\\^`{|}").find(char(c)) != std::string_view::npos) return false;
    }
    const auto url = base::URL::parse(address);
    if (!url) return false;
    if (url->scheme == "file") return !url->path.empty();
    return (url->scheme == "http" || url->scheme == "https") && !url->host.empty();
}
