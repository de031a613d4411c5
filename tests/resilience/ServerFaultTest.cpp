// The stand-in server dropped, slowed past the time-out and answering what is no reply, while a
// user works in each tab: the user is told (a tip), no spinner is left turning, nothing of the
// failed request is kept, and the same action works once the server is back.

#include "AppFixture.h"
#include "MediaProbe.h"
#include "account/LoginViewController.h"
#include "account/PhoneLoginViewController.h"
#include "account/SignedInUser.h"
#include "base/FileManager.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "common/NetActivityIndicator.h"
#include "community/GreatVideosViewControllerNew.h"
#include "db/DBManager.h"
#include "feedback/ZLFeedbackViewController.h"
#include "feedback/ZLPostTableViewCell.h"
#include "help/FAQViewControllerNew.h"
#include "kits/Feedback.h"
#include "kits/Sharing.h"
#include "library/LocalVideoListCell.h"
#include "library/VideoListViewController.h"
#include "net/HttpClient.h"
#include "net/ImageLoader.h"
#include "publish/SharePageViewController.h"
#include "publish/VideoUploadToQiniu.h"
#include "recording/home/HomeViewController.h"
#include "settings/AboutAppViewController.h"
#include "settings/IntroduceViewController.h"
#include "settings/SettingViewController.h"
#include "share/ShareMenu.h"
#include "ui/AlertView.h"
#include "ui/ModalView.h"
#include "ui/NavigationController.h"
#include "ui/RefreshFooter.h"
#include "ui/RefreshHeader.h"
#include "ui/SegmentedPager.h"

#include <gtest/gtest.h>

namespace {

using devserver::Fault;

struct FaultCase {
    const char* name;
    Fault fault;
    bool timesOut;
};
const FaultCase kFaults[] = {
    {"dropped connection", Fault::DropConnection, false},
    {"slowed past the time-out", Fault::Delay, true},
    {"HTML page in place of a reply", Fault::NotJson, false},
    {"empty reply", Fault::EmptyBody, false},
};

class ServerFaultTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The slowed server holds its reply far longer than the client waits.
        HttpClient::instance().setTimeOutSeconds(0.3);
    }
    void TearDown() override {
        server.clearFaults();
        VideoUploadToQiniu::instance().CancleUpload();
        waitFor([] {
            return net::ImageLoader::shared().loadsInFlight() == 0 &&
                   VideoUploadToQiniu::instance().uploadsInFlight() == 0 &&
                   kits::Feedback::shared().requestsInFlight() == 0;
        });
        VideoUploadToQiniu::instance().setMydelegate({});
        HttpClient::instance().setTimeOutSeconds(HttpClient::kDefaultTimeOutSeconds);
        AppTest::TearDown();
    }

    void setFault(const char* path, const FaultCase& c) { server.setFault(path, c.fault, 30); }
    void clearTip() { appDelegate->label()->setText(""); }
    void settleNetwork() {
        waitForNetworkIdle();
        driver.settle();
    }
    void signIn(const std::string& member) {
        auto& defaults = base::UserDefaults::standard();
        defaults.setBool(SignedInUser::kIsLoginKey, true);
        defaults.setString(SignedInUser::kIdKey, member);
    }
    static DBRows libraryRows() {
        return DBManager::instance().initWithDBName("myDATABASE").doQueryAllWithTable("localVideos");
    }
    static std::shared_ptr<ui::AlertView> shownAlert() {
        auto modals = ui::ModalView::visibleModals();
        return modals.empty() ? nullptr : std::dynamic_pointer_cast<ui::AlertView>(modals.back());
    }
};

