/*
 * Tests an image loader and its cache against a loopback server that the fixture fills with three
 * solid-colour PNGs and one HTML page. Each test gets a loader whose disk cache sits in a
 * temporary folder, and it drives the main run loop until a load ends or a bounded wait runs out.
 * The loader tests cover the placeholder shown while a load is pending, one request shared by
 * several views, reused views, the disk cache across a new loader, refused addresses, and failed
 * loads. The cache tests cover least-recently-used trimming in both stores and files that are tied
 * to the address they were stored for.
 */
#include "net/ImageLoader.h"

#include "base/Clock.h"
#include "base/FileManager.h"
#include "base/RunLoop.h"
#include "LocalServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <array>

namespace {

using net::ImageCache;
using net::ImageLoader;

// Encodes a solid square, `side` pixels on each edge, as PNG bytes copied into a string, so the
// same bytes can be served by the server or stored straight into the cache.
std::string png(const ui::Color& color, double side = 8) {
    const auto data = ui::Image::withColor(color, {side, side})->pngData();
    return std::string(data.begin(), data.end());
}

// The colour a view shows in its middle, or clear when it shows nothing.
ui::Color shown(const ui::ImageView& view) {
    // Samples the centre pixel, so the gray placeholder, a null image (clear) and each served
    // colour can all be told apart.
    const auto& image = view.image();
    return image ? image->pixelAt(image->pixelWidth() / 2, image->pixelHeight() / 2) : ui::Color::clear();
}

class ImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts on the real clock with a fresh main loop, so nothing queued by an
        // earlier test runs during this one.
        base::Clock::useReal();
        base::RunLoop::resetMain();
        server.serve("/red.png", png(ui::Color::red()), "image/png");
        server.serve("/blue.png", png(ui::Color::blue()), "image/png");
        server.serve("/green.png", png(ui::Color::rgb(0, 255, 0)), "image/png");
        // A body that comes back with status 200 but decodes to no picture, used by the failure
        // test.
        server.serve("/page.html", "<html></html>", "text/html");
        // Gray, so shown() tells the placeholder apart from red, blue and green.
        placeholder = ui::Image::withColor(ui::Color::gray(), {4, 4});
        loader = makeLoader();
    }
    void TearDown() override {
        // The loader is dropped before the loop is drained, so work it has already posted runs
        // while the server and temporary folder still exist.
        loader.reset();
        base::RunLoop::main().runUntilIdle();
    }
    std::unique_ptr<ImageLoader> makeLoader(uint64_t diskLimit = ImageCache::kDefaultDiskLimit) {
        // Every call uses the same folder, so a second loader finds the first one's files; the
        // restart test relies on this.
        const std::string folder = dir.file("Caches/images");
        return std::make_unique<ImageLoader>(
            std::make_shared<ImageCache>([folder] { return folder; }, ImageCache::kDefaultMemoryLimit, diskLimit));
    }
    // Returns false if `done` has not turned true before runUntil's limit of 5 runs out.
    bool waitFor(const std::function<bool()>& done) { return base::RunLoop::main().runUntil(done, 5); }
    // Gives the view `path` and waits until its load has ended either way.
    bool load(const std::shared_ptr<ui::ImageView>& view, const std::string& path, ImageLoader* with = nullptr) {
        // The completion runs whether the load succeeds or fails, so `ended` marks both; the flag
        // lives on this frame, and that is why load waits here.
        bool ended = false;
        (with ? with : loader.get())->setImage(view, server.url(path), placeholder, [&](const auto&) { ended = true; });
        return waitFor([&] { return ended; });
    }

    testsupport::TempDir dir;
    testsupport::LocalServer server;
    std::shared_ptr<ui::Image> placeholder;
    std::unique_ptr<ImageLoader> loader;
};

TEST_F(ImageLoaderTest, ThePlaceholderShowsUntilThePictureIsIn) {
    // The server withholds every byte until release, so the next check runs while the load is
    // certainly still pending.
    server.hold("/red.png");
    auto view = std::make_shared<ui::ImageView>();
    std::shared_ptr<ui::Image> delivered;
    loader->setImage(view, server.url("/red.png"), placeholder, [&](const auto& image) { delivered = image; });
    // setImage puts the placeholder in place before it returns.
    EXPECT_EQ(view->image(), placeholder);
    server.release("/red.png");
    ASSERT_TRUE(waitFor([&] { return delivered != nullptr; }));
    EXPECT_EQ(view->image(), delivered);
    EXPECT_EQ(shown(*view), ui::Color::red());
}

