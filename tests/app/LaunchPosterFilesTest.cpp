// How server-given poster names and stored times are read.
#include "app/LaunchPosterFiles.h"
#include "common/LenientNumber.h"

#include <gtest/gtest.h>

#include <limits>

// Ids made of ASCII letters, digits, '_' and '-' are accepted, and imagePath for them is
// folder()/id.png. Empty ids, dots, slashes, spaces, percent escapes and non-ASCII letters are
// rejected, and imagePath gives no value for them, so such a name never becomes a path.
TEST(LaunchPosterFilesTest, OnlyPlainIdsNameAFile) {
    for (const char* id : {"301", "a_b-C9", "-", "X"}) {
        EXPECT_TRUE(LaunchPosterFiles::isPlainId(id)) << id;
        EXPECT_EQ(LaunchPosterFiles::imagePath(id), LaunchPosterFiles::folder() + "/" + id + ".png");
    }
    for (const char* id : {"", "..", "../../Library/x", "a/b", "a.b", "a b", "%2e%2e", "海报"}) {
        EXPECT_FALSE(LaunchPosterFiles::isPlainId(id)) << id;
        EXPECT_FALSE(LaunchPosterFiles::imagePath(id)) << id;
    }
}

// lenient::int64 skips leading blanks, takes one optional sign and then digits, and stops at the
// first other character: '  42abc' gives 42 and '12.9' gives 12. No digits gives 0, even for a
// sign followed by a blank, and a value past the int64 range clamps to the max or min.
TEST(LaunchPosterFilesTest, TimesAreTheirLeadingDigits) {
    const std::pair<const char*, int64_t> cases[] = {
        {"1446556065", 1446556065},
        {"  42abc", 42},
        {"+7", 7},
        {"-5", -5},
        {"12.9", 12},
        {"", 0},
        {"soon", 0},
        {"- 3", 0},
        {"99999999999999999999999", std::numeric_limits<int64_t>::max()},
        {"-99999999999999999999999", std::numeric_limits<int64_t>::min()},
    };
    for (auto [text, seconds] : cases) EXPECT_EQ(lenient::int64(std::string(text)), seconds) << text;
}

// replyText turns a string or a whole-valued number into text, so 12.0 gives '12'. A fraction,
// null, a list, an absent key or a reply that is not an object all give the empty string.
TEST(LaunchPosterFilesTest, ReplyValuesReadAsText) {
    const base::Json reply = {{"text", "1446556065"}, {"number", 1446556065}, {"whole", 12.0},
                              {"half", 1.5},          {"null", nullptr},      {"list", {1, 2}}};
    EXPECT_EQ(LaunchPosterFiles::replyText(reply, "text"), "1446556065");
    EXPECT_EQ(LaunchPosterFiles::replyText(reply, "number"), "1446556065");
    EXPECT_EQ(LaunchPosterFiles::replyText(reply, "whole"), "12");
    EXPECT_EQ(LaunchPosterFiles::replyText(reply, "half"), "");
    EXPECT_EQ(LaunchPosterFiles::replyText(reply, "null"), "");
    EXPECT_EQ(LaunchPosterFiles::replyText(reply, "list"), "");
    EXPECT_EQ(LaunchPosterFiles::replyText(reply, "missing"), "");
    EXPECT_EQ(LaunchPosterFiles::replyText(base::Json::array(), "text"), "");
}