// Home tab: the user button's sign-in asks for a phone code.
TEST_F(ServerFaultTest, HomeTabSignInTipsAndAsksAgainOnceTheServerIsBack) {
    constexpr const char* kCodePath = "home/member/msgRequestNew.html";
    launch();
    ASSERT_TRUE(page<HomeViewController>());
    auto user = driver.findByAccessibilityId("userButton");
    ASSERT_TRUE(user);
    ASSERT_TRUE(driver.tap(*user));
    driver.settle();
    ASSERT_TRUE(page<LoginViewController>());
    auto phone = push<PhoneLoginViewController>();
    phone->phoneField()->setText("13800138000");
    const auto ask = [&] {
        clearTip();
        const size_t before = server.requestsTo(kCodePath).size();
        EXPECT_TRUE(driver.tap(*phone->codeBtn()));
        EXPECT_TRUE(waitFor([] { return !spinning(); })) << "the spinner never stops";
        driver.settle();
        EXPECT_EQ(server.requestsTo(kCodePath).size(), before + 1) << "the tap asked the server";
    };

    for (const auto& c : kFaults) {
        SCOPED_TRACE(c.name);
        setFault(kCodePath, c);
        ask();
        EXPECT_EQ(tip().rfind("获取验证码失败", 0), 0u) << tip();
        EXPECT_FALSE(phone->hasCode());
    }

    server.clearFaults();
    ask();
    EXPECT_EQ(tip(), "获取验证码成功,请查看短信");
    EXPECT_TRUE(phone->hasCode());
}

// Community tab: its topics, on opening the tab and on each pull. A failure never empties the
// list on show.
TEST_F(ServerFaultTest, CommunityTabTipsKeepsItsListAndFillsItOnAPullOnceTheServerIsBack) {
    constexpr const char* kTopicsPath = "home/index/trvaTopicV.html";
    launch();
    std::shared_ptr<GreatVideosViewControllerNew> tab;
    const auto pull = [&] {
        auto header = ui::RefreshHeader::of(*tab->tableView());
        header->beginRefreshing();
        // The clock stands still meanwhile: the tip would go after its two seconds.
        EXPECT_TRUE(waitFor([&] { return !header->isRefreshing() && !spinning(); })) << "the pull never ends";
        driver.settle();
    };
    const auto expectFailureShown = [&](const FaultCase& c) {
        EXPECT_EQ(tip(), c.timesOut ? "请求超时,请稍后重试" : "获取精彩视频失败");
        EXPECT_FALSE(spinning());
        EXPECT_FALSE(ui::RefreshHeader::of(*tab->tableView())->isRefreshing());
    };

    // Opened while the server is down: the tip over an empty page.
    setFault(kTopicsPath, kFaults[0]);
    tab = page<GreatVideosViewControllerNew>();
    ASSERT_TRUE(tab);
    ASSERT_TRUE(waitFor([] { return !spinning(); }));
    driver.settle();
    expectFailureShown(kFaults[0]);
    EXPECT_TRUE(tab->dataArray().empty());

    server.clearFaults();
    pull();
    const size_t shown = tab->dataArray().size();
    ASSERT_GT(shown, 0u);
    EXPECT_GT(tab->tableView()->numberOfSections(), 0);

    for (const auto& c : kFaults) {
        SCOPED_TRACE(c.name);
        setFault(kTopicsPath, c);
        clearTip();
        pull();
        expectFailureShown(c);
        EXPECT_EQ(tab->dataArray().size(), shown) << "the list on show stays";
    }
}

