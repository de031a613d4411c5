// The cloud page of the video manager against the stand-in server: paging, failures, late
// replies, edit-mode deletion, playing, sharing and signing in from the page.
#include "VideoListFixture.h"

#include "base/NotificationCenter.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "common/NVAlterview.h"
#include "common/NetActivityIndicator.h"
#include "kits/Sharing.h"
#include "library/player/VideoPlayerViewController.h"
#include "net/HttpClient.h"
#include "net/ServerReply.h"
#include "ui/MoviePlayerViewController.h"
#include "ui/NavigationController.h"
#include "ui/RefreshFooter.h"
#include "ui/RefreshHeader.h"

#include "account/PhoneLoginViewController.h"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using devserver::Fault;

// The list endpoint: tests filter the server's request log by this path to read which page each
// request named.
constexpr const char* kListPath = "home/video/authorVideoList.html";
// The deletion endpoint: tests count its requests and read their qn_key and url query values.
constexpr const char* kDeletePath = "home/video/displayVideo.html";

// Helpers over VideoListTest's list, server and driver that drive the cloud page and read back
// what it asked for and shows.
class CloudVideosTest : public VideoListTest {
protected:
    // Sets the two user-defaults keys that signOut clears; a list request made afterwards carries
    // this member as member_id, as the last check of the paging test shows.
    void signInAs(const std::string& member) {
        auto& defaults = base::UserDefaults::standard();
        defaults.setBool("user_islogin", true);
        defaults.setString("user_id", member);
    }
    // Clears both keys, leaving user_id as an empty string rather than removing it.
    void signOut() {
        auto& defaults = base::UserDefaults::standard();
        defaults.setBool("user_islogin", false);
        defaults.setString("user_id", "");
    }
    // Shows the cloud page as a tap on its title does.
    void showCloudPage() {
        // Page index 1 is the cloud page (the toolbar test checks segmentedPagerIndex is 1);
        // scrolling without animation means one settle is enough.
        list->segmentedPager()->scrollToPage(1, false);
        driver.settle();
    }
    // Runs until no list or delete request is on its way and the page has taken the replies in.
    void settleReplies() {
        // An ASSERT inside a void helper only returns from the helper: gtest records the failure,
        // but the calling test goes on to its next line.
        ASSERT_TRUE(waitFor([] { return HttpClient::instance().requestsInFlight() == 0; }));
        driver.settle();
    }
    // Kinds as the step table uses them: 0 and 1 ask for page 1 and replace the list, while 2 asks
    // for the page after the current one and appends.
    void ask(int32_t kind) {
        list->queryCloudVideoList(kind);
        settleReplies();
    }
    // Reads the fixture's own server; LongCloudListTest points the app elsewhere and uses
    // pagesAsked instead.
    std::vector<std::string> listPagesAsked() const {
        std::vector<std::string> pages;
        for (const auto& r : server.requestsTo(kListPath)) pages.push_back(r.queryValue("page"));
        return pages;
    }
    std::vector<int32_t> tags() const {
        std::vector<int32_t> out;
        for (const auto& video : list->cloudVideoArray()) out.push_back(video->tag);
        return out;
    }
    // Settles first so a scroll just requested has laid out its cells; cellForRowAtIndexPath gives
    // null for a row off screen, which is why callers scroll to the row and assert the cell.
    std::shared_ptr<CloudVideoListCell> cloudCell(int row) {
        driver.settle();
        return std::dynamic_pointer_cast<CloudVideoListCell>(
            list->cloudTableView()->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
    }
    // Returns the index of the first matching video in cloudVideoArray, or -1 when none matches;
    // callers assert the result is at least 0.
    int rowWhere(const std::function<bool(const CloudVideoCellModel&)>& match) const {
        const auto& videos = list->cloudVideoArray();
        for (size_t i = 0; i < videos.size(); ++i)
            if (match(*videos[i])) return int(i);
        return -1;
    }
    // Empties the tip label so a tip left from an earlier step cannot satisfy the next
    // expectation, and so an expected empty tip proves that none was shown.
    void clearTip() { appDelegate->label()->setText(""); }
};

// A stand-in server whose member "2001" has 23 videos (pages of 10, 10 and 3), beside the sample
// data of the other members.
class LongCloudListTest : public CloudVideosTest {
protected:
    // Builds a private copy of the default service data in a temp folder and adds member 2001's
    // long list there, so the default data folder is never written.
    void SetUp() override {
        CloudVideosTest::SetUp();
        const fs::path source = devserver::DevServer::defaultDataDir();
        fs::create_directories(fs::path(data.path()) / "service");
        for (const auto& entry : fs::directory_iterator(source / "service"))
            fs::copy_file(entry.path(), fs::path(data.path()) / "service" / entry.path().filename());
        // The static folder is linked rather than copied, since only the service JSON changes.
        fs::create_directory_symlink(source / "static", fs::path(data.path()) / "static");
        std::ifstream in(source / "service" / "videos.json");
        base::Json videos = base::Json::parse(in);
        // 23 entries give pages of 10, 10 and 3, which are the row counts 10, 20 and 23 in the
        // step table.
        for (int i = 0; i < 23; ++i) {
            char time[32];
            // The upload time falls by a day as i rises, so each later entry is older; the
            // load-more test relies on this when it expects row 10 to be entry 10.
            std::snprintf(time, sizeof time, "2016-01-%02d 10:00", 28 - i);
            videos.push_back({{"id", std::to_string(5000 + i)}, {"name", "长列表" + std::to_string(i)},
                              {"flagPath", ""}, {"time_length", "60"}, {"flower_count", "0"},
                              {"comment_count", "0"}, {"view_count", "0"}, {"url", ""},
                              {"qn_key", "long" + std::to_string(i) + ".mp4"}, {"upload_time", time},
                              {"member_id", "2001"}});
        }
        // Written before longServer is constructed on the same folder.
        std::ofstream(fs::path(data.path()) / "service" / "videos.json") << videos.dump();
        longServer = std::make_unique<devserver::DevServer>(data.path());
        ASSERT_TRUE(longServer->start());
        // Points the app at longServer; the fixture's own server sees no list requests in these
        // tests.
        base::Settings::shared().set("ServiceBaseURL", longServer->baseURL());
        // Signed in here, so every test of this fixture asks for member 2001.
        signInAs("2001");
    }
    void TearDown() override {
        // longServer is null when SetUp stopped before creating it.
        if (longServer) longServer->stop();
        CloudVideosTest::TearDown();
    }
    std::vector<std::string> pagesAsked() const {
        std::vector<std::string> pages;
        for (const auto& r : longServer->requestsTo(kListPath)) pages.push_back(r.queryValue("page"));
        return pages;
    }

