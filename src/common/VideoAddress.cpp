#include "common/VideoAddress.h"

#include "base/FileManager.h"
#include "base/Settings.h"
#include "base/URL.h"

#include <string_view>

namespace {

std::string underBase(const std::string& settingKey, const std::string& qnKey) {
    const std::string segment = VideoAddress::keySegment(qnKey);
    if (segment.empty()) return {};
    const std::string address = base::Settings::shared().get(settingKey) + segment;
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

std::string VideoAddress::keySegment(const std::string& qnKey) {
    // "." and ".." stay what they are however they are escaped: a server that tidies the path
    // would step out of the folder the base names.
    if (qnKey.empty() || qnKey == "." || qnKey == "..") return {};
    return base::percentEscape(qnKey);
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