// Video manager, local page: a recording published from its row. A registration that does not
// come leaves the page uploading with its pause button, one answered with no reply says it was
// refused; either way no key, token or upload is kept, and once the server is back the same
// recording publishes from the page it stood on.
TEST_F(ServerFaultTest, VideoManagerPublishingKeepsNothingOfAFailedRegistrationAndPublishesOnceTheServerIsBack) {
    constexpr const char* kMarkPath = "home/video/doVideoMark202.html";
    launch();
    signIn("1001");
    base::Settings::shared().set("CloudUploadBaseURL", server.baseURL());
    base::Settings::shared().set("VideoPageBaseURL", server.baseURL() + "v/");
    net::CloudUploadConfig config;
    config.uploadBaseURL = server.baseURL();
    config.partSize = 1 << 20;
    VideoUploadToQiniu::instance().setUploadConfig(config);

    const std::string folder = VideoListViewController::videoFolder();
    const std::string clip = base::files::join(folder, "clip.mov");
    ASSERT_TRUE(base::files::createDirectory(folder));
    ASSERT_TRUE(mediaprobe::writeSceneMovie(clip, {.fps = 8, .frames = 8 * 12, .width = 160, .height = 96}));
    ASSERT_TRUE(DBManager::instance()
                    .initWithDBName("myDATABASE")
                    .insertWithTable("localVideos", {{"name", "clip.mov"},
                                                     {"originPath", clip},
                                                     {"lengthString", "00:12"},
                                                     {"length", "12"},
                                                     {"size", std::to_string(*base::files::fileSize(clip))},
                                                     {"coverPath", ""},
                                                     {"coverTime", "0"},
                                                     {"createDate", "2015-06-01_10_20_30"},
                                                     {"uploadSeccuss", "0"}}));
    const auto movie = base::files::readFile(clip);

    auto list = page<VideoListViewController>();
    ASSERT_TRUE(list);
    list->refreshTableView();
    advance(1);
    driver.settle();
    auto cell = std::dynamic_pointer_cast<LocalVideoListCell>(
        list->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver.tap(*cell->shareBtn));
    driver.settle();
    auto publish =
        std::dynamic_pointer_cast<SharePageViewController>(list->navigationController()->topViewController());
    ASSERT_TRUE(publish);
    publish->selectGameNameNew("Race", "http://127.0.0.1/icon.png");

    // The user's way to publish again: the resume button once paused, else the community target.
    const auto publishAgain = [&] {
        clearTip();
        const size_t before = server.requestsTo(kMarkPath).size();
        EXPECT_TRUE(driver.tap(publish->resumeBtn()->isHidden() ? *publish->ShareBtns()[0] : *publish->resumeBtn()));
        EXPECT_TRUE(waitFor([&] {
            return server.requestsTo(kMarkPath).size() == before + 1 && HttpClient::instance().queuedRequests() == 0 &&
                   !spinning();
        })) << "the registration was asked for and answered";
        driver.settle();
    };
    const auto storeRequests = [&] {
        size_t count = 0;
        for (const auto& r : server.requests()) count += r.path.rfind("/buckets/", 0) == 0;
        return count;
    };

    for (const auto& c : kFaults) {
        SCOPED_TRACE(c.name);
        setFault(kMarkPath, c);
        publishAgain();
        const bool answered = c.fault == Fault::NotJson || c.fault == Fault::EmptyBody;
        if (answered) {
            EXPECT_EQ(tip(), SharePageViewController::kRefusedTip);
            EXPECT_TRUE(publish->tipsBg()->isHidden());
            EXPECT_FALSE(publish->isUploading());
        } else {
            // Nothing came back: the page stays uploading, and its pause is the way out.
            EXPECT_EQ(tip(), "");
            ASSERT_FALSE(publish->tipsBg()->isHidden());
            ASSERT_TRUE(driver.tap(*publish->pauseBtn()));
            driver.settle();
            EXPECT_FALSE(publish->isUploading());
            EXPECT_FALSE(publish->resumeBtn()->isHidden());
        }
        const auto rows = libraryRows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].at("videokey"), "");
        EXPECT_EQ(rows[0].at("token"), "");
        EXPECT_NE(rows[0].at("uploadSeccuss"), "1");
        EXPECT_EQ(storeRequests(), 0u) << "nothing was uploaded";
        EXPECT_TRUE(VideoUploadToQiniu::instance().filesInFlight().empty());
        EXPECT_FALSE(kits::Sharing::shared().pendingRequest());
        EXPECT_EQ(list->navigationController()->topViewController(), publish) << "the page stays to try again";
    }

    server.clearFaults();
    publishAgain();
    ASSERT_TRUE(waitFor([&] { return list->navigationController()->topViewController() != publish; }))
        << "the published page closes itself";
    const auto rows = libraryRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("uploadSeccuss"), "1");
    const std::string key = rows[0].at("videokey");
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(base::files::readFile(server.storedObjectPath(key)), movie);
    EXPECT_EQ(base::files::readFile(rows[0].at("originPath")), movie);
}

