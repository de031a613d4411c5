// The publish page's screen: its title rules, its layout on both phone heights, the guards of a
// target tap and the sign-in it offers.
#include "SharePageFixture.h"

#include "base/DeviceProfile.h"
#include "common/NVAlterview.h"
#include "net/RequestCodes.h"
#include "ui/Application.h"
#include "ui/Screen.h"

#include <gtest/gtest.h>

namespace {

// Walks the view tree depth first and returns the first node whose dynamic type is NVAlterview,
// searching each child's whole subtree before the next child. A null view ends that branch, so an
// empty tree gives null.
std::shared_ptr<NVAlterview> findChooser(const std::shared_ptr<ui::View>& view) {
    if (!view) return nullptr;
    if (auto chooser = std::dynamic_pointer_cast<NVAlterview>(view)) return chooser;
    for (const auto& child : view->subviews())
        if (auto chooser = findChooser(child)) return chooser;
    return nullptr;
}

// Searches every window the application holds, in the order it lists them, so a chooser shown in a
// window above the main one is found as well. Null means no chooser is anywhere on screen.
std::shared_ptr<NVAlterview> visibleChooser() {
    for (const auto& window : ui::Application::shared().windows())
        if (auto chooser = findChooser(window)) return chooser;
    return nullptr;
}

// Each case opens a page on its own recording, may type over the title, then picks the game "Race"
// and checks the title twice. A time-stamp file name opens with the default title instead of the
// stamp. A plain name is kept. A bracketed game prefix that is already there is replaced rather
// than stacked, and this holds for a prefix the user typed too.
TEST_F(SharePageTest, TheTitleDropsATimeStampNameAndAPickedGameReplacesTheOldOne) {
    const struct {
        const char* file;
        const char* typed;  // what the user typed over the title first, if anything
        const char* opens;
        const char* afterRace;
    } cases[] = {
        {"2015-06-01_10_20_30.mov", nullptr, "视频秀", "《Race》视频秀"},
        {"Finals.mov", nullptr, "Finals", "《Race》Finals"},
        {"《Old》Run.mov", nullptr, "《Old》Run", "《Race》Run"},
        {"2015-06-01_10_20_31.mov", "《Old》Run", "视频秀", "《Race》Run"},
    };
    // All cases share one library. The page is popped at the end of each case so the next openPage
    // pushes onto the list again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        addRecording(c.file);
        auto page = openPage(c.file);
        EXPECT_EQ(page->videoTitle()->text(), c.opens);
        // Tapping focuses the title field. Clearing it directly and then typing through the driver
        // makes the page see user input; in that case the pick must keep the typed "Run" and swap
        // only its game.
        if (c.typed) {
            ASSERT_TRUE(driver.tap(*page->videoTitle()));
            page->videoTitle()->setText("");
            ASSERT_TRUE(driver.type(c.typed));
        }
        pickGame(*page);
        EXPECT_EQ(page->videoTitle()->text(), c.afterRace);
        EXPECT_EQ(page->videoType()->text(), "Race");
        nav().popViewController(false);
        driver.settle();
    }
}

