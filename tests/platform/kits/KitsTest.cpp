/*
 * Tests the analytics and push kits, both reached through shared instances, under virtual time so
 * callbacks run only when the test drains them.
 */
#include "kits/Analytics.h"
#include "kits/Push.h"

#include "base/FileManager.h"
#include "base/Sandbox.h"

#include "TestSupport.h"

class KitsTest : public testsupport::VirtualTimeTest {};

TEST_F(KitsTest, AnalyticsAppendsToTheHomesLogWithoutTheKey) {
    auto& a = kits::Analytics::shared();
    a.setCrashReportEnabled(true);
    a.setAppVersion("1.0");
    // The version is set before the start, so the start entry, the first of five, carries it; two
    // page calls and two events make the other four.
    a.startWithAppkey("0123456789abcdef01234567", 1, "Quorbit");
    a.beginLogPageView("HomePage");
    a.event("record_count");
    a.event("direction_home_left");
    a.endLogPageView("HomePage");
    auto e = a.entries();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0]["channel"], "Quorbit");
    EXPECT_EQ(e[0]["policy"], 1);
    EXPECT_EQ(e[0]["version"], "1.0");
    EXPECT_EQ(e[1]["kind"], "pageBegin");
    EXPECT_EQ(e[2]["name"], "record_count");
    EXPECT_EQ(e[4]["kind"], "pageEnd");
    auto raw = base::files::readFile(a.logPath());
    ASSERT_TRUE(raw);
    // The key is passed to the start but must never reach the log.
    EXPECT_EQ(raw->find("0123456789abcdef01234567"), std::string::npos);
}

TEST_F(KitsTest, PushRemembersItsRegistrationAndAliasPerHome) {
    auto& p = kits::Push::shared();
    p.startWithAppkey("key", base::Json::object());
    p.registerRemoteNotificationSettings(kits::kPushBadge | kits::kPushSound | kits::kPushAlert,
                                         {{"category1", {{"action1_identifier", "Accept", true, false, false}}}});
    p.setChannel("Quorbit");
    bool answered = false;
    p.addAlias("", "", [&](bool ok, const std::string& alias) { answered = ok && alias.empty(); });
    // The alias callback runs only when virtual time is drained, and counts only with success and
    // an empty alias.
    runUntilIdle();
    EXPECT_TRUE(answered);
    auto s = p.state();
    EXPECT_EQ(s["alias"], "");
    // The three notification flags are expected to be stored as their combined value, 7.
    EXPECT_EQ(s["types"], 7);
    EXPECT_EQ(s["categories"][0]["actions"][0]["title"], "Accept");
    EXPECT_EQ(s["channel"], "Quorbit");

    testsupport::TempDir other;
    ASSERT_TRUE(base::Sandbox::setUp(other.path()));
    // Under another home the alias is absent; back in the test's home it returns, so the state is
    // kept per home.
    EXPECT_FALSE(p.state().contains("alias"));
    ASSERT_TRUE(base::Sandbox::setUp(home()));
    EXPECT_EQ(p.state()["alias"], "");
}