// Video manager, cloud page: pulls and deletions under a broken server tell the user and keep the
// list as it was; once the server is back a pull fills it and a deletion goes through.
TEST_F(ServerFaultTest, VideoManagerCloudPageKeepsItsListThroughFailedPullsAndDeletionsThenDeletesOnceTheServerIsBack) {
    constexpr const char* kListPath = "home/video/authorVideoList.html";
    constexpr const char* kDeletePath = "home/video/displayVideo.html";
    launch();
    signIn("1001");
    // Opened while the server is down: the tip over an empty page.
    setFault(kListPath, kFaults[0]);
    auto list = page<VideoListViewController>();
    ASSERT_TRUE(list);
    auto table = list->cloudTableView()->tableView();
    const auto settled = [&] {
        EXPECT_TRUE(waitFor([&] {
            return HttpClient::instance().requestsInFlight() == 0 && !spinning() &&
                   !ui::RefreshHeader::of(*table)->isRefreshing() && !ui::RefreshFooter::of(*table)->isRefreshing();
        })) << "a spinner or a refresh strip is left running";
        driver.settle();
    };
    const auto pull = [&] {
        clearTip();
        ui::RefreshHeader::of(*table)->beginRefreshing();
        settled();
    };
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& video : list->cloudVideoArray()) out.push_back(video->name);
        return out;
    };
    // Deletes the first video from edit mode, as a user picks it and taps delete.
    const auto deleteFirst = [&] {
        clearTip();
        const size_t before = server.requestsTo(kDeletePath).size();
        list->rightItemAction(nullptr);
        list->didSelectRowAtIndex(0);
        list->deleteAction(*list->deleteBtn());
        EXPECT_FALSE(list->isEditorFlag());
        EXPECT_TRUE(waitFor([&] { return server.requestsTo(kDeletePath).size() == before + 1; }));
        settled();
    };

    list->segmentedPager()->scrollToPage(1, false);
    driver.settle();
    settled();
    EXPECT_EQ(tip(), "获取云端视频失败");
    EXPECT_TRUE(list->cloudVideoArray().empty());

    server.clearFaults();
    pull();
    const auto shown = names();
    ASSERT_GT(shown.size(), 1u);

    for (const auto& c : kFaults) {
        SCOPED_TRACE(c.name);
        setFault(kListPath, c);
        pull();
        EXPECT_EQ(tip(), "获取云端视频失败");
        EXPECT_EQ(names(), shown) << "the list on show stays";
        EXPECT_EQ(table->numberOfRowsInSection(0), int(shown.size()));
        server.clearFaults();

        // A slowed server would still delete once its held reply is let go: only the faults that
        // leave the video on the server are tried here.
        if (c.timesOut) continue;
        setFault(kDeletePath, c);
        deleteFirst();
        EXPECT_EQ(tip(), c.fault == Fault::DropConnection ? "获取云端视频失败" : "删除失败");
        EXPECT_EQ(names(), shown) << "nothing is taken off the list";
        EXPECT_TRUE(list->cloudTableView()->selectArray().empty());
        server.clearFaults();
    }

    deleteFirst();
    EXPECT_TRUE(waitFor([&] { return server.requestsTo(kListPath).size() > 0 && names().size() == shown.size() - 1; }));
    settled();
    EXPECT_EQ(tip(), "删除成功");
    EXPECT_EQ(names(), std::vector<std::string>(shown.begin() + 1, shown.end()));
}

// Settings tab with the server gone (its port takes no connection): the quality choice, the
// invitation, the help and about pages need no server and work meanwhile.
class ServerGoneTest : public ServerFaultTest {
protected:
    void SetUp() override {
        ServerFaultTest::SetUp();
        launch();
        auto& settings = base::Settings::shared();
        std::string goneURL;
        {
            devserver::DevServer gone;
            ASSERT_TRUE(gone.start());
            goneURL = gone.baseURL();
            gone.stop();
        }
        serviceURL = settings.get("ServiceBaseURL");
        feedbackURL = settings.get("FeedbackServiceURL");
        ASSERT_EQ(feedbackURL.rfind(server.baseURL(), 0), 0u) << feedbackURL;
        settings.set("ServiceBaseURL", goneURL);
        settings.set("FeedbackServiceURL", goneURL + feedbackURL.substr(server.baseURL().size()));

        tab = page<SettingViewController>();
        ASSERT_TRUE(tab);
        nav = tab->navigationController();
        ASSERT_TRUE(nav);
    }
    // The server back where it was.
    void restoreServer() {
        base::Settings::shared().set("ServiceBaseURL", serviceURL);
        base::Settings::shared().set("FeedbackServiceURL", feedbackURL);
    }
    // The help page's questions on pictures and sound, opened from the tab.
    void openHelpQuestions(std::shared_ptr<FAQViewControllerNew>& help) {
        ASSERT_TRUE(driver.tapItem("常见问题"));
        driver.settle();
        help = page<FAQViewControllerNew>();
        ASSERT_TRUE(help);
        ASSERT_TRUE(driver.tap(*help->navBtnRight()));
        driver.settle();
        ASSERT_TRUE(driver.tapItem("画面与声音"));
        driver.settle();
    }