    // Declared before longServer, so members are destroyed in reverse order: the server goes
    // before its data folder is deleted.
    testsupport::TempDir data;
    std::unique_ptr<devserver::DevServer> longServer;
};

// Runs one request per step and checks what was asked, the rows held, the page counter, the
// recorded kind, the tip and both refresh strips.
TEST_F(LongCloudListTest, KindsAskForTheirPageAndAFailedOrEmptyLoadMoreStepsBack) {
    struct Step {
        int32_t kind;
        Fault fault;
        const char* asked;  // the page the request named
        size_t rows;
        // The page counter after the reply: a failed or empty load-more leaves it where it was, so
        // the same page is asked for again next time.
        int32_t pageAfter;
        // An empty string means no tip may show.
        const char* tip;
    };
    // Trace: after pages 1, 2 and 3 (10, 20, 23 rows), page 4 is empty and the counter stays at 3.
    // The two failures still ask for page 4. A refresh returns to 10 rows. A failed page 2 keeps
    // page 1, so the next try asks for 2 again. A failed refresh keeps the 20 rows.
    const Step steps[] = {
        {0, Fault::None, "1", 10, 1, ""},
        {2, Fault::None, "2", 20, 2, ""},
        {2, Fault::None, "3", 23, 3, ""},
        {2, Fault::None, "4", 23, 3, "已经加载全部了哦"},
        {2, Fault::DropConnection, "4", 23, 3, "获取云端视频失败"},
        {2, Fault::NotJson, "4", 23, 3, "获取云端视频失败"},  // an error page is no reply
        {1, Fault::None, "1", 10, 1, ""},
        {2, Fault::DropConnection, "2", 10, 1, "获取云端视频失败"},
        {2, Fault::None, "2", 20, 2, ""},  // the page after the failure is not skipped
        {1, Fault::DropConnection, "1", 20, 1, "获取云端视频失败"},  // a failed refresh keeps the list
    };
    int index = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        // Faults and the log are reset for each step, so pagesAsked holds exactly this step's
        // single request.
        longServer->clearFaults();
        if (step.fault != Fault::None) longServer->setFault(kListPath, step.fault);
        longServer->clearLog();
        clearTip();
        ask(step.kind);
        EXPECT_EQ(pagesAsked(), std::vector<std::string>{step.asked});
        EXPECT_EQ(list->cloudVideoArray().size(), step.rows);
        EXPECT_EQ(list->page(), step.pageAfter);
        // rfType records the kind of the last request, even one that failed.
        EXPECT_EQ(list->rfType(), step.kind);
        EXPECT_EQ(tip(), step.tip);
        // The table's row count is checked as well, so the model and the view agree.
        EXPECT_EQ(list->cloudTableView()->tableView()->numberOfRowsInSection(0), int(step.rows));
        // Neither strip may be left spinning after a reply, whether it succeeded or failed.
        for (auto strip : {std::shared_ptr<ui::RefreshView>(ui::RefreshHeader::of(*list->cloudTableView()->tableView())),
                           std::shared_ptr<ui::RefreshView>(ui::RefreshFooter::of(*list->cloudTableView()->tableView()))}) {
            ASSERT_TRUE(strip);
            EXPECT_FALSE(strip->isRefreshing());
        }
    }
    // After the last clearLog the only logged request is step 9's, and it still names the
    // signed-in member.
    EXPECT_EQ(longServer->requestsTo(kListPath).front().queryValue("member_id"), "2001");
}

