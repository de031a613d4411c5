// The app fed heavy and hostile content: how long the main thread is held at a time (the longest
// a tap would wait to be answered) while each input is taken in, and what the video manager's
// thumbnails keep as the library grows.
//
//   vistrel_bench_hostile                       every case (release build for figures)
//   vistrel_bench_hostile --gtest_filter=*Thumb*  one of them
//
// The app runs headless against the in-process stand-in server, as the tests start it. "Longest
// turn" is the real time of the slowest single call into the main loop (or of the call that hands
// the input over) from the moment the input is given until it has been taken in; work on other
// threads or in other processes does not count, as it holds no tap back.

#include "AppFixture.h"
#include "MediaProbe.h"
#include "base/FileManager.h"
#include "base/Json.h"
#include "base/RunLoop.h"
#include "base/Settings.h"
#include "community/GreatVideosViewControllerNew.h"
#include "community/search/SearchPageViewController.h"
#include "db/DBManager.h"
#include "kits/Feedback.h"
#include "library/VideoListViewController.h"
#include "ui/NavigationController.h"
#include "web/WebView.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The slowest hold of the main thread: `give` once, then the loop's turns until `taken` holds.
double longestTurn(const std::function<void()>& give, const std::function<bool()>& taken, double limit = 300) {
    auto start = Clock::now();
    give();
    double longest = secondsSince(start);
    const auto began = Clock::now();
    while (!taken() && secondsSince(began) < limit) {
        const auto turn = Clock::now();
        base::RunLoop::main().runOnce(0.001);
        longest = std::max(longest, secondsSince(turn));
    }
    if (!taken()) std::printf("  (not taken in within %.0f s)\n", limit);
    return longest;
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

using testsupport::repeated;

class HostileInputBench : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        launch();
    }
};

TEST_F(HostileInputBench, PagesWhoseScriptsOrTagsAreHostile) {
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"script that never ends", "<title>t</title><p>text</p><script>while (true) {}</script>"},
        {"script that eats memory", "<title>t</title><p>text</p><script>var s = 'x'; for (;;) s += s;</script>"},
        {"100,000 nested tags", repeated("<span>", 100000) + "deep"},
    };
    auto view = std::make_shared<web::WebView>(ui::Rect{0, 0, 320, 568});
    for (const auto& c : cases) {
        server.setReply("/static/hostile.html", 200, "text/html; charset=utf-8", c.body);
        const auto start = Clock::now();
        const double held = longestTurn([&] { view->loadRequest(server.baseURL() + "static/hostile.html"); },
                                        [&] { return !view->isLoading(); });
        std::printf("page, %-24s longest turn %7.1f ms, shown after %7.1f ms\n", c.what, held * 1e3,
                    secondsSince(start) * 1e3);
    }
}

TEST_F(HostileInputBench, APhonesPhotoForFeedback) {
    for (const auto& [w, h] : {std::pair{4000, 3000}, std::pair{6000, 4000}}) {
        std::vector<uint32_t> pixels(size_t(w) * size_t(h));
        uint32_t seed = 1;
        for (auto& p : pixels) {
            seed = seed * 1664525u + 1013904223u;
            p = 0xFF000000u | (seed >> 8);
        }
        auto photo = ui::Image::withPixels(w, h, std::move(pixels), 1);
        auto& kit = kits::Feedback::shared();
        const auto start = Clock::now();
        const double held = longestTurn([&] { kit.postPicture(photo); },
                                        [&] { return kit.picturesBeingPrepared() == 0 && kit.requestsInFlight() == 0; });
        std::printf("feedback photo %d x %d: longest turn %7.1f ms, sent after %7.1f ms\n", w, h, held * 1e3,
                    secondsSince(start) * 1e3);
    }
}