    std::string serviceURL, feedbackURL;
    std::shared_ptr<SettingViewController> tab;
    ui::NavigationController* nav = nullptr;
};

TEST_F(ServerGoneTest, SettingsTabChoosesTheQuality) {
    ASSERT_TRUE(driver.tapItem("录屏设置"));
    driver.settle();
    ASSERT_TRUE(driver.chooseButton("标清"));
    driver.settle();
    EXPECT_EQ(base::UserDefaults::standard().integerForKey("videoquality"), 1);
    EXPECT_EQ(tab->tableView()->cellForRowAtIndexPath({0, 1})->detailTextLabel()->text(), "标清");
}

TEST_F(ServerGoneTest, SettingsTabSendsTheInvitation) {
    ASSERT_TRUE(driver.tapItem("邀请好友"));
    driver.settle();
    advance(ShareMenu::kShowSeconds);
    driver.settle();
    ASSERT_TRUE(tab->shareMenu());
    const size_t shared = kits::Sharing::shared().shares().size();
    ASSERT_TRUE(driver.tap(*tab->shareMenu()->targetButton(0)));
    driver.settle();
    advance(ShareMenu::kDismissSeconds);
    driver.settle();
    ASSERT_TRUE(driver.chooseButton("发送"));
    driver.settle();
    EXPECT_EQ(kits::Sharing::shared().shares().size(), shared + 1);
    EXPECT_EQ(tip(), "分享成功");
    advance(3);
    driver.settle();
}

TEST_F(ServerGoneTest, AboutPageShowsItsNewFeatures) {
    ASSERT_TRUE(driver.tapItem("关于我们"));
    driver.settle();
    ASSERT_TRUE(std::dynamic_pointer_cast<AboutAppViewController>(nav->topViewController()));
    ASSERT_TRUE(driver.tapItem("新功能介绍"));
    driver.settle();
    auto features = std::dynamic_pointer_cast<IntroduceViewController>(nav->topViewController());
    ASSERT_TRUE(features);
    EXPECT_FALSE(features->lines().empty());
    EXPECT_EQ(features->tableView()->numberOfRowsInSection(0), int(features->lines().size()));
    nav->popViewController(false);
    nav->popViewController(false);
    driver.settle();
}

TEST_F(ServerGoneTest, HelpPageShowsItsQuestions) {
    std::shared_ptr<FAQViewControllerNew> help;
    ASSERT_NO_FATAL_FAILURE(openHelpQuestions(help));
    EXPECT_TRUE(driver.findByText("Q:"));
}

