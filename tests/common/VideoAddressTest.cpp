/*
 * Checks how VideoAddress turns a video's address and storage key into what to play and where. The
 * fixture gives each test a CDN base and a page base, both ending in "/". A non-empty key becomes
 * the CDN base plus the key escaped as one path segment, played by the movie player. An empty key
 * falls back to the local player page from playerPageURL, a file: address whose query holds the
 * video address as its only "vid" item. A base setting that is not a usable http address gives an
 * empty address.
 */
#include "common/VideoAddress.h"

#include "base/Settings.h"
#include "base/URL.h"
#include "TestSupport.h"

namespace {

class VideoAddressTest : public testsupport::VirtualTimeTest {
protected:
    // Both bases end in "/", so each expected address below is simply the base followed by the
    // escaped key.
    void SetUp() override {
        VirtualTimeTest::SetUp();
        base::Settings::shared().set("VideoCDNBaseURL", "http://cdn.example/");
        base::Settings::shared().set("VideoPageBaseURL", "http://site.example/v/");
    }
};

// Every list follows one rule: a key streams in the movie player, no key plays in the app's page.
TEST_F(VideoAddressTest, AKeyStreamsFromTheCdnAndNoKeyPlaysInTheAppsPage) {
    struct Case {
        std::string url, key;
        VideoAddress::Player player;
        std::string address;
    };
    // Worked out once and used as the expected address of the keyless case, so that case checks
    // openingForVideo hands back exactly the player page for the same url.
    const std::string page = VideoAddress::playerPageURL("http://a/b c.mp4");
    ASSERT_FALSE(page.empty());
    for (const Case& c : {
             Case{"http://a/b c.mp4", "", VideoAddress::Player::WebPage, page},
             Case{"http://a/b c.mp4", "vstl1.mp4", VideoAddress::Player::MoviePlayer, "http://cdn.example/vstl1.mp4"},
             // A key is one segment: it names no other folder, and adds no query or fragment.
             Case{"", "user/7/vstl 2.mp4", VideoAddress::Player::MoviePlayer, "http://cdn.example/user%2F7%2Fvstl%202.mp4"},
             Case{"", "../../etc/passwd", VideoAddress::Player::MoviePlayer, "http://cdn.example/..%2F..%2Fetc%2Fpasswd"},
             Case{"", "k?x=1#y", VideoAddress::Player::MoviePlayer, "http://cdn.example/k%3Fx%3D1%23y"},
             // Dot segments stay dot segments however escaped: such a key has no address.
             Case{"", "..", VideoAddress::Player::MoviePlayer, ""},
             Case{"", ".", VideoAddress::Player::MoviePlayer, ""},
         }) {
        // Labels each failure with its key; the url alone would not tell the keyed cases apart.
        SCOPED_TRACE(c.key);
        const auto opening = VideoAddress::openingForVideo(c.url, c.key);
        EXPECT_EQ(opening.player, c.player);
        EXPECT_EQ(opening.url, c.address);
    }
    // With a key the page address is the page base plus the key; without one it is the same player
    // page the keyless opening uses.
    EXPECT_EQ(VideoAddress::pageURLForVideo("http://a/x.mp4", "k1"), "http://site.example/v/k1");
    // Slashes are escaped here too, so "../../etc/passwd" stays one segment under "v/" and never
    // climbs out of it.
    EXPECT_EQ(VideoAddress::webPageURL("../../etc/passwd"), "http://site.example/v/..%2F..%2Fetc%2Fpasswd");
    EXPECT_EQ(VideoAddress::pageURLForVideo("http://a/x.mp4", ""), VideoAddress::playerPageURL("http://a/x.mp4"));
}

TEST_F(VideoAddressTest, ThePlayerPageCarriesTheAddressAsItsOneVidValue) {
    // A space, a query with "&", a fragment, a non-ASCII host and the empty string must each
    // survive parsing unchanged as the single "vid" value, with nothing leaking into the page
    // address's own fragment.
    for (const std::string address : {"http://a/b c.mp4?x=1&y=2#t", "http://例子/视频.mp4", ""}) {
        const auto url = base::URL::parse(VideoAddress::playerPageURL(address));
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme, "file");
        EXPECT_TRUE(url->fragment.empty());
        EXPECT_EQ(base::parseQuery(url->query), (base::QueryItems{{"vid", address}}));
    }
}

TEST_F(VideoAddressTest, SettingsThatFormNoAddressGiveNone) {
    // In turn: empty, no scheme, a space in the host, a scheme other than http, and no host at
    // all. Each must give an empty stream address and an empty page address.
    for (const std::string base : {"", "cdn.example/", "http://bad host/", "ftp://cdn.example/", "http:///"}) {
        SCOPED_TRACE(base);
        base::Settings::shared().set("VideoCDNBaseURL", base);
        base::Settings::shared().set("VideoPageBaseURL", base);
        EXPECT_EQ(VideoAddress::streamURL("k"), "");
        EXPECT_EQ(VideoAddress::webPageURL("k"), "");
    }
    EXPECT_EQ(VideoAddress::streamURL(""), "");
}

}  // namespace
