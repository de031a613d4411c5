#pragma once
// Where a server video opens, the one rule every list of server videos follows: a video with a
// cloud-store key streams in the movie player from `VideoCDNBaseURL` followed by the key; a video
// whose key is missing or empty plays its own address in the app's page "v.html" (with "?vid="
// and the address escaped on its own), shown by VideoPlayerViewController. That page, given a
// key, shows the community site's page of it, `VideoPageBaseURL` followed by the key.

#include <string>

class VideoAddress {
public:
    enum class Player { MoviePlayer, WebPage };
    struct Opening {
        Player player;
        std::string url;  // "" when the settings or the resources form no address
    };

    // A key that is missing (never set) or empty: no copy in the cloud store.
    static bool hasKey(const std::string& qnKey) { return !qnKey.empty(); }
    // How a list opens the video with this address and key.
    static Opening openingForVideo(const std::string& videoUrl, const std::string& qnKey);

    // The key as one path segment under a base address: every character but the unreserved ones
    // escaped ("/" too), so that a key such as "../../etc/passwd" names no other folder and adds
    // no query or fragment. Empty for a key that cannot be one segment ("", ".", "..").
    static std::string keySegment(const std::string& qnKey);
    // `VideoCDNBaseURL` + key: the movie the full-screen player streams.
    static std::string streamURL(const std::string& qnKey);
    // `VideoPageBaseURL` + key: the community site's page of the video.
    static std::string webPageURL(const std::string& qnKey);
    // The file address of "v.html" playing `videoUrl`.
    static std::string playerPageURL(const std::string& videoUrl);
    // What VideoPlayerViewController loads for a video: its community page when it has a key, the
    // app's page playing its address when not.
    static std::string pageURLForVideo(const std::string& videoUrl, const std::string& qnKey);

    // True when `address` is one a page or the player may open: http(s) with a host, or file.
    static bool isOpenableAddress(const std::string& address);
};
