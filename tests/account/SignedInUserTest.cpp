/*
 * Checks how SignedInUser::storeSignInReply turns a parsed sign-in reply into stored defaults.
 * Each test starts from a freshly reset standard UserDefaults under virtual time, and replies are
 * built by parsing JSON text. By these cases, a reply counts only when result is true or 1 and
 * data is an object whose id is a non-empty string or an integer. It then returns true, sets the
 * login flag, writes id, name, nickname and avatar, removes the key of any null or missing value,
 * and never stores sex. Every other reply returns false and leaves earlier values untouched.
 */
#include "account/SignedInUser.h"

#include "TestSupport.h"
#include "base/UserDefaults.h"

namespace {

using base::Json;

class SignedInUserTest : public testsupport::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        // Starting from a reset standard instance keeps one test's keys from reaching the next;
        // the first test uses the same call to read the stored values back as a new process would.
        base::UserDefaults::resetStandard();
    }
    base::UserDefaults& defaults() { return base::UserDefaults::standard(); }
    // Text that fails to parse becomes a default Json, so a broken reply reaches storeSignInReply
    // instead of failing here.
    static ServerReply reply(const char* text) { return ServerReply(base::json::parse(text).value_or(Json())); }
};

TEST_F(SignedInUserTest, AYesWithAMemberStoresFourKeysAndTheFlagButNoSex) {
    ASSERT_TRUE(SignedInUser::storeSignInReply(reply(
        R"({"result": true, "data": {"id": "1001", "name": "13800138000", "nickname": "星海老司机", "sex": "1",
            "avatar": "http://127.0.0.1/a.png"}})")));
    EXPECT_TRUE(defaults().boolForKey("user_islogin"));
    EXPECT_EQ(defaults().stringForKey("user_id"), "1001");
    EXPECT_EQ(defaults().stringForKey("user_name"), "13800138000");
    EXPECT_EQ(defaults().stringForKey("user_nickname"), "星海老司机");
    EXPECT_EQ(defaults().stringForKey("user_avatar"), "http://127.0.0.1/a.png");
    EXPECT_FALSE(defaults().hasKey("user_sex"));
    EXPECT_FALSE(defaults().hasKey("sex"));
    // What a new process reads back.
    base::UserDefaults::resetStandard();
    EXPECT_TRUE(defaults().boolForKey("user_islogin"));
    EXPECT_EQ(SignedInUser::userId(), "1001");
}

TEST_F(SignedInUserTest, ANumberIdIsKeptAsItsDigitsAndAMissingValueRemovesItsKey) {
    defaults().setString("user_avatar", "old.png");
    defaults().setString("user_nickname", "old");
    // The integer id 7 is stored as the string "7", and both the null nickname and the absent
    // avatar erase the values set just before.
    ASSERT_TRUE(SignedInUser::storeSignInReply(reply(R"({"result": 1, "data": {"id": 7, "name": "n", "nickname": null}})")));
    EXPECT_EQ(defaults().stringForKey("user_id"), "7");
    EXPECT_FALSE(defaults().hasKey("user_nickname"));
    EXPECT_FALSE(defaults().hasKey("user_avatar"));
}

TEST_F(SignedInUserTest, ARefusalOrAReplyWithoutAMemberLeavesTheDefaultsAlone) {
    const char* refusals[] = {
        R"({"result": false, "data": {"id": "1001", "name": "x"}})",
        R"({"result": "true", "data": {"id": "1001"}})",
        R"({"result": true, "data": {"id": ""}})",
        R"({"result": true, "data": {"id": true}})",
        R"({"result": true, "data": {"id": 1.5}})",
        R"({"result": true, "data": {"id": {}}})",
        R"({"result": true, "data": {"name": "x"}})",
        R"({"result": true, "data": null})",
        R"({"result": true, "data": [{"id": "1001"}]})",
        R"({"result": true})",
        "null",
    };
    for (const char* text : refusals) {
        // The earlier values are reset inside the loop, so each refusal is checked against the
        // same known state and not against what the previous case left.
        defaults().setBool("user_islogin", false);
        defaults().setString("user_id", "42");
        defaults().setString("user_name", "before");
        EXPECT_FALSE(SignedInUser::storeSignInReply(reply(text))) << text;
        EXPECT_FALSE(defaults().boolForKey("user_islogin")) << text;
        EXPECT_EQ(defaults().stringForKey("user_id"), "42") << text;
        EXPECT_EQ(defaults().stringForKey("user_name"), "before") << text;
    }
}

}  // namespace
