/*
 * Tests the player page controller inside the UI test harness. Each test presents a
 * VideoPlayerViewController over a root controller, sets an optional key, a video address and a
 * title, then waits for the page's web view to finish loading and inspects its single video
 * element. Without a key, or with an empty one, the page is the local v.html carrying the address
 * in its vid query. With a key, the page is the VideoPageBaseURL setting followed by the key. The
 * base URL settings are process-wide state that tests set before presenting. KeyedVideoPageTest
 * runs a DevServer and points both base URLs at it.
 */
#include "library/player/VideoPlayerViewController.h"

#include "base/FileManager.h"
#include "base/Settings.h"
#include "base/URL.h"
#include "common/VideoAddress.h"
#include "devserver/DevServer.h"
#include "PlayerAddresses.h"
#include "platform/net/LocalServer.h"
#include "platform/ui/UiTestSupport.h"
#include "web/VideoElementView.h"

namespace {

class VideoPlayerViewControllerTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Presented pages need a root controller in the window to present from.
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
    }
    // qnKey is a pointer so callers can tell "no key" (nullptr, setQnKey never called) apart from
    // an empty key.
    std::shared_ptr<VideoPlayerViewController> present(const std::string& videoUrl, const std::string* qnKey,
                                                       const std::string& title = "《星海守卫》第三关") {
        auto page = std::make_shared<VideoPlayerViewController>();
        if (qnKey) page->setQnKey(*qnKey);
        page->setVideoUrl(videoUrl);
        page->setMytitle(title);
        root->presentViewController(page, true);
        advance(1);
        return page;
    }
    // Waits for the page's web view to report the end of its load.
    bool waitForPage(const VideoPlayerViewController& page) {
        // False if within 5 seconds the web view never exists or is still loading.
        return base::RunLoop::main().runUntil(
            [&] { return page.webViewPlayer() && !page.webViewPlayer()->isLoading(); }, 5);
    }
    std::shared_ptr<web::VideoElementView> video(const VideoPlayerViewController& page) {
        auto videos = page.webViewPlayer()->videoViews();
        // Null unless there is exactly one video view, so pages with none or several fail
        // ASSERT_TRUE(player).
        return videos.size() == 1 ? videos[0] : nullptr;
    }

    std::shared_ptr<ui::ViewController> root;
};

// Every character that means something in an address reaches the page's video unchanged.
TEST_F(VideoPlayerViewControllerTest, TheVideosAddressReachesThePageUnchanged) {
    const std::string empty;
    for (const auto& address : playertest::addressesWithReservedCharacters()) {
        SCOPED_TRACE(address);
        auto page = present(address, &empty);
        ASSERT_TRUE(waitForPage(*page));
        // The page address carries the address percent-escaped once in vid, and the page must undo
        // exactly that escaping.
        EXPECT_EQ(base::URL::parse(page->pageAddress())->query, "vid=" + base::percentEscape(address));
        auto player = video(*page);
        ASSERT_TRUE(player);
        EXPECT_EQ(player->source(), address);
        // Files on cdn.example are not served, so a video asked to play is either playing or has
        // failed.
        EXPECT_TRUE(!player->isPaused() || player->hasFailed());  // asked to play; a file not there fails
        // The DOM attribute is checked as well, not only the native video view.
        EXPECT_EQ(page->webViewPlayer()->stringByEvaluatingJavaScriptFromString(
                      "document.getElementById('player').getAttribute('src')"),
                  address);
        // Dismissing without animation leaves the root free for the next address.
        page->dismissViewController(false);
    }
}

TEST_F(VideoPlayerViewControllerTest, AMissingAndAnEmptyKeyOpenTheSamePage) {
    const std::string address = "http://cdn.example/clip.mp4";
    auto missing = std::make_shared<VideoPlayerViewController>();
    missing->setVideoUrl(address);
    auto empty = std::make_shared<VideoPlayerViewController>();
    empty->setQnKey("");
    empty->setVideoUrl(address);
    EXPECT_EQ(missing->pageAddress(), empty->pageAddress());
    // This is the same URL the browser test loads, so both suites exercise one page address.
    EXPECT_EQ(missing->pageAddress(), VideoAddress::playerPageURL(address));
    const auto url = base::URL::parse(missing->pageAddress());
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "file");
    EXPECT_EQ(base::files::lastPathComponent(url->filePath()), "v.html");

    auto keyed = std::make_shared<VideoPlayerViewController>();
    keyed->setQnKey("vstl20151101080000.mp4");
    keyed->setVideoUrl(address);
    // The keyed address is plain concatenation of the setting and the key, with no separator
    // added.
    EXPECT_EQ(keyed->pageAddress(), base::Settings::shared().get("VideoPageBaseURL") + "vstl20151101080000.mp4");
}

