// String tables: entries with escapes and comments, and what a missing key reads as.

#include "base/LocalizedStrings.h"

#include <gtest/gtest.h>

namespace {

TEST(LocalizedStrings, EntriesEscapesAndComments) {
    // The last entry stops after its equals sign with no value or semicolon, so it is dropped
    // rather than stored; spaces around the equals sign and before the semicolon are allowed.
    const auto table = base::parseStringTable(
        "/* block\n comment */\n\"plain\" = \"Plain\";\n// line comment\n"
        "\"QQ: %@ \\nEmail: %@\" = \"QQ %@\\nMail %@\";\n\"quote \\\"x\\\"\"=\"y\" ;\n\"broken\" = ");
    EXPECT_EQ(table.at("plain"), "Plain");
    // Escaped newlines are unescaped in keys and values alike, so lookups use the real newline
    // character.
    EXPECT_EQ(table.at("QQ: %@ \nEmail: %@"), "QQ %@\nMail %@");
    EXPECT_EQ(table.at("quote \"x\""), "y");
    EXPECT_FALSE(table.count("broken"));
}

TEST(LocalizedStrings, TheFeedbackTableAndMissingKeys) {
    // A missing key reads as the key itself, or as the third argument when one is given; an
    // unknown table acts like a missing key.
    EXPECT_EQ(base::localizedString("for email address", "ZLFeedbackLocalizable"), "Your e-mail address");
    EXPECT_EQ(base::localizedString("no such key", "ZLFeedbackLocalizable"), "no such key");
    EXPECT_EQ(base::localizedString("no such key", "ZLFeedbackLocalizable", "fallback"), "fallback");
    EXPECT_EQ(base::localizedString("Send", "NoSuchTable"), "Send");
}

}  // namespace