// Runs once per device profile. start() is called again after the switch so the app is launched
// and laid out for that screen height.
TEST_F(SharePageTest, LayoutFollowsTheScreenHeight) {
    const struct {
        const char* device;
        double side;
        double previewCentreY;
        const char* golden;
    } cases[] = {
        {"phone-small", 40, 125, "tests/publish/golden/share_page_320x480.txt"},
        {"phone", 50, 130, "tests/publish/golden/share_page_320x568.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        base::DeviceProfile::setCurrent(*base::DeviceProfile::named(c.device));
        start();
        addRecording(std::string(c.device) + ".mov");
        auto page = openPage(std::string(c.device) + ".mov");
        // The preview keeps 200x112 on both heights; only its vertical centre moves, from 125 to
        // 130.
        EXPECT_EQ(page->preImgView()->frame().size, (ui::Size{200, 112}));
        EXPECT_DOUBLE_EQ(page->preImgView()->center().y, c.previewCentreY);
        ASSERT_EQ(page->ShareBtns().size(), 6u);
        for (const auto& button : page->ShareBtns()) EXPECT_EQ(button->frame().size, (ui::Size{c.side, c.side}));
        const auto& first = page->ShareBtns()[0]->frame();
        const auto& fourth = page->ShareBtns()[3]->frame();
        // The middle button of the first row sits on x = 160, half the 320-point width. The first
        // button's centre lies 36 points plus one button side to its left: on the small phone that
        // is 160 - 36 - 40 = 84.
        EXPECT_DOUBLE_EQ(page->ShareBtns()[1]->center().x, 160);
        EXPECT_DOUBLE_EQ(page->ShareBtns()[0]->center().x, 160 - 36 - c.side);
        EXPECT_DOUBLE_EQ(fourth.origin.x, first.origin.x);
        // The 21 points stand for the caption band under each button. The fourth button shares the
        // first one's x, so it opens the second row.
        EXPECT_GT(fourth.origin.y, first.maxY() + 21) << "the second row starts below the first row's captions";
        EXPECT_LE(fourth.maxY() + 21, ui::Screen::bounds().size.height) << "every caption is on screen";
        EXPECT_TRUE(page->tipsBg()->isHidden());
        EXPECT_TRUE(page->resumeBtn()->isHidden());
        EXPECT_TRUE(page->dropTabelView()->isHidden());
        // The dumped view tree is compared with the golden file for that height. lookAt writes an
        // image only when the snapshot directory variable is set.
        EXPECT_TRUE(testsupport::matchesGoldenText(testsupport::dumpTree(*page), c.golden));
        lookAt(std::string("share_page_") + c.device);
    }
}

// Signed out, the first guard answers before the game check does.
TEST_F(SharePageTest, TargetGuardsComeInOrderSignInGameThenAnUploadAlreadyRunning) {
    addRecording("clip.mov");
    addRecording("other.mov");
    auto page = openPage("clip.mov");

    // Signed out: the chooser, even though no game was picked.
    tapTarget(*page, 1);
    auto chooser = visibleChooser();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->topbtn()->currentTitle(), "手机登录");
    chooser->dismissAlert();
    // Advances the clock after dismissing, so that the tap after sign-in can expect no chooser at
    // all.
    advance(1);

    signIn();
    tapTarget(*page, 1);
    EXPECT_FALSE(visibleChooser());
    // Once signed in, the next guard is the game. None was picked, so the tip names that and no
    // chooser appears.
    EXPECT_EQ(tip(), SharePageViewController::kNoGameTip);

    // Another recording's upload holds the uploader.
    server.setStoreFault(devserver::StoreFault::Stall);
    // Starts another recording's upload directly on the shared uploader. The stalled store keeps
    // it in flight while this page tries to publish.
    VideoUploadToQiniu::instance().uploadToQiniu(kMember, "vstl-other.mp4", server.issueUploadToken("vstl-other.mp4"),
                                                 pathOf("other.mov"), page->coverPath(), "other");
    pickGame(*page);
    appDelegate->label()->setText("");
    // With a game picked, the third guard meets the busy uploader: the page does not start
    // uploading and sends no registration.
    tapTarget(*page, 0);
    EXPECT_EQ(tip(), SharePageViewController::kUploadingTip);
    EXPECT_FALSE(page->isUploading());
    EXPECT_EQ(requestsTo(kMarkPath), 0u);
    // Cancelling and clearing the stall, then waiting for zero uploads in flight, leaves the
    // uploader free for the next tap.
    VideoUploadToQiniu::instance().CancleUpload();
    server.setStoreFault(devserver::StoreFault::None);
    ASSERT_TRUE(waitFor([] { return VideoUploadToQiniu::instance().uploadsInFlight() == 0; }));

    // Nothing in the way: the recording is registered.
    tapTarget(*page, 0);
    EXPECT_TRUE(page->isUploading());
    ASSERT_TRUE(waitFor([&] { return requestsTo(kMarkPath) == 1; }));
    EXPECT_FALSE(page->tipsBg()->isHidden()) << "the overlay covers the targets";
    appDelegate->label()->setText("");
    // Calling shareAction directly while this page's own upload runs gives the same uploading tip,
    // so a second publish is turned away as well.
    page->shareAction(0);
    EXPECT_EQ(tip(), SharePageViewController::kUploadingTip) << "this page's own upload is running";
}