TEST_F(HostileInputBench, OneHundredThousandHotWords) {
    base::Settings::shared().set("VideoCDNBaseURL", server.baseURL() + "cdn/");
    base::Json words = base::Json::array();
    for (int i = 0; i < 100000; ++i) words.push_back({{"name", "热词" + std::to_string(i)}});
    server.setReplyBody("/home/Search/keyWordListNew.html",
                        base::Json{{"result", true}, {"data", {{"list", words}}}}.dump());
    auto community = page<GreatVideosViewControllerNew>();
    ASSERT_TRUE(community);
    waitForNetworkIdle();
    driver.settle();
    const auto start = Clock::now();
    std::shared_ptr<SearchPageViewController> search;
    const double held = longestTurn(
        [&] {
            ui::Button sender;
            community->searchAction(sender);
        },
        [&] {
            driver.advance(0.05);
            search = std::dynamic_pointer_cast<SearchPageViewController>(
                community->navigationController()->topViewController());
            return search && search->hotSearchView() != nullptr;
        });
    std::printf("search page, 100,000 hot words: longest turn %7.1f ms, shown after %7.1f ms, %zu words built\n",
                held * 1e3, secondsSince(start) * 1e3, search ? search->hotSearchView()->wordButtons().size() : 0);
}

// The video manager with `rows` recordings, scrolled to the end and back: what its thumbnails and
// the process hold afterwards.
class ThumbnailBench : public HostileInputBench {
protected:
    void measure(int rows, const std::string& movie) {
        auto& db = DBManager::instance().initWithDBName("myDATABASE");
        db.deleteWithTable("localVideos");
        const std::string folder = VideoListViewController::videoFolder();
        for (int i = 0; i < rows; ++i) {
            const std::string name = "row" + std::to_string(i) + ".mov";
            ASSERT_TRUE(db.insertWithTable("localVideos", {{"name", name},
                                                           {"originPath", movie},
                                                           {"lengthString", "00:02"},
                                                           {"length", "2"},
                                                           {"size", "1000"},
                                                           {"coverPath", ""},
                                                           {"coverTime", "0"},
                                                           {"createDate", "2015-06-01_10_20_30"},
                                                           {"uploadSeccuss", "0"}}));
        }
        auto list = page<VideoListViewController>();
        ASSERT_TRUE(list);
        list->refreshTableView();
        driver.advance(1);
        driver.settle();
        const long before = residentKiB();
        auto& table = *list->tableView();
        double held = 0;
        auto showsPictures = [&] {
            driver.settle();
            for (const auto& path : table.indexPathsForVisibleRows()) {
                const auto& item = list->videoItemArray()[size_t(path.row)];
                if (!item->videoCover) return false;
            }
            return true;
        };
        // A screenful at a time, each shown with its pictures before the next.
        for (int row = 0; row < rows; row += 4) {
            table.scrollToRowAtIndexPath(ui::IndexPath::forRow(row, 0), ui::TableViewScrollPosition::Top, false);
            held = std::max(held, longestTurn([] {}, showsPictures));
        }
        for (int row = rows - 1; row >= 0; row -= 4) {
            table.scrollToRowAtIndexPath(ui::IndexPath::forRow(row, 0), ui::TableViewScrollPosition::Top, false);
            held = std::max(held, longestTurn([] {}, showsPictures));
        }
        size_t pictures = 0;
        for (const auto& item : list->videoItemArray()) pictures += item->videoCover != nullptr;
        std::printf("video manager, %4d recordings scrolled down and back: %3zu pictures kept, %6.1f MB of thumbnails, "
                    "resident %+7.1f MB, longest turn %6.1f ms\n",
                    rows, pictures, double(list->thumbnailBudget().bytesHeld()) / (1 << 20),
                    double(residentKiB() - before) / 1024, held * 1e3);
    }
};

TEST_F(ThumbnailBench, TwoHundredThenAThousandRecordings) {
    const std::string movie = base::files::join(VideoListViewController::videoFolder(), "scene.mov");
    ASSERT_TRUE(base::files::createDirectory(VideoListViewController::videoFolder()));
    // Large enough for the largest thumbnail the list makes (480 × 270), small enough to decode quickly.
    ASSERT_TRUE(mediaprobe::writeSceneMovie(movie, {.fps = 8, .frames = 16, .width = 640, .height = 360}));
    measure(200, movie);
    measure(1000, movie);
}

}  // namespace
