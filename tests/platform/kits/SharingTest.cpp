/*
 * Tests the sharing kit's sign-in and share flows, in which the kit asks through a modal view
 * before it answers. Each request becomes a pending request that the test answers by tapping a
 * button through the UI driver or through answerPendingRequest, and settle lets the answer reach
 * the callback. Every test starts with the modal view reset and all three platforms registered, so
 * no question or registration carries over from an earlier test.
 */
#include "kits/Sharing.h"

#include "base/FileManager.h"
#include "base/Sandbox.h"
#include "ui/ModalView.h"

#include "../ui/UiTestSupport.h"

#include <gmock/gmock.h>

namespace {

using kits::Sharing;
using kits::SharingAnswer;
using kits::SharingParams;
using kits::SharingRequest;

class SharingTest : public uitest::UiTest {
protected:
    // The base fixture is set up before the reset and registration, and torn down only after the
    // modal view is reset again.
    void SetUp() override {
        UiTest::SetUp();
        ui::ModalView::reset();
        registerAll();
    }
    void TearDown() override {
        ui::ModalView::reset();
        UiTest::TearDown();
    }
    // Every platform configured, as the app's start does.
    static void registerAll(std::vector<int> platforms = {kits::kSharingSinaWeibo, kits::kSharingWeChat,
                                                          kits::kSharingQQ}) {
        // Every platform gets the same config, with only its first field filled, so each counts as
        // configured.
        Sharing::shared().registerApp("key", platforms, nullptr, [](int) {
            return std::optional<kits::SharingPlatformConfig>(kits::SharingPlatformConfig{"id", "", "", "", ""});
        });
    }

