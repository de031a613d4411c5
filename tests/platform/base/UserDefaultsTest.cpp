/*
 * Tests persistent key-value defaults kept as a JSON file in a temporary home, where a second
 * instance opened on the same path stands for a restart. Other cases check that removals persist
 * and that a half-written file beside the real one is ignored. A file that cannot be parsed or
 * cannot be read makes the defaults start empty and report through lastLoadError; it is moved
 * aside under a marked name where possible, and new values follow. The last cases cover the shared
 * instance that follows the sandbox home, and Value's lenient conversions.
 */
#include "base/FileManager.h"
#include "base/Sandbox.h"
#include "base/UserDefaults.h"

#include "TestSupport.h"

#include <sys/stat.h>

#include <optional>

using base::UserDefaults;
using base::Value;

class UserDefaultsTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // Each test gets its own temporary folder, so every path here starts absent.
    std::string path() const { return dir.file("Library/Preferences/defaults.json"); }
};

TEST_F(UserDefaultsTest, TypedValuesSurviveARestart) {
    {
        // The scope ends this instance before a second one opens the same file, so each read below
        // comes from disk.
        UserDefaults d(path());
        d.setBool("firstLaunch", true);
        d.setInteger("videoquality", 2);
        d.setFloat("ratio", 0.75f);
        d.setDouble("when", 1446556065.5);
        d.setString("user_id", "");
        // Bytes 0 and 255 check that binary data keeps its edge values through the JSON file.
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
    // A file the class wrote itself loads without error.
    EXPECT_TRUE(d.lastLoadError().empty());
}

TEST_F(UserDefaultsTest, RemoveAndMissingKeys) {
    UserDefaults d(path());
    d.setInteger("x", 5);
    // A removed key reads as each type's zero, and the removal reaches the file, so a fresh
    // instance lacks it too.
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
    // value_or("?") makes a missing value fail visibly rather than match an empty one.
    EXPECT_EQ(d.stringForKey("user_id").value_or("?"), "42");
}

// Whatever the file holds, the defaults start empty, the file is kept aside and new values are
// written. Nesting tens of thousands deep once overflowed the stack of every start (or, less
// deep, kept the start busy for minutes): it is refused as unreadable before anything is built.
TEST_F(UserDefaultsTest, AnUnreadableFileIsSetAsideAndReported) {
    // user_id comes before the deep array, so passing shows that nothing of the file is kept, not
    // even its valid first member.
    const auto nested = [](int depth) {
        return "{\"user_id\": \"7\", \"deep\": " + std::string(size_t(depth), '[') + std::string(size_t(depth), ']') + "}";
    };
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"not JSON", "{not json"},
        {"no object", "[1, 2]"},
        {"nested 50,000 deep", nested(50000)},
        {"nested 20,000 deep", nested(20000)},
        {"nested one past the bound", nested(512)},  // the object itself is a level
    };
    const std::string folder = base::files::deletingLastPathComponent(path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing and recreating the folder clears the set-aside copies of earlier cases, so the
        // search below finds only this case's copy.
        base::files::remove(folder);
        base::files::createDirectory(folder);
        ASSERT_TRUE(base::files::writeAtomically(path(), c.text));
        UserDefaults d(path());
        EXPECT_FALSE(d.lastLoadError().empty());
        EXPECT_FALSE(d.hasKey("user_id"));
        // After the failed load a write must still reach the path and be read by a new instance.
        d.setBool("firstLaunch", true);
        UserDefaults again(path());
        EXPECT_TRUE(again.boolForKey("firstLaunch"));
        bool asideKept = false;
        // The set-aside copy must hold the file's text byte for byte.
        for (const auto& name : base::files::list(folder))
            asideKept |= name.find(".corrupt-") != std::string::npos &&
                         base::files::readFile(base::files::join(folder, name)) == c.text;
        EXPECT_TRUE(asideKept);
    }
    // As deep as the bound allows is still read.
    ASSERT_TRUE(base::files::writeAtomically(path(), nested(511)));
    UserDefaults d(path());
    EXPECT_TRUE(d.lastLoadError().empty());
    EXPECT_EQ(d.stringForKey("user_id").value_or(""), "7");
}

