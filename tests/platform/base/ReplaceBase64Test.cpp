/*
 * Tests Base64 in the standard and URL-safe alphabets, then the file helpers that replace a target
 * by writing a hidden temporary beside it. replaceAtomically hands the writer a temporary path
 * that does not exist yet, moves it over the target only when the writer returns true, and removes
 * it otherwise; writeAtomically takes the same road. Temporary names keep a leading dot, part of
 * the target's name, a .tmp- marker, eight characters and the extension, so removeStaleTemporaries
 * can find leftovers without touching look-alike user files. Each ReplaceTest runs in a fresh
 * directory whose listing must afterwards hold only the expected names.
 */
#include "base/Base64.h"
#include "base/FileManager.h"

#include "TestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace base;

namespace {

// Every byte value from 0 to 255 once, in order, so round trips cover control and high bytes.
std::string allBytes() {
    std::string s;
    for (int i = 0; i < 256; ++i) s += char(i);
    return s;
}

}  // namespace

TEST(Base64Test, EncodesTheRfcVectorsInBothAlphabets) {
    struct Case {
        std::string data, standard, urlSafe;
    };
    // Padding is written by default in both alphabets, so the two encodings differ only in the
    // case whose bytes produce the two differing characters.
    const std::vector<Case> cases = {
        {"", "", ""},
        {"f", "Zg==", "Zg=="},
        {"fo", "Zm8=", "Zm8="},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg=="},
        {"fooba", "Zm9vYmE=", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        // The bytes that map to the two characters the alphabets differ in.
        {"\xfb\xff\xbf", "+/+/", "-_-_"},
        {"bucket:videos/2015-06-01_10_20_30.mov?", "YnVja2V0OnZpZGVvcy8yMDE1LTA2LTAxXzEwXzIwXzMwLm1vdj8=",
         "YnVja2V0OnZpZGVvcy8yMDE1LTA2LTAxXzEwXzIwXzMwLm1vdj8="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64Encode(c.data), c.standard) << c.data;
        EXPECT_EQ(base64URLEncode(c.data), c.urlSafe) << c.data;
        EXPECT_EQ(base64Decode(c.standard), c.data) << c.standard;
        EXPECT_EQ(base64URLDecode(c.urlSafe), c.data) << c.urlSafe;
    }
    // Passing false leaves out padding: "fo" is two bytes, one short of a full group, so the
    // single = of Zm8= is dropped, and URL decoding accepts that form back.
    EXPECT_EQ(base64URLEncode("fo", false), "Zm8");
    EXPECT_EQ(base64URLDecode("Zm8"), "fo");
    std::string bytes = allBytes();
    EXPECT_EQ(base64URLDecode(base64URLEncode(bytes)), bytes);
    EXPECT_EQ(base64URLEncode(bytes).find_first_of("+/"), std::string::npos);
}

TEST(Base64Test, RefusesWhatNoEncoderWrites) {
    // Standard decoding refuses characters outside its alphabet, the URL-safe characters, missing,
    // misplaced or extra padding, a trailing newline, and Zh==, whose last character leaves
    // non-zero bits after the one decoded byte.
    for (const char* bad : {"Zm9v!", "Zm9", "Z", "Zm=9", "Zm8==", "Zm9vYg=", "Zh==", "Zm9v\n", "-_-_"})
        EXPECT_FALSE(base64Decode(bad)) << bad;
    // URL decoding accepts missing padding but still refuses the standard-only characters, spaces
    // and padding beyond what the length needs.
    for (const char* bad : {"+/+/", "Zm 8", "Z===", "Zm8=="}) EXPECT_FALSE(base64URLDecode(bad)) << bad;
}

class ReplaceTest : public ::testing::Test {
protected:
    // The expected listings are written in byte order, so the tests rely on list returning names
    // in that order.
    std::vector<std::string> entries() const { return files::list(dir_.path()); }
    testsupport::TempDir dir_;
};

TEST_F(ReplaceTest, AWriteThatFailsMidwayLeavesTheOriginalByteIdentical) {
    std::string target = dir_.file("clip.mov");
    // 512 bytes covering every value twice, so any partial overwrite shows in the comparison.
    std::string original = allBytes() + allBytes();
    ASSERT_TRUE(files::writeAtomically(target, original));

    std::string seenTemp;
    bool replaced = files::replaceAtomically(target, [&](const std::string& temp) {
        seenTemp = temp;
        // O_EXCL makes the open fail if the temporary already exists, so the test also checks that
        // the path is fresh.
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, "half of the new movie", 21), 21);
        ::close(fd);
        return false;  // the writer gives up halfway
    });
    // The writer returned false: the target keeps its bytes and the half-written temporary is
    // removed, leaving only clip.mov.
    EXPECT_FALSE(replaced);
    EXPECT_EQ(files::readFile(target), original);
    EXPECT_EQ(entries(), std::vector<std::string>{"clip.mov"});
    // The temporary lay beside the target, hidden, keeping the extension.
    EXPECT_EQ(files::deletingLastPathComponent(seenTemp), dir_.path());
    EXPECT_EQ(files::pathExtension(seenTemp), "mov");
    EXPECT_TRUE(files::isTemporaryName(files::lastPathComponent(seenTemp)));
}

TEST_F(ReplaceTest, AFinishedWriteReplacesAndNothingIsLeftBeside) {
    std::string target = dir_.file("clip.mov");
    ASSERT_TRUE(files::writeAtomically(target, "old"));
    EXPECT_TRUE(files::replaceAtomically(target, [&](const std::string& temp) {
        EXPECT_FALSE(files::exists(temp));  // a writer that refuses an existing file can use it
        return files::writeAtomically(temp, "new contents");
    }));
    EXPECT_EQ(files::readFile(target), "new contents");
    EXPECT_EQ(entries(), std::vector<std::string>{"clip.mov"});

    // Replacing into a place that does not exist yet creates the file.
    EXPECT_TRUE(files::writeAtomically(dir_.file("fresh.json"), "{}"));
    EXPECT_EQ(files::readFile(dir_.file("fresh.json")), "{}");
}