// Without an address there is nothing to load: the page is its back button and its title.
TEST_F(VideoPlayerViewControllerTest, AnAddressThatFormsNoURLShowsOnlyBackAndTitle) {
    // Each base is empty, not a URL, or has a space in its host, so base plus key forms no URL.
    // pageAddress is then empty and no web view is made.
    for (const std::string base : {"", "not an address/", "http://bad host/v/"}) {
        SCOPED_TRACE(base);
        base::Settings::shared().set("VideoPageBaseURL", base);
        const std::string key = "k1";
        auto page = present("http://cdn.example/clip.mp4", &key, "标题");
        EXPECT_EQ(page->pageAddress(), "");
        EXPECT_EQ(page->webViewPlayer(), nullptr);
        EXPECT_EQ(page->view()->subviews(),
                  (std::vector<std::shared_ptr<ui::View>>{page->backBtn(), page->titleLable()}));
        EXPECT_EQ(page->titleLable()->text(), "标题");
        // With nothing loaded, back must still dismiss the page.
        EXPECT_TRUE(driver.tap(*page->backBtn()));
        advance(1);
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
}

TEST_F(VideoPlayerViewControllerTest, BackClosesThePageWhileItLoads) {
    testsupport::LocalServer site;
    site.serve("/v/k1", "<title>社区</title><p>视频</p>", "text/html");
    // Holding the response keeps the load in flight until release.
    site.hold("/v/k1");
    base::Settings::shared().set("VideoPageBaseURL", site.url("/v/"));
    const std::string key = "k1";
    // An empty video address with a key still yields a page, because the address comes from the
    // key alone.
    auto page = present("", &key);
    ASSERT_TRUE(page->webViewPlayer());
    // Waits until the request has reached the server, so the load is truly pending.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return site.hits("/v/k1") == 1; }, 5));
    EXPECT_TRUE(page->webViewPlayer()->isLoading());

    EXPECT_TRUE(driver.tap(*page->backBtn()));
    advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Back must stop the load, not just hide the page.
    EXPECT_FALSE(page->webViewPlayer()->isLoading());
    site.release("/v/k1");
    // Any late response is delivered here. An empty title and bounces still on show that the
    // finished-load handling never ran.
    base::RunLoop::main().runUntilIdle();
    // The load was dropped: the page never finished.
    EXPECT_EQ(page->webViewPlayer()->title(), "");
    EXPECT_TRUE(page->webViewPlayer()->scrollView()->bounces());
}

// The web view fills the page in either orientation, at every layout pass; back and title keep
// the top left.
TEST_F(VideoPlayerViewControllerTest, TheWebViewFillsThePageAtEveryLayout) {
    const std::string empty;
    auto page = present("http://cdn.example/clip.mp4", &empty, "标题");
    ASSERT_TRUE(waitForPage(*page));
    auto view = page->view();
    // The repeated sizes and two passes per size check that layout returns the same frames each
    // time rather than accumulating changes.
    for (const ui::Size size : {ui::Size{320, 568}, ui::Size{568, 320}, ui::Size{568, 320}, ui::Size{320, 568}}) {
        view->setFrame({{0, 0}, size});
        for (int pass = 0; pass < 2; ++pass) {
            view->setNeedsLayout();
            view->layoutIfNeeded();
            EXPECT_EQ(view->frame(), (ui::Rect{{0, 0}, size}));
            EXPECT_EQ(page->webViewPlayer()->frame(), (ui::Rect{{0, 0}, size}));
            EXPECT_EQ(page->backBtn()->frame(), (ui::Rect{0, 20, 30, 30}));
            // The title starts right of back and is 40 points narrower than the page: 280 wide at
            // 320, 528 at 568.
            EXPECT_EQ(page->titleLable()->frame(), (ui::Rect{30, 20, size.width - 40, 30}));
        }
    }
    // Back and title stay above the page.
    const auto& subviews = view->subviews();
    // The web view comes first, so back and title, added later, sit above it.
    ASSERT_EQ(subviews.size(), 3u);
    EXPECT_EQ(subviews[0], page->webViewPlayer());
    EXPECT_EQ(subviews[1], page->backBtn());
    EXPECT_EQ(subviews[2], page->titleLable());
}

TEST_F(VideoPlayerViewControllerTest, AFinishedPageNoLongerBounces) {
    auto page = std::make_shared<VideoPlayerViewController>();
    page->setVideoUrl("http://cdn.example/clip.mp4");
    // No advance follows, so the load state is read before the loop has turned.
    root->presentViewController(page, true);
    // The load ends on a later turn of the loop (its file is read on another thread, so by the
    // first turn it may be over): until then the page bounces.
    ASSERT_TRUE(page->webViewPlayer());
    EXPECT_TRUE(page->webViewPlayer()->isLoading());
    EXPECT_TRUE(page->webViewPlayer()->scrollView()->bounces());
    ASSERT_TRUE(waitForPage(*page));
    // Bounce is turned off once the load finishes.
    EXPECT_FALSE(page->webViewPlayer()->scrollView()->bounces());
}

// A server-given address never becomes markup or script in the page, and never names the device's
// own files.
TEST_F(VideoPlayerViewControllerTest, AnAddressThatIsNoMovieIsRefusedByThePage) {
    const std::string empty;
    for (const auto& address : playertest::addressesThePageRefuses()) {
        SCOPED_TRACE(address);
        auto page = present(address, &empty);
        ASSERT_TRUE(waitForPage(*page));
        auto player = video(*page);
        ASSERT_TRUE(player);
        // A refused address leaves the video with no source at all.
        EXPECT_EQ(player->source(), "");
        EXPECT_EQ(page->webViewPlayer()->stringByEvaluatingJavaScriptFromString(
                      "document.getElementsByTagName('img').length + ',' + document.getElementsByTagName('script').length"),
                  "0,1");
        EXPECT_EQ(page->webViewPlayer()->title(), "视频播放");
        page->dismissViewController(false);
    }
}

}  // namespace