    struct UserAnswer {
        int calls = 0;
        int state = 0;
        kits::SharingUser user;
    };
    std::shared_ptr<UserAnswer> signIn(int platform) {
        // The answer lives in a shared_ptr so the callback, which may run after this helper
        // returns, can still write to it; calls counts its runs.
        auto answer = std::make_shared<UserAnswer>();
        kit().getUserInfo(platform, [answer](int state, const kits::SharingUser& user, const std::string&) {
            ++answer->calls;
            answer->state = state;
            answer->user = user;
        });
        settle();
        return answer;
    }
    struct ShareAnswer {
        int calls = 0;
        int state = 0;
        std::string error;
    };
    std::shared_ptr<ShareAnswer> share(int platform, const SharingParams& params) {
        auto answer = std::make_shared<ShareAnswer>();
        kit().share(platform, params, [answer](int state, const std::string& error) {
            ++answer->calls;
            answer->state = state;
            answer->error = error;
        });
        settle();
        return answer;
    }
    void answerWith(SharingAnswer a) {
        // Fails the test when nothing is pending to answer.
        ASSERT_TRUE(kit().answerPendingRequest(a));
        settle();
    }
    static SharingParams params() {
        SharingParams p;
        p.setupShareParams("正文", {ui::Image::withColor(ui::Color::rgb(200, 30, 30), {40, 30})}, "http://v.example/k1",
                           "标题", kits::SharingContentType::Auto);
        return p;
    }
    static Sharing& kit() { return Sharing::shared(); }
};

TEST_F(SharingTest, SignInAsksOnceThenAnswersWithEachPlatformsProfile) {
    struct Case {
        int platform;
        std::string uid, nickname;
        int gender;
        std::string icon, rawKey;
    };
    const Case cases[] = {
        {kits::kSharingSinaWeibo, "2716043581", "微博玩家", kits::kSharingGenderMale,
         "http://127.0.0.1:8750/static/avatars/avatar02.png", "location"},
        {kits::kSharingWeChat, "o6_bmjrPTlm6_2sgVt7hMZOPfL2M", "微信玩家", kits::kSharingGenderFemale,
         "http://127.0.0.1:8750/static/avatars/avatar03.png", "unionid"},
        {kits::kSharingQQ, "A3F0C9D61B7E24F58C0D3A9B6E1F7C42", "QQ玩家", kits::kSharingGenderMale,
         "http://127.0.0.1:8750/static/avatars/avatar01.png", "province"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        auto first = signIn(c.platform);
        // The stand-in social app asks, showing the account.
        ASSERT_EQ(first->calls, 0);
        // No callback yet: the Authorize request waits, showing the account's nickname.
        auto pending = kit().pendingRequest();
        ASSERT_TRUE(pending);
        EXPECT_EQ(pending->kind, SharingRequest::Kind::Authorize);
        EXPECT_TRUE(driver.findByText("将使用你的" + Sharing::platformName(c.platform) + "帐号“" + c.nickname + "”登录"));
        // Tapping the authorise button answers the request; settle delivers a success with the
        // platform's own profile.
        ASSERT_TRUE(driver.chooseButton("授权"));
        settle();
        ASSERT_EQ(first->calls, 1);
        EXPECT_EQ(first->state, kits::kSharingStateSuccess);
        EXPECT_EQ(first->user.uid, c.uid);
        EXPECT_EQ(first->user.nickname, c.nickname);
        EXPECT_EQ(first->user.gender, c.gender);
        EXPECT_EQ(first->user.icon, c.icon);
        EXPECT_TRUE(first->user.rawData.contains(c.rawKey));
        EXPECT_FALSE(kit().pendingRequest());

        // Authorised: the next sign-in answers without asking, until the authorisation is cancelled.
        auto second = signIn(c.platform);
        // Already authorised, the callback runs within signIn's own settle, with no question.
        EXPECT_EQ(second->calls, 1);
        EXPECT_EQ(second->user.uid, c.uid);
        kit().cancelAuthorize(c.platform);
        EXPECT_FALSE(kit().hasAuthorized(c.platform));
        // After cancelAuthorize the next sign-in asks again; a Cancel answer still calls back
        // once.
        auto third = signIn(c.platform);
        EXPECT_EQ(third->calls, 0);
        EXPECT_TRUE(kit().pendingRequest());
        answerWith(SharingAnswer::Cancel);
        EXPECT_EQ(third->calls, 1);
    }
}

TEST_F(SharingTest, RefusedCancelledOrUnconfiguredSignInGivesNoProfile) {
    auto refused = signIn(kits::kSharingQQ);
    // Refuse gives a failure with an empty profile.
    answerWith(SharingAnswer::Refuse);
    EXPECT_EQ(refused->state, kits::kSharingStateFail);
    EXPECT_TRUE(refused->user.uid.empty());

    auto cancelled = signIn(kits::kSharingQQ);
    // Tapping the cancel button acts as a Cancel answer: a cancel state, and no authorisation
    // kept.
    ASSERT_TRUE(driver.chooseButton("取消"));
    settle();
    EXPECT_EQ(cancelled->calls, 1);
    EXPECT_EQ(cancelled->state, kits::kSharingStateCancel);
    EXPECT_FALSE(kit().hasAuthorized(kits::kSharingQQ));

    // Registering again with QQ alone leaves WeChat unconfigured, so its sign-in fails at once
    // without asking.
    registerAll({kits::kSharingQQ});
    auto unconfigured = signIn(kits::kSharingWeChat);
    EXPECT_FALSE(kit().pendingRequest());
    EXPECT_EQ(unconfigured->calls, 1);
    EXPECT_EQ(unconfigured->state, kits::kSharingStateFail);
}

TEST_F(SharingTest, AccountOfTheHomeReplacesTheBuiltInOne) {
    // The account set for the home replaces the built-in one: sex 1 is expected to read as male,
    // and the built-in raw key is gone.
    kit().setAccount(kits::kSharingWeChat, "openid-9", {{"nickname", "阿九"}, {"sex", 1}, {"province", "四川"}});
    auto answer = signIn(kits::kSharingWeChat);
    answerWith(SharingAnswer::Confirm);
    EXPECT_EQ(answer->user.uid, "openid-9");
    EXPECT_EQ(answer->user.gender, kits::kSharingGenderMale);
    EXPECT_FALSE(answer->user.rawData.contains("unionid"));
}

TEST_F(SharingTest, ConfirmedShareIsLoggedWithItsPictureOthersAreNot) {
    auto sent = share(kits::kSharingWeChatSession, params());
    auto pending = kit().pendingRequest();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->kind, SharingRequest::Kind::Share);
    // The share question names the target and shows the link; tapping send confirms it.
    EXPECT_TRUE(driver.findByText("分享到微信"));
    EXPECT_TRUE(driver.findByText("http://v.example/k1"));
    ASSERT_TRUE(driver.chooseButton("发送"));
    settle();
    ASSERT_EQ(sent->calls, 1);
    EXPECT_EQ(sent->state, kits::kSharingStateSuccess);
    // Each confirmed share is logged with target, title, text, URL and the path of a saved image;
    // this target is expected to log as 22.
    auto shares = kit().shares();
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0]["target"], 22);
    EXPECT_EQ(shares[0]["title"], "标题");
    EXPECT_EQ(shares[0]["text"], "正文");
    EXPECT_EQ(shares[0]["url"], "http://v.example/k1");
    auto image = ui::Image::withContentsOfFile(shares[0]["image"].get<std::string>());
    ASSERT_TRUE(image);
    // The saved picture is read back from its file: a pixel inside the 40 by 30 solid image has
    // the fill colour.
    EXPECT_EQ(image->pixelAt(5, 5), ui::Color::rgb(200, 30, 30));

    auto cancelled = share(kits::kSharingSinaWeibo, params());
    answerWith(SharingAnswer::Cancel);
    EXPECT_EQ(cancelled->state, kits::kSharingStateCancel);
    auto refused = share(kits::kSharingSinaWeibo, params());
    answerWith(SharingAnswer::Refuse);
    EXPECT_EQ(refused->state, kits::kSharingStateFail);
    // Cancelled and refused shares reach their callbacks but add nothing to the log.
    EXPECT_EQ(kit().shares().size(), 1u);
}