// The same paging as above, driven by the driver's gestures on the table instead of direct calls.
TEST_F(LongCloudListTest, PullsFromTheListItselfRefreshAndLoadMore) {
    showCloudPage();
    settleReplies();
    ASSERT_EQ(list->cloudVideoArray().size(), 10u);
    auto table = list->cloudTableView()->tableView();
    ASSERT_TRUE(driver.loadMore(*table));
    settleReplies();
    EXPECT_EQ(list->cloudVideoArray().size(), 20u);
    // Page 2 begins with entry 10, so the pages join with no gap and no overlap.
    EXPECT_EQ(list->cloudVideoArray()[10]->name, "长列表10");
    ASSERT_TRUE(driver.pullToRefresh(*table));
    settleReplies();
    EXPECT_EQ(list->cloudVideoArray().size(), 10u);
    // Showing the page asked for 1, the load-more gesture for 2, and the pull-down for 1.
    EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "1"}));
}

TEST_F(LongCloudListTest, OverlappingRequestsNeitherAppendTwiceNorLetALatePageReplaceTheList) {
    ask(0);
    ASSERT_EQ(list->cloudVideoArray().size(), 10u);

    // A load-more held back by the server, then a pull-down: the late page 2 belongs to a list
    // the refresh replaced.
    longServer->setFault(kListPath, Fault::Delay, 1.5);
    // The load-more is held back 1.5 seconds; clearing the fault before the refresh lets the
    // refresh reply arrive first.
    list->queryCloudVideoList(2);
    longServer->clearFaults();
    list->queryCloudVideoList(1);
    settleReplies();
    // The late page 2 is neither appended nor allowed to replace the list: 10 rows and page 1
    // remain.
    EXPECT_EQ(list->cloudVideoArray().size(), 10u);
    EXPECT_EQ(list->page(), 1);

    // A pull-up while a pull-down is on its way asks for nothing.
    longServer->clearLog();
    longServer->setFault(kListPath, Fault::Delay, 1.5);
    // The refresh is delayed, so it is still in flight when the load-more is made, and the
    // load-more sends no request.
    list->queryCloudVideoList(1);
    list->queryCloudVideoList(2);
    settleReplies();
    EXPECT_EQ(pagesAsked(), std::vector<std::string>{"1"});
    EXPECT_EQ(list->cloudVideoArray().size(), 10u);
    // Row 0 is still the first entry, so nothing reordered or replaced the list.
    EXPECT_EQ(list->cloudVideoArray()[0]->name, "长列表0");
    EXPECT_EQ(list->page(), 1);
}