// The feedback screen reached from the help page keeps what the user wrote, marks what did not go
// and says when there is no connection; once the server is back the failed message and the
// contact details go, and the support team's answer comes.
TEST_F(ServerGoneTest, FeedbackScreenSendsWhatFailedOnceTheServerIsBack) {
    auto& kit = kits::Feedback::shared();
    const auto kitIdle = [&] {
        EXPECT_TRUE(waitFor([&] { return kit.requestsInFlight() == 0; }));
        advance(1);
        driver.settle();
    };
    std::shared_ptr<FAQViewControllerNew> help;
    ASSERT_NO_FATAL_FAILURE(openHelpQuestions(help));
    auto feedbackButton = driver.findByText("反馈");
    ASSERT_TRUE(feedbackButton);
    ASSERT_TRUE(driver.tap(*feedbackButton));
    driver.settle();
    auto screen = std::dynamic_pointer_cast<ZLFeedbackViewController>(kit.feedbackViewController());
    ASSERT_TRUE(screen);
    ASSERT_EQ(help->presentedViewController(), screen);
    kitIdle();
    EXPECT_TRUE(kit.topicAndReplies().empty());
    EXPECT_FALSE(shownAlert()) << "a failed fetch says nothing";

    // The contact details, then a message: each tells there is no connection and is marked.
    const auto sendAndExpect = [&](bool alerted) {
        ASSERT_TRUE(driver.tap(*screen->inputToolBar()->rightButton()));
        kitIdle();
        auto alert = shownAlert();
        if (!alerted) {
            EXPECT_FALSE(alert) << (alert ? alert->title() : "");
            return;
        }
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "似乎已断开与互联网的连接。");
        ASSERT_TRUE(driver.chooseButton("OK"));
        driver.settle();
    };
    ASSERT_TRUE(driver.tap(*screen->infoButton()));
    driver.settle();
    ASSERT_TRUE(driver.type("10000"));
    sendAndExpect(true);
    EXPECT_EQ(screen->infoLabel()->textColor(), ui::Color::red());
    ASSERT_TRUE(driver.tap(*screen->inputToolBar()->inputTextView()));
    ASSERT_TRUE(driver.type("录屏没有声音"));
    sendAndExpect(true);
    const auto onlyRow = [&] {
        auto rows = kit.topicAndReplies();
        EXPECT_EQ(rows.size(), 1u);
        return rows.empty() ? base::Dictionary{} : rows[0].toDictionary();
    };
    EXPECT_TRUE(onlyRow()["is_failed"].toBool());
    auto failedCell =
        std::dynamic_pointer_cast<ZLPostTableViewCell>(screen->mTableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(failedCell);
    EXPECT_EQ(failedCell->textLabel()->textColor(), ui::Color::red());

    // The service is back but answers no reply: sending the row again fails again, silently, and
    // it stays the one failed row. (The kit waits its own twenty seconds for a slowed service.)
    restoreServer();
    for (const auto& c : kFaults) {
        if (c.timesOut) continue;
        SCOPED_TRACE(c.name);
        for (const char* path : {"/feedback/post", "/feedback/replies"}) setFault(path, c);
        ASSERT_TRUE(driver.tapItem("录屏没有声音"));
        driver.settle();
        ASSERT_TRUE(driver.chooseButton("Resend"));
        kitIdle();
        if (auto alert = shownAlert()) {
            EXPECT_EQ(c.fault, Fault::DropConnection) << alert->title();
            driver.chooseButton("OK");
            driver.settle();
        }
        EXPECT_TRUE(onlyRow()["is_failed"].toBool());
        EXPECT_EQ(onlyRow()["content"].toString(), "录屏没有声音");
    }

    server.clearFaults();
    ASSERT_TRUE(driver.tapItem("录屏没有声音"));
    driver.settle();
    ASSERT_TRUE(driver.chooseButton("Resend"));
    kitIdle();
    EXPECT_FALSE(shownAlert());
    // Taken, the message is the user's row and the service's answer follows it.
    const auto rows = kit.topicAndReplies();
    ASSERT_EQ(rows.size(), 2u);
    auto sent = rows[0].toDictionary();
    EXPECT_EQ(sent["content"].toString(), "录屏没有声音");
    EXPECT_FALSE(sent["is_failed"].toBool());
    EXPECT_EQ(rows[1].toDictionary().at("type").toString(), "dev_reply");
    ASSERT_TRUE(driver.tap(*screen->infoButton()));
    driver.settle();
    sendAndExpect(false);
    EXPECT_EQ(screen->infoLabel()->textColor(), ui::Color::black());
    const auto contacts = server.requestsTo("/feedback/contact");
    ASSERT_FALSE(contacts.empty());
    EXPECT_EQ(contacts.back().formValue("qq"), "10000");
    const auto posts = server.requestsTo("/feedback/post");
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.back().formValue("content"), "录屏没有声音");
    screen->close();
    driver.settle();
}

}  // namespace