TEST_F(SharingTest, ShareThatCannotBeKeptFailsAndAnUnknownTargetNeverAsks) {
    // A folder where the log should be: the share cannot be written down, so it did not go out.
    ASSERT_TRUE(base::files::createDirectory(kit().sharesLogPath()));
    auto unwritable = share(kits::kSharingQQ, params());
    answerWith(SharingAnswer::Confirm);
    EXPECT_EQ(unwritable->state, kits::kSharingStateFail);
    EXPECT_FALSE(unwritable->error.empty());

    // 42 is not a known target, so the share fails at once without a question.
    auto unknown = share(42, params());
    EXPECT_FALSE(kit().pendingRequest());
    EXPECT_EQ(unknown->state, kits::kSharingStateFail);
}

TEST_F(SharingTest, BothQQTargetsCarryTheQQSetOthersTheGeneralOne) {
    auto p = params();
    // The QQ parameters carry kSharingQZone as their last argument; both QQ targets then log the
    // QQ set, while Weibo logs the general text.
    p.setupQQParams("QQ正文", "QQ标题", "http://v.example/qq", "", nullptr, kits::SharingContentType::Auto,
                    kits::kSharingQZone);
    for (int target : {kits::kSharingQQ, kits::kSharingQZone, kits::kSharingSinaWeibo}) {
        share(target, p);
        answerWith(SharingAnswer::Confirm);
    }
    auto shares = kit().shares();
    ASSERT_EQ(shares.size(), 3u);
    EXPECT_EQ(shares[0]["params"], "qq");
    EXPECT_EQ(shares[0]["text"], "QQ正文");
    EXPECT_EQ(shares[1]["params"], "qq");
    EXPECT_EQ(shares[1]["url"], "http://v.example/qq");
    EXPECT_EQ(shares[2]["params"], "general");
    EXPECT_EQ(shares[2]["text"], "正文");
}

TEST_F(SharingTest, OneQuestionAtATimeAndWeChatInstalledFollowsItsScheme) {
    auto first = share(kits::kSharingQQ, params());
    // A second share while the first is still pending fails at once and leaves the first question
    // in place.
    auto second = share(kits::kSharingQZone, params());
    EXPECT_EQ(second->state, kits::kSharingStateFail);
    answerWith(SharingAnswer::Confirm);
    EXPECT_EQ(first->calls, 1);
    // With nothing pending, answering returns false.
    EXPECT_FALSE(kit().answerPendingRequest(SharingAnswer::Confirm));

    EXPECT_FALSE(kit().isWXAppInstalled());
    // WeChat counts as installed only once the "weixin" scheme is among the installed schemes.
    ui::Application::shared().setInstalledSchemes({"weixin"});
    EXPECT_TRUE(kit().isWXAppInstalled());
}

}  // namespace