// What stands at the defaults' place and cannot be read: it is kept, never written over.
TEST_F(UserDefaultsTest, AFileThatCannotBeReadIsKeptAsideAndNeverWrittenOver) {
    const std::string stored = "{\n  \"user_id\": \"42\",\n  \"videoquality\": 2\n}\n";
    const std::string folder = base::files::deletingLastPathComponent(path());
    // Three ways the file cannot be read: its permission removed; a folder at its path with a file
    // inside; or the permission removed and the parent made read-only, so nothing can be renamed
    // or created beside it.
    enum class Make { NoPermission, FolderInItsPlace, NoPermissionNorRoomBeside };
    const struct {
        const char* what;
        Make make;
        bool keptAside;  // else left where it was
    } cases[] = {
        {"no permission", Make::NoPermission, true},
        {"a folder in its place", Make::FolderInItsPlace, true},
        {"no permission and a folder that takes no new name", Make::NoPermissionNorRoomBeside, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        base::files::remove(folder);
        ASSERT_TRUE(base::files::createDirectory(folder));
        // With a folder in its place, the stored text goes into a file inside that folder, which
        // must travel with the folder when it is moved aside.
        const std::string original = c.make == Make::FolderInItsPlace ? path() + "/inside" : path();
        if (c.make == Make::FolderInItsPlace) {
            ASSERT_TRUE(base::files::createDirectory(path()));
        }
        ASSERT_TRUE(base::files::writeAtomically(original, stored));
        {
            std::optional<testsupport::NoAccess> denied;
            if (c.make != Make::FolderInItsPlace) {
                denied.emplace(path());
                // The case only means something if reading really is refused, so it fails at once
                // when the permission change has no effect.
                ASSERT_TRUE(denied->denied());
            }
            if (c.make == Make::NoPermissionNorRoomBeside) {
                ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
            }
            UserDefaults d(path());
            EXPECT_FALSE(d.lastLoadError().empty());
            EXPECT_FALSE(d.hasKey("user_id"));
            d.setBool("firstLaunch", true);
            EXPECT_TRUE(d.boolForKey("firstLaunch")) << "kept in memory for this run";
            // synchronize reports whether the new values reached disk. That happens only after the
            // unreadable file was moved aside; otherwise the values stay in memory and the
            // original stays in place.
            EXPECT_EQ(d.synchronize(), c.keptAside);
            ::chmod(folder.c_str(), 0755);
        }
        std::vector<std::string> aside;
        for (const auto& name : base::files::list(folder))
            if (name.find(".unreadable-") != std::string::npos) aside.push_back(name);
        if (c.keptAside) {
            ASSERT_EQ(aside.size(), 1u);
            const std::string moved = base::files::join(folder, aside[0]);
            EXPECT_EQ(base::files::readFile(c.make == Make::FolderInItsPlace ? moved + "/inside" : moved), stored);
            // Once the old file is moved, the path holds the new file, which a fresh instance can
            // read.
            EXPECT_TRUE(UserDefaults(path()).boolForKey("firstLaunch"));
        } else {
            EXPECT_TRUE(aside.empty());
            // Not moved, the path still holds the original text: nothing was written over it.
            EXPECT_EQ(base::files::readFile(path()), stored);
        }
    }
}

TEST_F(UserDefaultsTest, StandardDefaultsFollowTheHome) {
    // setUp points the sandbox at the temporary home. resetStandard drops the shared instance, so
    // the next standard() loads the file again and must find the value.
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
    // "12abc" reads its leading digits as 12. "YES" and "true" are true but read 0 as integers.
    // 2.5 truncates to 2, 3.0 prints as "3" and false prints "0". An empty Value is false, 0 and
    // "".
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