TEST_F(ReplaceTest, AFailedRenameRemovesTheReplacementAndKeepsTheTarget) {
    // A folder cannot be replaced by a file: the rename fails after the write succeeded.
    std::string target = dir_.file("folder");
    ASSERT_TRUE(files::createDirectory(target));
    ASSERT_TRUE(files::writeAtomically(files::join(target, "inside"), "kept"));
    // Writing the temporary succeeds; only moving it over the directory fails, and the temporary
    // must not be left behind.
    EXPECT_FALSE(files::writeAtomically(target, "file"));
    EXPECT_TRUE(files::isDirectory(target));
    EXPECT_EQ(entries(), std::vector<std::string>{"folder"});

    // A replacement written by someone else is removed when it cannot go in place.
    std::string replacement = files::temporaryPathBeside(target);
    ASSERT_TRUE(files::writeAtomically(replacement, "x"));
    // replaceItem removes the replacement when it cannot be moved in, and the directory keeps its
    // content.
    EXPECT_FALSE(files::replaceItem(target, replacement));
    EXPECT_FALSE(files::exists(replacement));
    EXPECT_EQ(files::readFile(files::join(target, "inside")), "kept");
}

TEST_F(ReplaceTest, TemporaryNamesAreUniqueAndStaleOnesAreFoundAgain) {
    std::string target = dir_.file("2015-06-01_10_20_30.mov");
    std::vector<std::string> names;
    // Each of the fifty names is written, so all of them are real leftovers for the cleanup below.
    for (int i = 0; i < 50; ++i) {
        std::string temp = files::temporaryPathBeside(target);
        ASSERT_TRUE(files::writeAtomically(temp, "left by a crash"));
        names.push_back(temp);
    }
    std::sort(names.begin(), names.end());
    // After sorting, equal names would sit side by side, so std::unique returning end means all
    // fifty differ.
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());

    // A user's own files that merely look alike stay.
    for (const char* own : {"clip.mov", "cliptemp.mov", "cliptemp2.mov", ".hidden.mov", ".x.tmp-1234.mov",
                            ".x.tmp-1234567g.mov", "x.tmp-12345678.mov"})
        ASSERT_TRUE(files::writeAtomically(dir_.file(own), "mine"));
    // Only the fifty generated temporaries match: the look-alikes lack the leading dot, have four
    // characters after .tmp-, or contain a g among the eight.
    EXPECT_EQ(files::removeStaleTemporaries(dir_.path()), 50u);
    EXPECT_EQ(entries(), (std::vector<std::string>{".hidden.mov", ".x.tmp-1234.mov", ".x.tmp-1234567g.mov", "clip.mov",
                                                   "cliptemp.mov", "cliptemp2.mov", "x.tmp-12345678.mov"}));
}

TEST_F(ReplaceTest, ATemporaryFitsBesideTheLongestNamesWholeCharactersKept) {
    std::string chinese;
    // Each of these characters is three bytes in UTF-8, so 85 of them make 255 bytes.
    for (int i = 0; i < 85; ++i) chinese += "赛";  // 255 bytes
    // The temporary keeps at most 24 bytes of the name before the extension, cut only between
    // whole characters, and keeps no extension when it is as long as the 250 e's, using clip as
    // the stem instead.
    const struct {
        std::string name;
        std::string prefix;     // what the temporary keeps of the name, after its leading dot
        std::string extension;  // what it keeps of the extension
    } cases[] = {
        {std::string(251, 'a') + ".mov", std::string(24, 'a'), "mov"},
        {chinese.substr(0, 251) + ".mov", chinese.substr(0, 24), "mov"},
        // 24 bytes would cut the eighth character: only seven are kept.
        {"x" + chinese.substr(0, 250) + ".mov", "x" + chinese.substr(0, 21), "mov"},
        {chinese, chinese.substr(0, 24), ""},
        {"clip." + std::string(250, 'e'), "clip", ""},
        {"clip.mov", "clip", "mov"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        const std::string target = dir_.file(c.name);
        ASSERT_TRUE(files::writeAtomically(target, "old"));
        const std::string temp = files::temporaryPathBeside(target);
        const std::string tempName = files::lastPathComponent(temp);
        // start is the dot, the kept prefix and .tmp-; end is a dot and the extension, or empty
        // when none is kept.
        const std::string start = "." + c.prefix + ".tmp-", end = c.extension.empty() ? "" : "." + c.extension;
        EXPECT_EQ(tempName.rfind(start, 0), 0u) << tempName;
        // For the first case: 1 + 24 + 5 = 30 bytes of start, 8 characters, then 4 bytes of .mov,
        // 42 in all.
        EXPECT_EQ(tempName.size(), start.size() + 8 + end.size()) << tempName;
        EXPECT_EQ(tempName.substr(tempName.size() - end.size()), end) << tempName;
        EXPECT_TRUE(files::isTemporaryName(tempName)) << tempName;
        // The whole road through a temporary works for the name.
        ASSERT_TRUE(files::writeAtomically(target, "new"));
        EXPECT_EQ(files::readFile(target), "new");
        EXPECT_EQ(entries(), std::vector<std::string>{c.name});
        // Removing the target keeps each case's listing down to its own name.
        ASSERT_TRUE(files::remove(target));
    }
}
