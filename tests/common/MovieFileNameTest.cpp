// A typed or server-given name becomes a file name in one folder only, and never takes the place
// of another file.
#include "common/MovieFileName.h"

#include "TestSupport.h"
#include "base/FileManager.h"

#include <gtest/gtest.h>

namespace {

using Verdict = MovieFileName::Verdict;
using Result = MovieFileName::MoveResult;

// Any '/' or NUL byte and the names "." and ".." are NotAName, while "..." is an ordinary name.
// Length is counted in bytes with ".mov" added: 251 'a' plus four makes 255 and is Ok, while 252
// is TooLong. fileName is empty exactly when the verdict is not Ok.
TEST(MovieFileNameTest, NamesThatWouldLeaveTheFolderOrCannotBeAFileAreRefused) {
    const struct {
        std::string title;
        Verdict verdict;
    } cases[] = {
        {"", Verdict::Empty},
        {".", Verdict::NotAName},
        {"..", Verdict::NotAName},
        {"a/b", Verdict::NotAName},
        {"../../etc/x", Verdict::NotAName},
        {"/", Verdict::NotAName},
        {std::string("a\0b", 3), Verdict::NotAName},
        {"...", Verdict::Ok},
        {"赛车 第1局", Verdict::Ok},
        {std::string(251, 'a'), Verdict::Ok},  // 255 bytes with ".mov"
        {std::string(252, 'a'), Verdict::TooLong},
        {std::string(84, 'a') + "赛", Verdict::Ok},  // 84 + 3 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(MovieFileName::check(c.title), c.verdict);
        EXPECT_EQ(MovieFileName::fileName(c.title).empty(), c.verdict != Verdict::Ok);
    }
    // pathIn joins folder and name with '/' and appends ".mov".
    EXPECT_EQ(MovieFileName::pathIn("/v", "b"), "/v/b.mov");
}

// An existing target gives Taken, leaves both files and the out-parameter untouched. Renaming to
// the same name gives SameName, a name with '/' gives Refused, and a missing source gives Failed
// without creating the target. Success writes the new path to the out-parameter and removes the
// source.
TEST(MovieFileNameTest, MoveChecksTheTargetFirstAndNeverReplacesAFile) {
    testsupport::TempDir dir;
    const std::string a = dir.file("a.mov"), b = dir.file("b.mov");
    ASSERT_TRUE(base::files::writeAtomically(a, "A"));
    ASSERT_TRUE(base::files::writeAtomically(b, "B"));

    std::string moved = "untouched";
    EXPECT_EQ(MovieFileName::moveInto(a, dir.path(), "b", &moved), Result::Taken);
    EXPECT_EQ(moved, "untouched");
    EXPECT_EQ(base::files::readFile(a), "A");
    EXPECT_EQ(base::files::readFile(b), "B");

    EXPECT_EQ(MovieFileName::moveInto(a, dir.path(), "a"), Result::SameName);
    EXPECT_EQ(MovieFileName::moveInto(a, dir.path(), "../a"), Result::Refused);
    EXPECT_EQ(MovieFileName::moveInto(dir.file("gone.mov"), dir.path(), "c"), Result::Failed);
    EXPECT_FALSE(base::files::exists(dir.file("c.mov")));

    EXPECT_EQ(MovieFileName::moveInto(a, dir.path(), "c", &moved), Result::Moved);
    EXPECT_EQ(moved, dir.file("c.mov"));
    EXPECT_EQ(base::files::readFile(moved), "A");
    EXPECT_FALSE(base::files::exists(a));
}

}  // namespace
