// The sign-in demo end to end: the app as `vistrel --headless --script` runs it, against an
// in-process stand-in server; the user button opens the profile page once the script has signed in.

#include "DemoScriptTest.h"
#include "base/UserDefaults.h"

#include <sstream>

namespace {

class SignInScriptTest : public testsupport::DemoScriptTest {};

TEST_F(SignInScriptTest, SignsInWithTheStandInCodeAndTheUserButtonOpensTheProfile) {
    std::ostringstream out, err;
    const int result = runDemo("demo/signin.txt", out, err);
    std::string asked;
    for (const auto& request : server.requests()) asked += request.path + "?" + request.queryValue("key") + "\n";
    ASSERT_EQ(result, 0) << err.str() << out.str() << "server heard:\n" << asked;
    EXPECT_NE(out.str().find("demo: done"), std::string::npos) << out.str();

    const auto logins = server.requestsTo("home/member/login.html");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].queryValue("key"), "13800138000");
    EXPECT_EQ(logins[0].queryValue("regOrigin"), "i_vstl");
    EXPECT_TRUE(base::UserDefaults::standard().boolForKey("user_islogin"));
    EXPECT_EQ(base::UserDefaults::standard().stringForKey("user_id"), "1001");
}

}  // namespace
