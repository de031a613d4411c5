// The profile demo end to end: the app as `vistrel --headless --script` runs it against an
// in-process stand-in server, which then keeps the member's new nickname and avatar.

#include "DemoScriptTest.h"
#include "base/Json.h"
#include "ui/Image.h"

#include <httplib.h>

#include <sstream>

namespace {

class ProfileScriptTest : public testsupport::DemoScriptTest {
protected:
    base::Json memberDetail(const std::string& id) {
        httplib::Client client("127.0.0.1", server.port());
        auto res = client.Post("/home/member/detailNew.html?id=" + id, "", "application/x-www-form-urlencoded");
        return res ? base::json::parse(res->body).value_or(nullptr) : nullptr;
    }
};

// In a fresh home, whose album is empty: the demo brings its picture.
TEST_F(ProfileScriptTest, SignsInAndTheServerKeepsTheNewNicknameAndAvatar) {
    std::ostringstream out, err;
    ASSERT_EQ(runDemo("demo/profile.txt", out, err), 0) << err.str() << out.str();
    EXPECT_NE(out.str().find("demo: done"), std::string::npos) << out.str();

    const auto data = base::json::object(memberDetail("1004"), "data");
    EXPECT_EQ(base::json::text(data, "nickname"), "路人甲的新名字");
    const std::string avatar = base::json::text(data, "avatar");
    ASSERT_EQ(avatar.rfind(server.baseURL(), 0), 0u) << avatar;
    httplib::Client client("127.0.0.1", server.port());
    auto res = client.Get("/" + avatar.substr(server.baseURL().size()));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Content-Type"), "image/jpeg");
    auto served = ui::Image::withData(std::vector<uint8_t>(res->body.begin(), res->body.end()));
    ASSERT_TRUE(served) << "the server keeps the picture the app sent";
    EXPECT_EQ(served->pixelWidth(), 60);
    EXPECT_EQ(served->pixelHeight(), 60);
}

}  // namespace