namespace {

// A keyed video's community page from the stand-in site: its title, and its video streaming
// from the stand-in CDN.
class KeyedVideoPageTest : public VideoPlayerViewControllerTest {
protected:
    void SetUp() override {
        VideoPlayerViewControllerTest::SetUp();
        // A server that fails to start aborts the test here.
        ASSERT_TRUE(server.start());
        // The community page is served under v/ and its video under cdn/ of the same server.
        base::Settings::shared().set("VideoPageBaseURL", server.baseURL() + "v/");
        base::Settings::shared().set("VideoCDNBaseURL", server.baseURL() + "cdn/");
    }
    void TearDown() override {
        // The server is stopped before the base teardown runs.
        server.stop();
        VideoPlayerViewControllerTest::TearDown();
    }
    devserver::DevServer server;
};

TEST_F(KeyedVideoPageTest, TheCommunityPageOfAKeyPlaysItsVideoFromTheCdn) {
    const std::string key = "vstl20151101080000.mp4";
    auto page = present("", &key, "《星海守卫》第三关无伤通关");
    ASSERT_TRUE(page->webViewPlayer());
    ASSERT_TRUE(waitForPage(*page));
    EXPECT_EQ(page->webViewPlayer()->title(), "《星海守卫》第三关无伤通关");
    auto player = video(*page);
    ASSERT_TRUE(player);
    // The served page names the CDN stream for the key, not the empty address given to the
    // controller.
    EXPECT_EQ(player->source(), VideoAddress::streamURL(key));
    player->play();
    // Up to 10 seconds for either a decoded frame or a failure.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return player->shownImage() != nullptr || player->hasFailed(); }, 10));
    EXPECT_FALSE(player->hasFailed());
    // The CDN path must have been requested, so the video really streamed from the server.
    EXPECT_FALSE(server.requestsTo("cdn/" + key).empty());
}

}  // namespace