TEST_F(CloudVideosTest, RowsShowTheServersFieldsAndHeightsFollowTheScreen) {
    signInAs("1001");
    showCloudPage();
    settleReplies();
    ASSERT_EQ(list->cloudVideoArray().size(), 10u);
    // The row whose tag is 1001 in member 1001's sample data; its fields are pinned by the asserts
    // below.
    const int row = rowWhere([](const CloudVideoCellModel& v) { return v.tag == 1001; });
    ASSERT_GE(row, 0);
    list->cloudTableView()->tableView()->scrollToRowAtIndexPath(ui::IndexPath::forRow(row, 0),
                                                               ui::TableViewScrollPosition::Top, false);
    auto cell = cloudCell(row);
    ASSERT_TRUE(cell);
    // dateLable carries the video's name and title carries the upload line, as these asserts pin
    // them.
    EXPECT_EQ(cell->dateLable->text(), "《星海守卫》第三关无伤通关");
    EXPECT_EQ(cell->title->text(), "上传于:2015-11-01 08:00");
    EXPECT_EQ(cell->timeLable->text(), "06:06");
    EXPECT_EQ(cell->playCountLable->text(), "播放:6428");
    EXPECT_EQ(cell->commentCountLable->text(), "评论:333");
    EXPECT_EQ(cell->praiseCountLable->text(), "点赞:1617");
    EXPECT_EQ(cell->shareCountLable->text(), "分享:0");
    EXPECT_TRUE(cell->selectBtn->isHidden());
    // The counts end clear of the share button below them, not against it.
    cell->layoutIfNeeded();
    // At least 4 points must separate the bottom of the counts from the top of the share button.
    EXPECT_LE(cell->shareCountLable->frame().maxY() + 4, cell->shareBtn->frame().minY());

    struct Height {
        double screen, row;
    };
    // At 480 and 568 the cloud row is 136 high; taller screens scale 126 by height/568, e.g. 667 ×
    // 126 / 568 ≈ 147.96 and 736 × 126 / 568 ≈ 163.27.
    for (const Height h : {Height{480, 136}, Height{568, 136}, Height{667, 667.0 * 126 / 568}, Height{736, 736.0 * 126 / 568}}) {
        SCOPED_TRACE(h.screen);
        EXPECT_DOUBLE_EQ(CloudTableView::rowHeightForScreenHeight(h.screen), h.row);
    }
    // The list controller's own rule gives 126 at 568, unlike the cloud table's 136.
    EXPECT_DOUBLE_EQ(VideoListViewController::rowHeightForScreenHeight(568), 126);
}

