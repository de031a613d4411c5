/*
 * Checks how ServerReply reads a parsed server body. result() is true only for a literal true or
 * the number 1. The text and container accessors give empty values of a fixed kind whenever a
 * member is missing, null or of another type. Text that doesn't parse becomes a null Json through
 * parsed, which is the same case a non-JSON reply produces.
 */
#include "net/ServerReply.h"

#include <gtest/gtest.h>

namespace {

using base::Json;

// value_or turns a failed parse into a default Json, so bad text reaches ServerReply as null
// rather than stopping the test.
Json parsed(const char* text) { return base::json::parse(text).value_or(Json()); }

TEST(ServerReplyTest, OnlyAPlainYesIsASuccess) {
    const struct {
        const char* reply;
        bool result;
    } cases[] = {
        {R"({"result": true})", true},
        {R"({"result": 1})", true},
        {R"({"result": false})", false},
        {R"({"result": 0})", false},
        {R"({"result": 2})", false},
        {R"({"result": "true"})", false},
        {R"({"result": "1"})", false},
        {R"({"result": null})", false},
        {R"({"result": {}})", false},
        {R"({"result": [true]})", false},
        {R"({"data": {"id": "7"}})", false},
        {R"([true])", false},
        {R"("result")", false},
        {"null", false},
    };
    // For example, {"result": 2} and {"result": "1"} both read false: the value must be exactly
    // true or 1.
    for (const auto& c : cases) EXPECT_EQ(ServerReply(parsed(c.reply)).result(), c.result) << c.reply;
    EXPECT_FALSE(ServerReply(Json()).result()) << "a reply that was not JSON";
}

TEST(ServerReplyTest, MembersOfTheWrongKindReadAsEmpty) {
    const struct {
        const char* reply;
        std::string msg;
        size_t dataSize;
        size_t listSize;
        size_t data1Size;
    } cases[] = {
        {R"({"result": true, "msg": "ok", "data": {"list": [1, 2], "x": 1}, "data1": {"bannerFlag": "a"}})", "ok", 2, 2, 1},
        {R"({"msg": 404, "data": [1, 2, 3]})", "404", 3, 0, 0},
        {R"({"msg": null, "data": null, "data1": null})", "", 0, 0, 0},
        {R"({"msg": {"a": 1}, "data": "text", "data1": [1]})", "", 0, 0, 0},
        {R"({"data": {"list": {"a": 1}}})", "", 1, 0, 0},
        {R"({"data": {"list": null}})", "", 1, 0, 0},
        {R"([1, 2])", "", 0, 0, 0},
        {"null", "", 0, 0, 0},
    };
    // In the second row, msg 404 reads as "404" and data is a three-item array, so data() has size
    // 3, while list() is empty because only an object data yields a list.
    for (const auto& c : cases) {
        const ServerReply reply(parsed(c.reply));
        EXPECT_EQ(reply.msg(), c.msg) << c.reply;
        EXPECT_EQ(reply.data().size(), c.dataSize) << c.reply;
        // list() is always an array, and data1() and dataObject() are always objects, whatever the
        // body held, so callers can index them without checking type.
        EXPECT_TRUE(reply.list().is_array()) << c.reply;
        EXPECT_EQ(reply.list().size(), c.listSize) << c.reply;
        EXPECT_TRUE(reply.data1().is_object()) << c.reply;
        EXPECT_EQ(reply.data1().size(), c.data1Size) << c.reply;
        EXPECT_TRUE(reply.dataObject().is_object()) << c.reply;
    }
}

TEST(ServerReplyTest, DataTextsReadNumbersAsTheirDigits) {
    // Numbers read as their digits; null, array and missing members all read as empty text.
    const ServerReply reply(parsed(R"({"data": {"id": 1001, "name": "a", "nickname": null, "avatar": ["x"]}})"));
    EXPECT_EQ(reply.dataText("id"), "1001");
    EXPECT_EQ(reply.dataText("name"), "a");
    EXPECT_EQ(reply.dataText("nickname"), "");
    EXPECT_EQ(reply.dataText("avatar"), "");
    EXPECT_EQ(reply.dataText("missing"), "");
    EXPECT_EQ(ServerReply(parsed(R"({"data": [{"id": 1}]})")).dataText("id"), "") << "data as a list has no members";
}

}  // namespace
