// Escaping, regular expressions and lenient JSON: the text handling every server exchange uses.
#include "base/Json.h"
#include "base/Regex.h"
#include "base/URL.h"

#include <gtest/gtest.h>

using namespace base;

// Each case is checked both ways, escaping the left and unescaping the right, so the table pins
// reserved characters, multi-byte text and the empty string to one exact form.
TEST(UrlEscapingTest, EscapesOneValueAsUtf8) {
    struct Case {
        std::string in, out;
    };
    // Letters, digits and '-', '.', '_', '~' pass through; everything else, '/' and '%' included,
    // is escaped. Each of the four CJK characters is three UTF-8 bytes, so it gives three escapes,
    // twelve in all, in upper-case hex.
    const std::vector<Case> cases = {
        {"a&b", "a%26b"},
        {"k=v", "k%3Dv"},
        {"why?", "why%3F"},
        {"#1", "%231"},
        {"1+1", "1%2B1"},
        {"a b", "a%20b"},
        {"王者荣耀", "%E7%8E%8B%E8%80%85%E8%8D%A3%E8%80%80"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"/%", "%2F%25"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentEscape(c.in), c.out) << c.in;
        EXPECT_EQ(percentUnescape(c.out), c.in) << c.out;
    }
}

TEST(UrlEscapingTest, QueryRoundTripKeepsEveryValueIntact) {
    // The values carry every separator the query syntax uses, non-ASCII text and an empty value,
    // so the round trip only holds if each is escaped and the empty pair is kept in its place.
    QueryItems items = {{"name", "a&b=c?d#e+f g"}, {"game", "《我的世界》"}, {"empty", ""}};
    std::string q = buildQuery(items);
    EXPECT_EQ(q.find(' '), std::string::npos);
    EXPECT_EQ(parseQuery(q), items);
    // Form bodies treat "+" as a space; an escaped plus stays a plus.
    EXPECT_EQ(parseQuery("a=x+y&b=1%2B1", true), (QueryItems{{"a", "x y"}, {"b", "1+1"}}));
}

TEST(UrlTest, ParsesAndBuilds) {
    // The query keeps its percent escapes exactly as given, and string() rebuilds the same text
    // from the parts.
    auto u = URL::parse("http://127.0.0.1:8750/api/video/list?page=2&x=%E4%B8%AD#top");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->scheme, "http");
    EXPECT_EQ(u->host, "127.0.0.1");
    EXPECT_EQ(u->port, 8750);
    EXPECT_EQ(u->path, "/api/video/list");
    EXPECT_EQ(u->query, "page=2&x=%E4%B8%AD");
    EXPECT_EQ(u->fragment, "top");
    EXPECT_EQ(u->string(), "http://127.0.0.1:8750/api/video/list?page=2&x=%E4%B8%AD#top");
    EXPECT_FALSE(URL::parse("no scheme here"));
    // 99999 is beyond the largest port number, so the parse gives nothing.
    EXPECT_FALSE(URL::parse("http://host:99999/"));
}

TEST(UrlTest, FileUrlWithQuery) {
    // Only the path's space is escaped here (to %20); the query was escaped beforehand and is
    // placed as given. Parsing back recovers the plain path and, through parseQuery, the nested
    // URL.
    URL u = URL::fileURL("/home/user/app/v 1.html", "vid=" + percentEscape("http://cdn/x.mp4?a=1"));
    EXPECT_EQ(u.string(), "file:///home/user/app/v%201.html?vid=http%3A%2F%2Fcdn%2Fx.mp4%3Fa%3D1");
    auto back = URL::parse(u.string());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isFileURL());
    EXPECT_EQ(back->filePath(), "/home/user/app/v 1.html");
    EXPECT_EQ(parseQuery(back->query).at(0).second, "http://cdn/x.mp4?a=1");
}

TEST(RegexTest, WorksInCharactersOnChineseText) {
    std::string title = "《王者荣耀》五杀集锦";
    // The lazy group stops at the first closing bracket. The whole match is the two brackets plus
    // four characters, six in all.
    Regex bracketed("^《(.+?)》");
    auto m = bracketed.search(title);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->groups[1].text, "王者荣耀");
    EXPECT_EQ(m->groups[0].start, 0u);
    EXPECT_EQ(m->groups[0].length, 6u);  // characters, not bytes
    EXPECT_EQ(bracketed.replaceAll(title, ""), "五杀集锦");
    // Ten characters: six in the bracketed part and four after it. substr(1, 4) skips the opening
    // bracket.
    EXPECT_EQ(utf8::length(title), 10u);
    EXPECT_EQ(utf8::substr(title, 1, 4), "王者荣耀");

    EXPECT_TRUE(Regex("^1[0-9]{10}$").fullMatch("13800138000"));
    EXPECT_FALSE(Regex("[0-9]{5}").fullMatch("123456"));  // whole text, not a part of it
    // \d must not admit other scripts' digits where only ASCII is meant.
    EXPECT_FALSE(Regex("^[0-9]+$").fullMatch("١٢٣"));
    EXPECT_EQ(Regex("集").searchAll("集锦集").size(), 2u);
    // In a three-character text the second match starts at character index 2, not at its byte
    // offset.
    EXPECT_EQ(Regex("集").searchAll("集锦集").at(1).groups[0].start, 2u);
}

