// The social sign-in request built from each platform's account, the refusals that send nothing,
// and the tips of a one-call share, in the running app against the stand-in server.
#include "share/SharvoUtil.h"

#include "AppFixture.h"
#include "net/HttpClientDelegate.h"
#include "net/RequestCodes.h"
#include "ui/Toast.h"

#include <gtest/gtest.h>

namespace {

using kits::Sharing;
using kits::SharingAnswer;

// A page that signs in: hears the kit's step and the code-6 reply.
class SigningInPage : public SharvoUtilDelegate, public HttpClientDelegate {
public:
    // Records each step value the kit reports; a confirmed sign-in is expected to give exactly
    // {1}.
    void sharvoUtil(unsigned long state) override { states.push_back(state); }
    // Keeps every reply's code but only the latest reply body.
    void requestFinished(const std::shared_ptr<net::HttpRequest>&, int code, const base::Json& data) override {
        replies.push_back(code);
        reply = data;
    }
    std::vector<unsigned long> states;
    std::vector<int> replies;
    base::Json reply;
};

class SharvoUtilTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        launch();
        page = std::make_shared<SigningInPage>();
    }
    // Starts a sign-in as a page does (keeping no reference) and answers the social app's sheet.
    void signIn(int platform, SharingAnswer answer) {
        auto util = SharvoUtil::create();
        util->setDelegate(page);
        util->openLogin(platform);
        // Dropping the only reference before the run loop turns shows that the sign-in keeps going
        // without the caller holding it.
        util.reset();
        driver.settle();
        // Fails the test unless `openLogin` left a request for the social app's sheet to answer.
        ASSERT_TRUE(Sharing::shared().answerPendingRequest(answer));
        driver.settle();
    }
    std::string shownToast() const {
        auto toast = driver.findType<ui::Toast>();
        return toast ? toast->displayedText() : "";
    }

    std::shared_ptr<SigningInPage> page;
};