TEST_F(CloudVideosTest, SignedOutTheCloudPageAsksToSignInAndOffersTheChooser) {
    signOut();
    showCloudPage();
    // Signed out, the page shows the sign-in tip and sends no list request.
    EXPECT_EQ(tip(), "请先登录");
    EXPECT_TRUE(server.requestsTo(kListPath).empty());
    auto chooser = driver.findType<NVAlterview>();
    ASSERT_TRUE(chooser);
    // The chooser's top button pushes the phone sign-in page onto the navigation stack.
    ASSERT_TRUE(driver.tap(*chooser->topbtn()));
    advance(1);
    driver.settle();
    auto* nav = list->navigationController();
    ASSERT_TRUE(nav);
    EXPECT_TRUE(std::dynamic_pointer_cast<PhoneLoginViewController>(nav->topViewController()));

    // Signed in there, the user comes back to their videos, not to an empty page.
    signInAs("1001");
    // Popping back after signing in makes the page ask once, for page 1, and fill 10 rows.
    nav->popViewController(false);
    driver.settle();
    settleReplies();
    EXPECT_EQ(listPagesAsked(), std::vector<std::string>{"1"});
    EXPECT_EQ(list->cloudVideoArray().size(), 10u);
}

TEST_F(CloudVideosTest, ASocialSignInFromTheChooserStoresTheMemberWithoutSexAndLoadsTheList) {
    signOut();
    showCloudPage();
    auto chooser = driver.findType<NVAlterview>();
    ASSERT_TRUE(chooser);
    // The chooser's left button starts a sign-in through the sharing kit; confirming its pending
    // request stands in for the user approving it.
    ASSERT_TRUE(driver.tap(*chooser->leftbtn()));
    driver.settle();
    ASSERT_TRUE(kits::Sharing::shared().answerPendingRequest(kits::SharingAnswer::Confirm));
    // Waits until the list request is logged, then for every reply to be taken in.
    ASSERT_TRUE(waitFor([&] { return !server.requestsTo(kListPath).empty(); }));
    settleReplies();

    auto& defaults = base::UserDefaults::standard();
    EXPECT_TRUE(defaults.boolForKey("user_islogin"));
    // The nickname comes from the sharing kit's confirmed answer.
    EXPECT_EQ(defaults.stringForKey("user_nickname"), "QQ玩家");
    const std::string id = defaults.stringForKey("user_id").value_or("");
    EXPECT_FALSE(id.empty());
    // Neither sex key is written.
    EXPECT_FALSE(defaults.hasKey("user_sex"));
    EXPECT_FALSE(defaults.hasKey("sex"));
    EXPECT_EQ(tip(), "登录成功");
    const auto asked = server.requestsTo(kListPath);
    ASSERT_EQ(asked.size(), 1u);
    // The list asks for the id just stored, page 1.
    EXPECT_EQ(asked[0].queryValue("member_id"), id);
    EXPECT_EQ(asked[0].queryValue("page"), "1");
}

TEST_F(CloudVideosTest, ARefusedSocialSignInStoresNothing) {
    signOut();
    // The sign-in endpoint answers with a false result.
    server.setFault("home/member/login.html", Fault::ResultFalse);
    list->openLogin(kits::kSharingQQ);
    driver.settle();
    ASSERT_TRUE(kits::Sharing::shared().answerPendingRequest(kits::SharingAnswer::Confirm));
    ASSERT_TRUE(waitFor([&] { return !server.requestsTo("home/member/login.html").empty(); }));
    // A refused sign-in shows the list-failure tip, as asserted here.
    ASSERT_TRUE(waitFor([&] { return tip() == "获取云端视频失败"; }));
    auto& defaults = base::UserDefaults::standard();
    EXPECT_FALSE(defaults.boolForKey("user_islogin"));
    EXPECT_EQ(defaults.stringForKey("user_id").value_or(""), "");
    EXPECT_FALSE(defaults.hasKey("user_nickname"));
    // Nothing is stored and no list is asked for.
    EXPECT_TRUE(server.requestsTo(kListPath).empty());
}