TEST(RegexTest, InvalidPatternOrTextMatchesNothing) {
    // An unclosed group leaves the Regex invalid, and every call on it then reports no match, even
    // on text equal to the pattern.
    Regex broken("(unclosed");
    EXPECT_FALSE(broken.isValid());
    EXPECT_FALSE(broken.fullMatch("(unclosed"));
    EXPECT_FALSE(broken.search("anything"));
    std::string invalidUtf8 = "ab\xff\xfe";
    EXPECT_TRUE(Regex("ab").search(invalidUtf8).has_value());
    // Each invalid byte counts as one character, 2 + 2 = 4, and a search still finds the valid
    // prefix.
    EXPECT_EQ(utf8::length(invalidUtf8), 4u);
}

TEST(JsonTest, ReadsOddRepliesLeniently) {
    auto reply = json::parse(R"({
        "result": "1", "ok": true, "off": 0, "count": 12, "price": 2.5, "flag": null,
        "name": "视频", "id": "37", "big": 12345678901, "list": [1, 2], "data": {"x": 1}, "str": "true"
    })");
    ASSERT_TRUE(reply);
    const Json& r = *reply;
    struct Case {
        const char* key;
        std::string text;
        int64_t integer;
        bool boolean;
    };
    // 2.5 reads as integer 2. The string "true" reads as boolean true but integer 0, and a
    // non-numeric string as 0 and false. Null, a missing key, an array and an object all read as
    // empty text, 0 and false. 12345678901 needs the 64-bit integer.
    const std::vector<Case> cases = {
        {"result", "1", 1, true},  {"ok", "1", 1, true},
        {"off", "0", 0, false},    {"count", "12", 12, true},
        {"price", "2.5", 2, true}, {"flag", "", 0, false},
        {"missing", "", 0, false}, {"name", "视频", 0, false},
        {"id", "37", 37, true},    {"big", "12345678901", 12345678901, true},
        {"list", "", 0, false},    {"data", "", 0, false},
        {"str", "true", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(json::text(r, c.key), c.text);
        EXPECT_EQ(json::integer(r, c.key), c.integer);
        EXPECT_EQ(json::boolean(r, c.key), c.boolean);
    }
    EXPECT_EQ(json::array(r, "list").size(), 2u);
    EXPECT_TRUE(json::array(r, "data").empty());
    EXPECT_TRUE(json::array(r, "missing").empty());
    EXPECT_EQ(json::integer(json::object(r, "data"), "x"), 1);
    // Asking for the wrong kind gives an empty container, not an error.
    EXPECT_TRUE(json::object(r, "list").empty());
    EXPECT_TRUE(json::has(r, "off"));
    // has() is false for a member that is present but null.
    EXPECT_FALSE(json::has(r, "flag"));
    // Members of things that are not objects read as missing.
    EXPECT_EQ(json::text(json::member(r, "list"), "x"), "");
}

TEST(JsonTest, NonJsonIsNoData) {
    // An empty body, an HTML error page, truncated JSON and a partial literal all parse to
    // nothing; an empty array still counts as data.
    for (const char* body : {"", "<html><body>502</body></html>", "{\"a\":", "nul"})
        EXPECT_FALSE(json::parse(body)) << body;
    EXPECT_TRUE(json::parse("[]"));
}

// A reply nested past any sane depth is refused before it is built: copying such a value recurses
// once per level and would overflow the stack of the page that receives it.
TEST(JsonTest, NestingPastFiveHundredLevelsIsNoData) {
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // 512 levels is the deepest accepted; one level more is refused, as is far deeper input.
    auto deep = json::parse(nested(512));
    ASSERT_TRUE(deep);
    base::Json copy = *deep;  // the copy recursion is what the limit protects
    EXPECT_EQ(copy, *deep);
    EXPECT_FALSE(json::parse(nested(513)));
    EXPECT_FALSE(json::parse(nested(20000)));
    // Brackets inside texts, escaped quotes included, are not nesting.
    EXPECT_TRUE(json::parse("{\"t\":\"" + std::string(2000, '[') + "\\\"" + std::string(2000, '{') + "\"}"));
}