TEST_F(ImageLoaderTest, OneAddressIsFetchedOnceForEveryViewThatWaits) {
    server.hold("/red.png");
    std::vector<std::shared_ptr<ui::ImageView>> views;
    for (int i = 0; i < 3; ++i) {
        views.push_back(std::make_shared<ui::ImageView>());
        loader->setImage(views.back(), server.url("/red.png"), placeholder);
    }
    server.release("/red.png");
    // Three views waiting on one address must lead to a single request, which hits() confirms
    // below.
    ASSERT_TRUE(waitFor([&] { return loader->loadsInFlight() == 0; }));
    for (const auto& view : views) EXPECT_EQ(shown(*view), ui::Color::red());
    EXPECT_EQ(server.hits("/red.png"), 1);
    // Later views are served from memory at once, without a turn of the loop.
    auto later = std::make_shared<ui::ImageView>();
    loader->setImage(later, server.url("/red.png"), placeholder);
    EXPECT_EQ(shown(*later), ui::Color::red());
    EXPECT_EQ(server.hits("/red.png"), 1);
}

// A cell reused for another video while its old picture is still on the way.
TEST_F(ImageLoaderTest, AReusedViewNeverShowsItsOldAddress) {
    server.hold("/red.png");
    auto reused = std::make_shared<ui::ImageView>();
    auto other = std::make_shared<ui::ImageView>();  // still wants the old address
    bool oldCompletionRan = false;
    // `reused` asks for red and then, through load(), for blue; `other` keeps the red load wanted,
    // so that load still completes afterwards.
    loader->setImage(reused, server.url("/red.png"), placeholder, [&](const auto&) { oldCompletionRan = true; });
    loader->setImage(other, server.url("/red.png"), placeholder);
    ASSERT_TRUE(load(reused, "/blue.png"));
    EXPECT_EQ(shown(*reused), ui::Color::blue());

    server.release("/red.png");
    ASSERT_TRUE(waitFor([&] { return shown(*other) == ui::Color::red(); }));
    // Drains anything the red load posted, so a late red delivery or its completion would have
    // shown up before the checks.
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(shown(*reused), ui::Color::blue());
    EXPECT_FALSE(oldCompletionRan);
}

TEST_F(ImageLoaderTest, ANewAddressBeforeTheOldArrivesNeverShowsTheOld) {
    server.hold("/green.png");
    auto view = std::make_shared<ui::ImageView>();
    loader->setImage(view, server.url("/red.png"), placeholder);
    loader->setImage(view, server.url("/green.png"), placeholder);
    // The red picture is nobody's any more: its load is dropped.
    EXPECT_EQ(loader->loadsInFlight(), 1u);
    // Waiting for the green request to reach the server, then draining the loop, shows that
    // nothing (red included) replaced the placeholder.
    ASSERT_TRUE(waitFor([&] { return server.hits("/green.png") == 1; }));
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(view->image(), placeholder);
    server.release("/green.png");
    ASSERT_TRUE(waitFor([&] { return shown(*view) == ui::Color::rgb(0, 255, 0); }));
}

TEST_F(ImageLoaderTest, TheDiskCacheSurvivesARestart) {
    auto view = std::make_shared<ui::ImageView>();
    ASSERT_TRUE(load(view, "/red.png"));
    ASSERT_EQ(server.hits("/red.png"), 1);
    const std::string file = loader->cache().pathForURL(server.url("/red.png"));
    // The cache file is named by fileNameForURL of the address.
    EXPECT_EQ(base::files::lastPathComponent(file), ImageCache::fileNameForURL(server.url("/red.png")));
    EXPECT_TRUE(base::files::exists(file));

    loader.reset();  // the app quits
    // A new loader with an empty memory store but the same folder; the hit count staying at 1
    // below shows the picture came from disk.
    auto restarted = makeLoader();
    auto fresh = std::make_shared<ui::ImageView>();
    ASSERT_TRUE(load(fresh, "/red.png", restarted.get()));
    EXPECT_EQ(shown(*fresh), ui::Color::red());
    EXPECT_EQ(server.hits("/red.png"), 1);
}