TEST_F(CloudVideosTest, AVideoWithAKeyStreamsFromTheCdnAndOneWithoutPlaysItsAddressInThePlayerPage) {
    // The CDN base points at the test server, so the expected movie URL is known.
    base::Settings::shared().set("VideoCDNBaseURL", server.baseURL() + "cdn/");
    signInAs("1001");
    showCloudPage();
    settleReplies();
    struct Case {
        bool keyed;
    };
    for (const Case c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.keyed);
        // The keyed case takes the first row with a non-empty qn_key, the other case the first row
        // without one.
        const int row = rowWhere([&](const CloudVideoCellModel& v) { return v.qn_key.empty() != c.keyed; });
        ASSERT_GE(row, 0);
        const auto video = list->cloudVideoArray()[size_t(row)];
        list->cloudTableView()->tableView()->scrollToRowAtIndexPath(ui::IndexPath::forRow(row, 0),
                                                                   ui::TableViewScrollPosition::Top, false);
        auto cell = cloudCell(row);
        ASSERT_TRUE(cell);
        cell->videoBtn->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        // Looked at before the player has had a chance to give up on a movie the store lacks.
        auto presented = mainController().presentedViewController();
        ASSERT_TRUE(presented);
        if (c.keyed) {
            auto player = std::dynamic_pointer_cast<ui::MoviePlayerViewController>(presented);
            ASSERT_TRUE(player);
            // The movie URL is the CDN base and qn_key joined with nothing between them.
            EXPECT_EQ(player->moviePlayer()->contentURL(),
                      base::Settings::shared().get("VideoCDNBaseURL") + video->qn_key);
        } else {
            auto page = std::dynamic_pointer_cast<VideoPlayerViewController>(presented);
            ASSERT_TRUE(page);
            // A keyless video opens the player page with an empty key and the record's url and
            // name.
            EXPECT_EQ(page->qnKey(), "");
            EXPECT_EQ(page->videoUrl(), video->url);
            EXPECT_EQ(page->mytitle(), video->name);
        }
        // Dismissed and time advanced so the next case presents onto a clear controller.
        presented->dismissViewController(false);
        advance(1);
    }
}

TEST_F(CloudVideosTest, SharingTitlesTheMomentsShareByNameAndGivesOnlySinaWeiboTheLinkInItsText) {
    signInAs("1001");
    showCloudPage();
    settleReplies();
    const int row = rowWhere([](const CloudVideoCellModel& v) { return v.tag == 1001; });
    ASSERT_GE(row, 0);
    const auto video = list->cloudVideoArray()[size_t(row)];
    // Every share carries this link: VideoPageBaseURL followed by qn_key.
    const std::string link = base::Settings::shared().get("VideoPageBaseURL") + video->qn_key;
    const std::string text = VideoListViewController::kShareText;
    struct Case {
        int menuTag;
        int target;
        std::string title;
        std::string text;
    };
    // Only menu tag 1 is titled with the video's name, and only tag 4 has the link appended to its
    // text; the others use the fixed title and text.
    const Case cases[] = {
        {0, 22, "精彩视频分享", text},
        {1, 23, video->name, text},
        {2, 998, "精彩视频分享", text},
        {3, 6, "精彩视频分享", text},
        {4, 1, "精彩视频分享", text + link},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menuTag);
        list->cloudTableView()->tableView()->scrollToRowAtIndexPath(ui::IndexPath::forRow(row, 0),
                                                                   ui::TableViewScrollPosition::Top, false);
        auto cell = cloudCell(row);
        ASSERT_TRUE(cell);
        // Both the touch-down and touch-up-inside events are sent, as one tap would send them.
        cell->shareBtn->sendActionsForControlEvents(ui::ControlEventTouchDown | ui::ControlEventTouchUpInside);
        driver.settle();
        auto menu = list->shareMenu();
        ASSERT_TRUE(menu);
        auto target = menu->targetButton(c.menuTag);
        ASSERT_TRUE(target);
        target->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        EXPECT_EQ(list->shareType(), uint32_t(c.target));
        EXPECT_FALSE(list->shareMenu()) << "the menu gives the window back once it goes";
        driver.settle();
        // Confirms the kit's pending share; the kit then records it in shares().
        ASSERT_TRUE(kits::Sharing::shared().answerPendingRequest(kits::SharingAnswer::Confirm));
        advance(1);
        const auto shares = kits::Sharing::shared().shares();
        ASSERT_FALSE(shares.empty());
        const auto& share = shares.back();
        EXPECT_EQ(base::json::integer(share, "target"), c.target);
        EXPECT_EQ(base::json::text(share, "title"), c.title);
        EXPECT_EQ(base::json::text(share, "text"), c.text);
        EXPECT_EQ(base::json::text(share, "url"), link);
        advance(1);
    }
}

