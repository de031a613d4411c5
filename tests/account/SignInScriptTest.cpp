// The sign-in demo end to end: the app as `vistrel --headless --script` runs it, against an
// in-process stand-in server; the user button opens the profile page once the script has signed in.

#include "TestSupport.h"
#include "app/AppMain.h"
#include "base/DeviceProfile.h"
#include "base/FileManager.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "devserver/ServerFixture.h"
#include "ui/Application.h"

#include <fstream>
#include <sstream>

namespace {

class SignInScriptTest : public testsupport::ServerTest {
protected:
    void TearDown() override {
        ui::Application::reset();
        base::DeviceProfile::setCurrent(*base::DeviceProfile::named("phone"));
        ServerTest::TearDown();
    }
    testsupport::TempDir home;
};

TEST_F(SignInScriptTest, SignsInWithTheStandInCodeAndTheUserButtonOpensTheProfile) {
    base::files::createDirectory(home.file("Library"));
    std::ofstream(home.file("Library/settings.json")) << R"({"ServiceBaseURL": ")" << server.baseURL() << R"("})";
    base::UserDefaults::resetStandard();
    ui::Application::reset();

    LaunchOptions options;
    options.headless = true;
    options.device = "phone";
    options.home = home.path();
    options.script = base::resourcePath("demo/signin.txt");
    std::ostringstream out, err;
    const int result = runApplication(options, out, err);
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