// Values with the characters that would change a query when sent unescaped.
TEST_F(SharvoUtilTest, EachPlatformsAccountBecomesTheSignInRequest) {
    struct Case {
        int platform;
        std::string uid;
        base::Json raw;
        std::string key, location, sex, nickname, avatar;
    };
    // These cases give the mapping. The WeChat key comes from unionid, not the uid. Location joins
    // province and city with no separator. Sex 2 and gender "m" map as shown, and the QQ case's
    // "未知" is expected as 女. Each avatar comes from that platform's own image field.
    const std::vector<Case> cases = {
        {kits::kSharingSinaWeibo, "w&1=2",
         {{"screen_name", "微博 A&B"}, {"gender", "m"}, {"location", "广东 深圳?x=1"},
          {"profile_image_url", "http://img.example/a.png?s=1&t=2"}},
         "w&1=2", "广东 深圳?x=1", "男", "微博 A&B", "http://img.example/a.png?s=1&t=2"},
        {kits::kSharingWeChat, "openid-1",
         {{"unionid", "union+1%2"}, {"nickname", "微信#1"}, {"sex", 2}, {"province", "广东"}, {"city", "广州&"},
          {"headimgurl", "http://img.example/w.png"}},
         "union+1%2", "广东广州&", "女", "微信#1", "http://img.example/w.png"},
        {kits::kSharingQQ, "QQ-OPENID",
         {{"nickname", "QQ=玩家"}, {"gender", "未知"}, {"province", "北京"}, {"city", "海淀"},
          {"figureurl_qq_2", "http://img.example/q.png"}},
         "QQ-OPENID", "北京海淀", "女", "QQ=玩家", "http://img.example/q.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        // Per-case reset: the server log and replies are cleared here, and the states after their
        // check, so each case expects exactly one of each.
        server.clearLog();
        page->replies.clear();
        Sharing::shared().setAccount(c.platform, c.uid, c.raw);
        signIn(c.platform, SharingAnswer::Confirm);
        EXPECT_EQ(page->states, std::vector<unsigned long>{1});
        ASSERT_TRUE(waitFor([&] { return !page->replies.empty(); }));
        page->states.clear();
        EXPECT_EQ(page->replies, std::vector<int>{kRequestSocialLogin});
        EXPECT_TRUE(base::json::boolean(page->reply, "result"));

        auto logged = server.requestsTo(requestPath(kRequestSocialLogin));
        ASSERT_EQ(logged.size(), 1u);
        // The whole query is compared after the server has decoded it. A value containing &, ?, =,
        // +, % or # only survives if it was escaped when sent. The nickname goes out twice, as
        // nickname and as name.
        const base::QueryItems expected = {{"key", c.key},           {"isOpenId", "1"},   {"nickname", c.nickname},
                                           {"name", c.nickname},     {"sex", c.sex},      {"location", c.location},
                                           {"avatar", c.avatar},     {"regOrigin", "i_vstl"}};
        EXPECT_EQ(logged[0].query, expected);
        // Everything travels in the query string; the body carries no form.
        EXPECT_TRUE(logged[0].form.empty());
    }
}

TEST_F(SharvoUtilTest, RefusedCancelledOrKeylessAccountsOnlyShowTheToast) {
    struct Case {
        const char* what;
        int platform;
        SharingAnswer answer;
        std::string uid;
        base::Json raw;
    };
    const std::vector<Case> cases = {
        {"refused", kits::kSharingQQ, SharingAnswer::Refuse, "", nullptr},
        {"cancelled", kits::kSharingSinaWeibo, SharingAnswer::Cancel, "", nullptr},
        {"WeChat without a union id", kits::kSharingWeChat, SharingAnswer::Confirm, "openid-2",
         {{"nickname", "无联合"}, {"sex", 1}}},
        {"empty uid", kits::kSharingQQ, SharingAnswer::Confirm, "", {{"nickname", "无号"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.clearLog();
        // A null raw value means no account is stored. `cancelAuthorize` clears an earlier case's
        // authorization, so every case starts unauthorised.
        if (!c.raw.is_null()) Sharing::shared().setAccount(c.platform, c.uid, c.raw);
        Sharing::shared().cancelAuthorize(c.platform);
        signIn(c.platform, c.answer);
        EXPECT_EQ(shownToast(), SharvoUtil::kAuthorizationFailedText);
        // Waiting for the network to go idle first means a late sign-in request would appear in
        // the log below.
        waitForNetworkIdle();
        EXPECT_TRUE(server.requestsTo(requestPath(kRequestSocialLogin)).empty());
        EXPECT_TRUE(page->states.empty());
        EXPECT_TRUE(page->replies.empty());
        // The message goes after its three seconds.
        advance(SharvoUtil::kAuthorizationFailedSeconds + 1);
        driver.settle();
        EXPECT_EQ(shownToast(), "");
    }
}

TEST_F(SharvoUtilTest, ShareTellsEachOutcomeAndKeepsOnlyTheConfirmedOne) {
    const auto image = ui::Image::withColor(ui::Color::rgb(10, 120, 200), {30, 30});
    const std::pair<SharingAnswer, std::string> cases[] = {
        {SharingAnswer::Confirm, "分享成功"},
        {SharingAnswer::Refuse, "分享失败"},
        {SharingAnswer::Cancel, "分享取消"},
    };
    for (const auto& [answer, tip] : cases) {
        SCOPED_TRACE(tip);
        // The share is static: no instance or delegate is involved, and the tip appears on the app
        // delegate's label.
        SharvoUtil::simplyShare(kits::kSharingSinaWeibo, "精彩视频分享", "快来看", "http://v.example/abc", image);
        driver.settle();
        ASSERT_TRUE(Sharing::shared().answerPendingRequest(answer));
        driver.settle();
        EXPECT_EQ(appDelegate->label()->text(), tip);
        // Lets the tip go before the next case shows its own.
        advance(3);
    }
    // Of the three outcomes, only the confirmed share is kept by the kit.
    auto shares = Sharing::shared().shares();
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0]["target"], kits::kSharingSinaWeibo);
    EXPECT_EQ(shares[0]["title"], "精彩视频分享");
    EXPECT_EQ(shares[0]["text"], "快来看");
    EXPECT_EQ(shares[0]["url"], "http://v.example/abc");
    EXPECT_TRUE(shares[0].contains("image"));
    EXPECT_EQ(SharvoUtil::shareTip(0), "");
}

TEST_F(SharvoUtilTest, QQAndQzoneCarryTheSameQQParameters) {
    const auto image = ui::Image::withColor(ui::Color::rgb(1, 2, 3), {8, 8});
    auto params = SharvoUtil::shareParams("题", "文", "http://v.example/q", image);
    std::string qqSet, qzoneSet, weiboSet;
    // `contentFor` returns that target's content and writes the name of the set it came from
    // through the pointer.
    const auto& qq = params.contentFor(kits::kSharingQQ, &qqSet);
    const auto& qzone = params.contentFor(kits::kSharingQZone, &qzoneSet);
    params.contentFor(kits::kSharingSinaWeibo, &weiboSet);
    EXPECT_EQ(qqSet, "qq");
    EXPECT_EQ(qzoneSet, "qq");
    EXPECT_EQ(weiboSet, "general");
    // The same address: the QQ and QZone targets share one content object rather than two equal
    // copies.
    EXPECT_EQ(&qq, &qzone);
    EXPECT_EQ(qq.text, "文");
    EXPECT_EQ(qq.title, "题");
    EXPECT_EQ(qq.url, "http://v.example/q");
    // The image is carried in `images`, not as a thumbnail.
    EXPECT_TRUE(qq.thumbnail.empty());
    ASSERT_EQ(qq.images.size(), 1u);
    EXPECT_EQ(qq.images[0], image);
}

}  // namespace