TEST_F(CloudVideosTest, DeletingAsksByKeyOrElseByAddressAndSaysWhenTheServerRefuses) {
    signInAs("1001");
    showCloudPage();
    settleReplies();
    // One keyed row and one keyless row, so both ways of naming a deletion are exercised.
    const int keyed = rowWhere([](const CloudVideoCellModel& v) { return !v.qn_key.empty(); });
    const int keyless = rowWhere([](const CloudVideoCellModel& v) { return v.qn_key.empty(); });
    ASSERT_GE(keyed, 0);
    ASSERT_GE(keyless, 0);
    const auto first = list->cloudVideoArray()[size_t(keyed)];
    const auto second = list->cloudVideoArray()[size_t(keyless)];

    // With a null sender this enters edit mode; picking two rows sets the title count to 2.
    list->rightItemAction(nullptr);
    list->didSelectRowAtIndex(keyed);
    list->didSelectRowAtIndex(keyless);
    EXPECT_EQ(list->titleLabel()->text(), "选中了2个视频");
    EXPECT_EQ(list->deleteBtn()->currentTitle(), "清除记录");
    // Edit mode ends as soon as the delete is sent, before any reply.
    list->deleteAction(*list->deleteBtn());
    EXPECT_FALSE(list->isEditorFlag());
    // Both deletions go out at once on their own connections, so they may reach the server in either
    // order, and each reply asks for the list again: wait until both are answered and the list holds
    // what the server has left.
    ASSERT_TRUE(waitFor([&] {
        // Done once both deletions are logged, nothing is in flight, and the refetched list has
        // lost the two rows (10 − 2 = 8).
        return server.requestsTo(kDeletePath).size() >= 2 && HttpClient::instance().requestsInFlight() == 0 &&
               list->cloudVideoArray().size() <= 8;
    }));
    driver.settle();

    const auto asked = server.requestsTo(kDeletePath);
    ASSERT_EQ(asked.size(), 2u);
    // Arrival order is not fixed, so the request carrying qn_key is taken as the keyed one.
    const bool keyFirst = asked[0].hasQuery("qn_key");
    const auto& byKey = asked[keyFirst ? 0 : 1];
    const auto& byAddress = asked[keyFirst ? 1 : 0];
    EXPECT_EQ(byKey.queryValue("qn_key"), first->qn_key);
    EXPECT_FALSE(byKey.hasQuery("url"));
    EXPECT_FALSE(byAddress.hasQuery("qn_key"));
    EXPECT_EQ(byAddress.queryValue("url"), second->url);
    // Neither request names the video by id.
    for (const auto& request : asked) EXPECT_FALSE(request.hasQuery("id"));
    EXPECT_EQ(tip(), "删除成功");
    EXPECT_EQ(list->cloudVideoArray().size(), 8u);
    EXPECT_EQ(rowWhere([&](const CloudVideoCellModel& v) { return v.tag == first->tag || v.tag == second->tag; }), -1);

    // A refused deletion shows the failure tip and leaves all 8 rows in place.
    server.setFault(kDeletePath, Fault::ResultFalse);
    list->rightItemAction(nullptr);
    list->didSelectRowAtIndex(0);
    list->deleteAction(*list->deleteBtn());
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(kDeletePath).size() >= 3; }));
    settleReplies();
    EXPECT_EQ(tip(), "删除失败");
    EXPECT_EQ(list->cloudVideoArray().size(), 8u);
}

