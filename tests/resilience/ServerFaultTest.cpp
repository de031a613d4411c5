// The stand-in server dropped, slowed past the time-out and answering what is no reply, while a
// user works in each tab that talks to it: the user is told (a tip), no spinner is left turning,
// and the same action works once the server is back.

#include "AppFixture.h"
#include "account/LoginViewController.h"
#include "account/PhoneLoginViewController.h"
#include "common/NetActivityIndicator.h"
#include "community/GreatVideosViewControllerNew.h"
#include "net/HttpClient.h"
#include "net/ImageLoader.h"
#include "recording/home/HomeViewController.h"
#include "ui/RefreshHeader.h"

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
        waitFor([] { return net::ImageLoader::shared().loadsInFlight() == 0; });
        HttpClient::instance().setTimeOutSeconds(HttpClient::kDefaultTimeOutSeconds);
        AppTest::TearDown();
    }

    void setFault(const char* path, const FaultCase& c) { server.setFault(path, c.fault, 30); }
    std::string tip() const { return appDelegate->label()->text(); }
    void clearTip() { appDelegate->label()->setText(""); }
    static bool spinning() { return NetActivityIndicator::instance().activityIndicatorView()->isAnimating(); }
    void settleNetwork() {
        waitForNetworkIdle();
        driver.settle();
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

}  // namespace
