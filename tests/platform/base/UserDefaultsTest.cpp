#include "base/FileManager.h"
#include "base/Sandbox.h"
#include "base/UserDefaults.h"

#include "TestSupport.h"

using base::UserDefaults;
using base::Value;

class UserDefaultsTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::string path() const { return dir.file("Library/Preferences/defaults.json"); }
};

TEST_F(UserDefaultsTest, TypedValuesSurviveARestart) {
    {
        UserDefaults d(path());
        d.setBool("firstLaunch", true);
        d.setInteger("videoquality", 2);
        d.setFloat("ratio", 0.75f);
        d.setDouble("when", 1446556065.5);
        d.setString("user_id", "");
        d.setObject("blob", base::Data{0, 1, 254, 255});
        d.setObject("list", base::Array{1, "二", 3.5});
        d.setObject("map", base::Dictionary{{"k", "值"}, {"n", 7}});
    }
    UserDefaults d(path());
    EXPECT_TRUE(d.boolForKey("firstLaunch"));
    EXPECT_EQ(d.integerForKey("videoquality"), 2);
    EXPECT_FLOAT_EQ(d.floatForKey("ratio"), 0.75f);
    EXPECT_DOUBLE_EQ(d.doubleForKey("when"), 1446556065.5);
    // An emptied value is still a value: distinct from a key never written.
    ASSERT_TRUE(d.stringForKey("user_id").has_value());
    EXPECT_EQ(*d.stringForKey("user_id"), "");
    EXPECT_FALSE(d.stringForKey("never").has_value());
    EXPECT_EQ(*d.dataForKey("blob"), (base::Data{0, 1, 254, 255}));
    EXPECT_EQ(*d.arrayForKey("list"), (base::Array{1, "二", 3.5}));
    EXPECT_EQ(d.dictionaryForKey("map")->at("k"), Value("值"));
    EXPECT_TRUE(d.lastLoadError().empty());
}

TEST_F(UserDefaultsTest, RemoveAndMissingKeys) {
    UserDefaults d(path());
    d.setInteger("x", 5);
    d.removeObject("x");
    EXPECT_FALSE(d.hasKey("x"));
    EXPECT_EQ(d.integerForKey("x"), 0);
    EXPECT_FALSE(d.boolForKey("x"));
    UserDefaults again(path());
    EXPECT_FALSE(again.hasKey("x"));
}

TEST_F(UserDefaultsTest, AWriteInterruptedBeforeTheRenameLosesNothing) {
    {
        UserDefaults d(path());
        d.setString("user_id", "42");
    }
    // A crash mid-write leaves a half-written file beside the real one, never in its place.
    ASSERT_TRUE(base::files::writeAtomically(path() + ".tmp-999-0", "{\"user_id\": \"4"));
    UserDefaults d(path());
    EXPECT_EQ(d.stringForKey("user_id").value_or("?"), "42");
}

TEST_F(UserDefaultsTest, ACorruptFileIsSetAsideAndReported) {
    base::files::createDirectory(base::files::deletingLastPathComponent(path()));
    ASSERT_TRUE(base::files::writeAtomically(path(), "{not json"));
    UserDefaults d(path());
    EXPECT_FALSE(d.lastLoadError().empty());
    EXPECT_FALSE(d.hasKey("anything"));
    d.setBool("firstLaunch", true);
    UserDefaults again(path());
    EXPECT_TRUE(again.boolForKey("firstLaunch"));
    bool asideKept = false;
    for (const auto& name : base::files::list(base::files::deletingLastPathComponent(path())))
        asideKept |= name.find(".corrupt-") != std::string::npos;
    EXPECT_TRUE(asideKept);
}

TEST_F(UserDefaultsTest, StandardDefaultsFollowTheHome) {
    ASSERT_TRUE(base::Sandbox::setUp(dir.path()));
    UserDefaults::standard().setString("user_id", "7");
    UserDefaults::resetStandard();
    EXPECT_EQ(UserDefaults::standard().stringForKey("user_id").value_or(""), "7");
    EXPECT_EQ(UserDefaults::standard().path(), dir.path() + "/Library/Preferences/defaults.json");
}

TEST(ValueTest, LenientReadsAsThePhonePlatformReads) {
    struct Case {
        Value v;
        bool b;
        int64_t i;
        std::string s;
    };
    const std::vector<Case> cases = {
        {Value("1"), true, 1, "1"},          {Value("YES"), true, 0, "YES"},
        {Value("true"), true, 0, "true"},    {Value("0"), false, 0, "0"},
        {Value("12abc"), true, 12, "12abc"}, {Value(3.0), true, 3, "3"},
        {Value(2.5), true, 2, "2.5"},        {Value(), false, 0, ""},
        {Value(false), false, 0, "0"},       {Value(int64_t(-4)), true, -4, "-4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(c.v.toBool(), c.b);
        EXPECT_EQ(c.v.toInt(), c.i);
        EXPECT_EQ(c.v.toString(), c.s);
    }
}