TEST_F(CloudVideosTest, ARefreshInEditModeEmptiesTheSelectionSoNothingElseIsDeleted) {
    signInAs("1001");
    showCloudPage();
    settleReplies();
    const auto table = list->cloudTableView()->tableView();
    // Entering edit mode removes both refresh strips.
    list->rightItemAction(nullptr);
    EXPECT_FALSE(ui::RefreshHeader::of(*table)) << "no pull-down while rows are being picked";
    EXPECT_FALSE(ui::RefreshFooter::of(*table));
    list->didSelectRowAtIndex(3);
    ASSERT_EQ(list->cloudTableView()->selectArray().size(), 1u);
    EXPECT_TRUE(cloudCell(3)->selectBtn->isSelected());

    // A reply that replaces the list (a sign-in, an upload's fresh list) lands in edit mode.
    ask(1);
    // A replacing reply that lands in edit mode empties the selection, resets the title count to 0
    // and clears the row's mark.
    EXPECT_EQ(list->titleLabel()->text(), "选中了0个视频");
    EXPECT_TRUE(list->cloudTableView()->selectArray().empty());
    EXPECT_FALSE(cloudCell(3)->selectBtn->isSelected());
    // Deleting with an empty selection sends no delete request.
    list->deleteAction(*list->deleteBtn());
    settleReplies();
    EXPECT_TRUE(server.requestsTo(kDeletePath).empty());
    // Both strips are back once deleteAction has run.
    EXPECT_TRUE(ui::RefreshHeader::of(*table));
    EXPECT_TRUE(ui::RefreshFooter::of(*table));
}

TEST_F(CloudVideosTest, SignOutEmptiesTheListAndItsLateReplyDoesNotFillIt) {
    signInAs("1001");
    showCloudPage();
    settleReplies();
    ASSERT_EQ(list->cloudVideoArray().size(), 10u);

    // A refresh is held back, then sign-out is announced while it is still pending.
    server.setFault(kListPath, Fault::Delay, 1.5);
    list->queryCloudVideoList(1);
    signOut();
    base::NotificationCenter::defaultCenter().post(VideoListViewController::kLoginOutNotification);
    // Once the notification is handled, the list and table are empty and the activity indicator
    // has stopped, even though the request has not yet been answered.
    runUntilIdle();
    EXPECT_TRUE(list->cloudVideoArray().empty());
    EXPECT_EQ(list->cloudTableView()->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_FALSE(NetActivityIndicator::instance().activityIndicatorView()->isAnimating());
    // When the late reply lands, the list stays empty.
    settleReplies();
    EXPECT_TRUE(list->cloudVideoArray().empty());
}

// The broken replies of the list's own corpus, read the way the page reads them: under the
// sanitizers no reply may crash or overflow a read, and every row comes from an object of the list.
TEST(CloudVideoCellModelTest, BrokenListRepliesGiveOnlyTheirVideoObjects) {
    // Two corpus files of broken replies, read one JSON line at a time.
    for (const char* name : {"18", "any"}) {
        // Binary mode keeps each line's bytes as written; VISTREL_SOURCE_DIR is a build-time path.
        std::ifstream in(std::string(VISTREL_SOURCE_DIR) + "/tests/fuzz/replies/" + name + ".jsonl", std::ios::binary);
        int lines = 0;
        for (std::string line; std::getline(in, line); ++lines) {
            // The trace shows at most the first 160 characters of the failing line.
            SCOPED_TRACE(line.substr(0, 160));
            const ServerReply reply(HttpClient::replyJson(line));
            const base::Json& list = base::json::array(reply.data());
            size_t objects = 0;
            // Entries that are not objects yield no row, so the row count must equal the object
            // count.
            for (const auto& entry : list) objects += entry.is_object() ? 1 : 0;
            const auto videos = CloudVideoCellModel::listFromJson(list);
            ASSERT_EQ(videos.size(), objects);
            for (size_t i = 0; i < videos.size(); ++i) EXPECT_TRUE(videos[i]->flag.empty()) << "the list's flag is not the record's";
        }
        // A missing or empty file reads zero lines, so a wrong path fails here instead of passing
        // silently.
        EXPECT_GT(lines, 0) << name;
    }
}

}  // namespace