TEST_F(ImageLoaderTest, OnlyHttpAndHttpsAddressesAreFetched) {
    const std::string local = dir.file("local.png");
    ASSERT_TRUE(base::files::writeAtomically(local, png(ui::Color::red())));
    // A file URL, a bare path, a script URL, FTP, an empty string and a scheme with no host are
    // each refused.
    for (const std::string& url : {std::string("file://") + local, local, std::string("javascript:alert(1)"),
                                  std::string("ftp://127.0.0.1/red.png"), std::string(), std::string("http://")}) {
        SCOPED_TRACE(url);
        auto view = std::make_shared<ui::ImageView>();
        bool ended = false;
        // Starts as the placeholder, so the null check proves the completion assigned it.
        std::shared_ptr<ui::Image> delivered = placeholder;
        loader->setImage(view, url, placeholder, [&](const auto& image) {
            ended = true;
            delivered = image;
        });
        // Checked with no wait: a refused address completes with null inside setImage and leaves
        // nothing in flight.
        EXPECT_TRUE(ended);
        EXPECT_EQ(delivered, nullptr);
        EXPECT_EQ(view->image(), placeholder);
        EXPECT_EQ(loader->loadsInFlight(), 0u);
    }
}

TEST_F(ImageLoaderTest, WhatGivesNoPictureKeepsThePlaceholderAndIsNotCached) {
    for (const char* path : {"/missing.png", "/page.html"}) {
        SCOPED_TRACE(path);
        auto view = std::make_shared<ui::ImageView>();
        // LocalServer answers the unserved path with 404; the HTML body decodes to no picture, and
        // in neither case is a file written.
        ASSERT_TRUE(load(view, path));
        EXPECT_EQ(view->image(), placeholder);
        EXPECT_FALSE(base::files::exists(loader->cache().pathForURL(server.url(path))));
    }
}

TEST(ImageCacheTest, EachStoreIsBoundedAndDropsTheLeastRecentlyUsedFirst) {
    testsupport::TempDir dir;
    const auto picture = ui::Image::withColor(ui::Color::red(), {10, 10});  // 400 bytes of pixels
    const std::string bytes = png(ui::Color::red(), 10);
    // The memory limit of 1000 holds two 400-byte pictures, and a third (1200) forces one out; the
    // disk limit allows three files, each counted as its bytes plus 64, so a fourth forces one
    // out.
    ImageCache cache([&] { return dir.path(); }, 1000, 3 * (bytes.size() + 64));
    for (const char* url : {"http://a/1", "http://a/2"}) {
        cache.storeInMemory(url, picture);
        ASSERT_TRUE(cache.storeOnDisk(url, bytes));
    }
    // Using the first makes the second the oldest in both stores.
    ASSERT_TRUE(cache.memoryImage("http://a/1"));
    ASSERT_TRUE(base::files::exists(cache.pathForURL("http://a/1")));
    ::utimensat(AT_FDCWD, cache.pathForURL("http://a/2").c_str(), std::array<timespec, 2>{{{1, 0}, {1, 0}}}.data(), 0);
    ASSERT_TRUE(cache.diskData("http://a/1"));
    cache.storeInMemory("http://a/3", picture);
    // Disk now holds a/1, a/2, a/3 and a/4, one over the limit; a/2 is the oldest, so it goes.
    for (const char* url : {"http://a/3", "http://a/4"}) ASSERT_TRUE(cache.storeOnDisk(url, bytes));

    EXPECT_TRUE(cache.memoryImage("http://a/1"));
    EXPECT_FALSE(cache.memoryImage("http://a/2"));
    EXPECT_TRUE(cache.memoryImage("http://a/3"));
    EXPECT_LE(cache.memoryCost(), 1000u);
    EXPECT_TRUE(cache.diskData("http://a/1"));
    EXPECT_FALSE(cache.diskData("http://a/2"));
    EXPECT_TRUE(cache.diskData("http://a/4"));
    EXPECT_LE(cache.diskUsage(), 3 * (bytes.size() + 64));
}

// Two addresses whose names would collide: the file of one is never taken for the other.
TEST(ImageCacheTest, AFileServesOnlyTheAddressItWasStoredFor) {
    testsupport::TempDir dir;
    ImageCache cache([&] { return dir.path(); });
    ASSERT_TRUE(cache.storeOnDisk("http://a/one.png", "one"));
    // a/one's file now sits at a/two's path; neither address accepts it, which shows a file
    // records the address it was stored for.
    ASSERT_TRUE(base::files::move(cache.pathForURL("http://a/one.png"), cache.pathForURL("http://a/two.png")));
    EXPECT_FALSE(cache.diskData("http://a/two.png"));
    EXPECT_FALSE(cache.diskData("http://a/one.png"));
    ASSERT_TRUE(cache.storeOnDisk("http://a/two.png", "two"));
    EXPECT_EQ(cache.diskData("http://a/two.png"), "two");
}

}  // namespace