// Each row of the drop-down list presents its own picker class with its own gameType, and the list
// hides once the picker shows. Dismissing without animation and settling returns to the page
// before the next row.
TEST_F(SharePageTest, TheGameKindListOpensEachPickerAndAPublishedGameIsRemembered) {
    addRecording("clip.mov");
    auto page = openPage("clip.mov");
    const struct {
        const char* row;
        const char* pickerClass;
        const char* gameType;
    } kinds[] = {{"手机游戏", "SearchGameViewControllerNew", "game"}, {"精彩生活", "SearchGameViewController", "life"}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.row);
        ASSERT_TRUE(driver.tap(*page->searchBtn()));
        ASSERT_FALSE(page->dropTabelView()->isHidden());
        ASSERT_TRUE(driver.tap(*driver.findByText(kind.row)));
        advance(1);
        auto picker = mainController().presentedViewController();
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->className(), kind.pickerClass);
        // Only the cast that succeeds checks the type. A wrong class has already failed the
        // className check above.
        if (auto games = std::dynamic_pointer_cast<SearchGameViewControllerNew>(picker)) {
            EXPECT_EQ(games->gameType(), kind.gameType);
        }
        if (auto life = std::dynamic_pointer_cast<SearchGameViewController>(picker)) {
            EXPECT_EQ(life->gameType(), kind.gameType);
        }
        EXPECT_TRUE(page->dropTabelView()->isHidden()) << "the list goes once the picker shows";
        mainController().dismissViewController(false);
        driver.settle();
    }
    // A second tap on the button closes the list again.
    ASSERT_TRUE(driver.tap(*page->searchBtn()));
    ASSERT_TRUE(driver.tap(*page->searchBtn()));
    EXPECT_TRUE(page->dropTabelView()->isHidden());

    signIn();
    // A game chosen through selectGameName and then published is stored once in localGameName,
    // with its icon URL in the flag column.
    page->selectGameName("极速飞车", "http://127.0.0.1/game03.png");
    tapTarget(*page, 0);
    auto games = db().doQueryAllWithTableColumnListConditionMap("localGameName", {}, {{"name", "极速飞车"}});
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0]["flag"], "http://127.0.0.1/game03.png");
}

// Feeds login replies straight into requestFinished under the social-login code, as if the HTTP
// client had delivered them. Only a true result whose data carries an id signs the member in and
// shows the success tip.
TEST_F(SharePageTest, ASignInReplyIsStoredOnlyWhenTheServerNamesTheMember) {
    addRecording("clip.mov");
    auto page = openPage("clip.mov");
    auto request = net::HttpRequest::create(server.baseURL() + "home/member/login.html");
    const struct {
        const char* reply;
        bool stored;
    } cases[] = {
        {R"({"result":false,"data":{"id":"1002","name":"n"}})", false},
        {R"({"result":true,"data":null})", false},
        {R"({"result":true,"data":{"id":"1002","name":"n","nickname":"k","avatar":"a"}})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        appDelegate->label()->setText("");
        // The request object only stands as the sender. Each reply string is parsed anew for its
        // case.
        page->requestFinished(request, kRequestSocialLogin, *base::json::parse(c.reply));
        EXPECT_EQ(SignedInUser::isLogin(), c.stored);
        EXPECT_EQ(tip(), c.stored ? "登录成功" : "");
        EXPECT_TRUE(showing(page)) << "the page stays; the user taps a target again";
    }
    // The id kept after the loop is the one from the third, accepted reply.
    EXPECT_EQ(SignedInUser::userId(), "1002");
    EXPECT_EQ(requestsTo(kMarkPath), 0u) << "signing in publishes nothing";
}

}  // namespace
