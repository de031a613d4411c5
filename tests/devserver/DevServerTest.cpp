/*
 * Drives a development server in the same process over real HTTP and checks three things: each app
 * path answers in the shape the app reads, the store's multipart upload protocol, CDN and share
 * pages behave, and faults, replaced replies, delays and version offers set on the server or
 * through its admin path take effect. The fixture starts a fresh server before each test. Its
 * helpers build a client per request, post URL-encoded or multipart bodies, fetch the addresses
 * that replies carry, and run a whole store upload. Later tests stop and start the server on the
 * same store to see what survives. The last test launches separate server processes to see how
 * leftover work folders in TMPDIR are removed.
 */
#include "devserver/DevServer.h"

#include "base/Base64.h"
#include "base/FileManager.h"
#include "base/Json.h"
#include "base/URL.h"

#include "TestSupport.h"
#include "resilience/ChildProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace {

using base::Json;
using devserver::Fault;

// Each test gets its own DevServer member, started in SetUp. An ASSERT there fails the test before
// its body runs, so every test body can assume the server listens on port().
class DevServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // Returns a new client on each call, bound to the loopback address and this server's port. The
    // 5-second read timeout keeps a hung reply from stalling the suite, and callers that need a
    // shorter one set it on their own copy.
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", server.port());
        c.set_read_timeout(5, 0);
        return c;
    }
    // Builds the request target from a leading slash, the path, and the query only when there is
    // one. For example, ("home/video/homeDaily.html", {{"page","1"}}) gives
    // "/home/video/homeDaily.html?page=1", and an empty query adds no '?'.
    static std::string target(const std::string& path, const base::QueryItems& query) {
        return "/" + path + (query.empty() ? "" : "?" + base::buildQuery(query));
    }
    // POSTs like the app: query in the address, URL-encoded form fields in the body.
    Json post(const std::string& path, const base::QueryItems& query = {}, const base::QueryItems& form = {}) {
        // The form goes in the body even when it is empty, with the charset in the content type,
        // so the server sees requests as the app sends them.
        auto res = client().Post(target(path, query), base::buildQuery(form), "application/x-www-form-urlencoded; charset=utf-8");
        EXPECT_TRUE(res) << path;
        // Returns null instead of going on when no reply came, while the EXPECT above records why.
        if (!res) return nullptr;
        EXPECT_EQ(res->status, 200) << path;
        // A 200 whose body is not JSON is reported with the body shown, and the helper yields
        // null.
        auto parsed = base::json::parse(res->body);
        EXPECT_TRUE(parsed.has_value()) << path << ": " << res->body;
        return parsed.value_or(nullptr);
    }
    Json postFile(const std::string& path, const base::QueryItems& query, const std::string& field,
                  const std::string& fileName, const std::string& type, const std::string& bytes,
                  const base::QueryItems& form = {}) {
        // Plain form fields are added first with no file name or type, then the single file part
        // under field. The reply's status is not checked here, only that a reply came and parses.
        httplib::MultipartFormDataItems items;
        for (const auto& [name, value] : form) items.push_back({name, value, "", ""});
        items.push_back({field, bytes, fileName, type});
        auto res = client().Post(target(path, query), items);
        EXPECT_TRUE(res) << path;
        return res ? base::json::parse(res->body).value_or(nullptr) : nullptr;
    }
    // Bytes served at a full address of this server, or nothing.
    std::optional<std::string> fetch(const std::string& address) {
        // Only addresses on this server are fetched, and one not starting with baseURL() yields
        // nothing. The rest after the base becomes the path, so baseURL() +
        // "static/covers/cover01.png" is fetched as /static/covers/cover01.png.
        const std::string base = server.baseURL();
        if (address.rfind(base, 0) != 0) return std::nullopt;
        auto res = client().Get("/" + address.substr(base.size()));
        // Any status other than 200, 206 and 404 included, counts as nothing served.
        if (!res || res->status != 200) return std::nullopt;
        return res->body;
    }
    // The store's upload protocol, spoken plainly: initiate, one part, complete.
    httplib::Headers authorised(const std::string& token) const { return {{"Authorization", "UpToken " + token}}; }
    // The key is put in the path base64url-encoded, so it stays one path segment. Part uploads and
    // completion hang below this path, after the upload id.
    std::string uploadsPath(const std::string& key) const {
        return "/buckets/vistrel-videos/objects/" + base::base64URLEncode(key) + "/uploads";
    }
    // Runs the three store steps in order: initiate to get an uploadId, PUT the whole content as
    // part 1 to get its etag, then POST the part list to complete. An ASSERT here ends only this
    // helper and not the calling test, so a caller goes on and fails at its own checks if storing
    // did not work.
    void storeObject(const std::string& key, const std::string& token, const std::string& bytes) {
        auto started = client().Post(uploadsPath(key), authorised(token), "", "application/json");
        ASSERT_TRUE(started && started->status == 200);
        const std::string id = base::json::parse(started->body)->value("uploadId", "");
        auto part = client().Put(uploadsPath(key) + "/" + id + "/1", authorised(token), bytes, "application/octet-stream");
        ASSERT_TRUE(part && part->status == 200);
        // The completion body is {"parts":[{"partNumber":1,"etag":...}]}, with the etag taken from
        // the part reply.
        const Json parts = {{"parts", {{{"partNumber", 1}, {"etag", base::json::parse(part->body)->value("etag", "")}}}}};
        auto done = client().Post(uploadsPath(key) + "/" + id, authorised(token), parts.dump(), "application/json");
        ASSERT_TRUE(done && done->status == 200) << (done ? done->body : "no reply");
    }

    // A PNG file starts with the byte 0x89 followed by "PNG". A missing reply counts as not a PNG.
    static bool isPng(const std::optional<std::string>& bytes) { return bytes && bytes->rfind("\x89PNG", 0) == 0; }

    // Checks the fields every video entry carries. upload_time must be present exactly when
    // withUploadTime is set. The callers pass true only for the author's own list.
    static void expectVideo(const Json& v, bool withUploadTime) {
        for (const char* key : {"id", "name", "flag", "flagPath", "time_length", "flower_count", "comment_count",
                                "view_count", "url", "qn_key"}) {
            EXPECT_TRUE(v.contains(key)) << key << " in " << v.dump();
        }
        EXPECT_EQ(v.contains("upload_time"), withUploadTime);
        EXPECT_GT(base::json::integer(v, "id"), 0);
        EXPECT_GT(base::json::number(v, "time_length"), 0);
        EXPECT_FALSE(base::json::text(v, "name").empty());
    }

    devserver::DevServer server;
};

// Each row names a path, its query and a check of the reply. The loop below first requires a JSON
// object with a result key, so each check looks only at the path's own fields.
TEST_F(DevServerTest, EveryPathAnswersInTheShapeItsSenderReads) {
    struct Case {
        std::string path;
        base::QueryItems query;
        std::function<void(const Json&)> check;
    };
    const std::vector<Case> cases = {
        {"home/index/updateVersion.html", {{"target", "i_vstl"}, {"build", "1"}},
         [](const Json& r) {
             // at(0) throws when data has no first entry, which fails the test instead of reading
             // a null.
             const Json& entry = r["data"].at(0);
             // With the default offer and build 1, the version check answers N but still carries
             // the change_log and update_url keys.
             EXPECT_EQ(entry["update_flag"], "N");
             EXPECT_TRUE(entry.contains("change_log"));
             EXPECT_TRUE(entry.contains("update_url"));
         }},
        {"home/index/launchImage.html", {{"target", "i_vstl"}, {"time", ""}},
         [](const Json& r) {
             // Every launch image must start strictly before it ends.
             EXPECT_TRUE(r["result"].get<bool>());
             EXPECT_FALSE(base::json::text(r, "changetime").empty());
             ASSERT_FALSE(r["data"].empty());
             for (const auto& p : r["data"]) {
                 for (const char* key : {"launch_id", "flag", "starttime", "endtime"}) EXPECT_TRUE(p.contains(key));
                 EXPECT_LT(base::json::integer(p, "starttime"), base::json::integer(p, "endtime"));
             }
         }},
        {"home/search/associate.html", {{"keyWord", "星海"}},
         [](const Json& r) {
             ASSERT_FALSE(r["data"].empty());
             // Each suggestion must contain the whole keyword, not just share a character with it.
             for (const auto& s : r["data"]) EXPECT_NE(s["name"].get<std::string>().find("星海"), std::string::npos);
         }},
        {"home/Search/keyWordListNew.html", {{"num", "6"}},
         [](const Json& r) {
             // num sets how many keywords come back: asking for 6 gives exactly 6.
             ASSERT_EQ(r["data"]["list"].size(), 6u);
             EXPECT_FALSE(r["data"]["list"][0]["name"].get<std::string>().empty());
         }},
        {"home/search/searchVideo.html", {{"name", "星海守卫"}, {"sort", "time"}, {"page", "1"}},
         [](const Json& r) {
             // Search results use the short video shape, without upload_time.
             ASSERT_FALSE(r["data"]["list"].empty());
             for (const auto& v : r["data"]["list"]) expectVideo(v, false);
         }},
        {"home/search/searchVideo.html", {{"name", "没有这个词"}, {"sort", "flower"}, {"page", "1"}},
         [](const Json& r) { EXPECT_TRUE(r["data"]["list"].empty()); }},
        {"home/search/associateNew.html", {{"keyWord", "星"}},
         [](const Json& r) {
             ASSERT_FALSE(r["data"].empty());
             EXPECT_TRUE(r["data"][0].contains("flag"));
         }},
        {"home/search/associate201.html", {{"classType", "game"}, {"keyWord", ""}},
         [](const Json& r) { EXPECT_GE(r["data"].size(), 10u); }},
        {"home/search/associate201.html", {{"classType", "life"}, {"keyWord", ""}},
         [](const Json& r) {
             ASSERT_FALSE(r["data"].empty());
             EXPECT_TRUE(r["data"][0].contains("name"));
         }},
        {"home/video/authorVideoList.html", {{"member_id", "1001"}, {"page", "1"}},
         [](const Json& r) {
             // Member 1001's first page holds a full page of 10 videos, each with upload_time.
             ASSERT_EQ(r["data"].size(), 10u);
             for (const auto& v : r["data"]) expectVideo(v, true);
         }},
        {"home/index/trvaTopicV.html", {{"page", "1"}},
         [](const Json& r) {
             // Page 1 of topics has 3 entries. Each entry carries its own fields and a topicList
             // of videos in the short shape.
             ASSERT_EQ(r["data"].size(), 3u);
             for (const auto& t : r["data"]) {
                 for (const char* key : {"id", "name", "flag", "mark", "flagPath"}) EXPECT_TRUE(t.contains(key));
                 ASSERT_EQ(t["topicList"].size(), 2u) << "each topic brings exactly two videos";
                 for (const auto& v : t["topicList"]) expectVideo(v, false);
             }
             // bannerFlag sits in the separate data1 object, not in data.
             EXPECT_FALSE(base::json::text(r["data1"], "bannerFlag").empty());
         }},
        {"home/video/homeDaily.html", {{"page", "1"}},
         [](const Json& r) {
             // A full page holds 10 videos. Page 99, in the next row, lies past the last page and
             // comes back as an empty list rather than an error.
             ASSERT_EQ(r["data"].size(), 10u);
             for (const auto& v : r["data"]) expectVideo(v, false);
         }},
        {"home/video/homeDaily.html", {{"page", "99"}}, [](const Json& r) { EXPECT_TRUE(r["data"].empty()); }},
        {"home/recommend/topicList.html", {{"page", "1"}, {"mark", "hot"}},
         [](const Json& r) { EXPECT_FALSE(r["data"].empty()); }},
        {"home/member/detailNew.html", {{"id", "1001"}},
         [](const Json& r) {
             // Only the presence of each profile key is checked, not its value.
             for (const char* key : {"avatar", "nickname", "sex", "address", "mobile", "qq", "email"}) {
                 EXPECT_TRUE(r["data"].contains(key)) << key;
             }
         }},
    };
    for (const auto& c : cases) {
        // Tags each failure with the path and query, since the same path appears with several
        // queries.
        SCOPED_TRACE(c.path + "?" + base::buildQuery(c.query));
        const Json reply = post(c.path, c.query);
        // ASSERT stops the test at the first reply that is not an object, so later cases are not
        // checked against nothing.
        ASSERT_TRUE(reply.is_object());
        EXPECT_TRUE(reply.contains("result"));
        c.check(reply);
    }
}

TEST_F(DevServerTest, TheImagesRepliesPointAtAreServed) {
    std::vector<std::string> addresses;
    // Collects one image address from each kind of reply that carries one: a video cover, a launch
    // image, the topic banner, a topic image, a game category image and a member avatar.
    addresses.push_back(post("home/video/homeDaily.html", {{"page", "1"}})["data"][0]["flagPath"]);
    addresses.push_back(post("home/index/launchImage.html", {{"target", "i_vstl"}, {"time", ""}})["data"][0]["flag"]);
    const Json topics = post("home/index/trvaTopicV.html", {{"page", "1"}});
    addresses.push_back(topics["data1"]["bannerFlag"]);
    addresses.push_back(topics["data"][0]["flagPath"]);
    addresses.push_back(post("home/search/associate201.html", {{"classType", "game"}, {"keyWord", ""}})["data"][0]["flag"]);
    addresses.push_back(post("home/member/detailNew.html", {{"id", "1001"}})["data"]["avatar"]);
    // fetch yields nothing for an address off this server, so such an address fails here just as a
    // non-PNG body does.
    for (const auto& address : addresses) EXPECT_TRUE(isPng(fetch(address))) << address;
}

TEST_F(DevServerTest, PagesOfTheDailyListCoverEveryVideoOnce) {
    // Ids go into a set while total counts every entry. Equal sizes at the end mean no video
    // appeared on two pages.
    std::set<std::string> ids;
    size_t total = 0;
    // Walks pages from 1 upward until one comes back empty.
    for (int page = 1;; ++page) {
        const Json list = post("home/video/homeDaily.html", {{"page", std::to_string(page)}})["data"];
        if (list.empty()) break;
        // No page may hold more than the page size of 10.
        ASSERT_LE(list.size(), 10u);
        for (const auto& v : list) ids.insert(base::json::text(v, "id"));
        total += list.size();
        // Bounds the loop at 50 pages in case the server never returns an empty page.
        ASSERT_LT(page, 50);
    }
    // More than 20 videos at no more than 10 per page means the list spans at least three pages,
    // so paging is really exercised.
    EXPECT_GT(total, 20u);
    EXPECT_EQ(ids.size(), total);
}

TEST_F(DevServerTest, SearchSortsByTimeOrByFlowers) {
    // Searches page 1 for titles containing the character "》", in the given sort order.
    const auto list = [&](const char* sort) {
        return post("home/search/searchVideo.html", {{"name", "》"}, {"sort", sort}, {"page", "1"}})["data"]["list"];
    };
    const Json byFlower = list("flower");
    // Flower order never rises: each entry's flower_count is at least the next one's.
    for (size_t i = 1; i < byFlower.size(); ++i) {
        EXPECT_GE(base::json::integer(byFlower[i - 1], "flower_count"), base::json::integer(byFlower[i], "flower_count"));
    }
    // The time order must differ from the flower order. This also needs the search to find at
    // least two videos, since lists of zero or one entry would be equal.
    EXPECT_NE(list("time"), byFlower);
}

TEST_F(DevServerTest, PhoneSignInAndProfileEdits) {
    // A ten-digit number is refused a code, and an eleven-digit one gets one.
    EXPECT_FALSE(post("home/member/msgRequestNew.html", {{"key", "1380013800"}})["result"].get<bool>());
    EXPECT_TRUE(post("home/member/msgRequestNew.html", {{"key", "13512345678"}})["result"].get<bool>());
    // The code 000000 is refused and leaves the number unverified, so the sign-in right after
    // fails.
    EXPECT_FALSE(post("home/member/verifyCodeNew.html", {{"key", "13512345678"}, {"code", "000000"}})["result"].get<bool>());
    EXPECT_FALSE(post("home/member/login.html", {{"key", "13512345678"}, {"regOrigin", "i_vstl"}})["result"].get<bool>())
        << "a number whose code was not verified does not sign in";
    // The code 123456 verifies this number. A different number is still refused, so the
    // verification is bound to the number it was given for.
    EXPECT_TRUE(post("home/member/verifyCodeNew.html", {{"key", "13512345678"}, {"code", "123456"}})["result"].get<bool>());
    EXPECT_FALSE(post("home/member/login.html", {{"key", "13612345678"}, {"regOrigin", "i_vstl"}})["result"].get<bool>())
        << "another number than the verified one does not sign in";

    // Signing in with the verified number yields a member id and the basic profile fields.
    const Json login = post("home/member/login.html", {{"key", "13512345678"}, {"regOrigin", "i_vstl"}});
    const std::string id = base::json::text(login["data"], "id");
    ASSERT_FALSE(id.empty());
    for (const char* key : {"name", "nickname", "sex", "avatar"}) EXPECT_TRUE(login["data"].contains(key)) << key;
    // Signing in twice with the same number returns the same member id, not a new member.
    EXPECT_EQ(post("home/member/login.html", {{"key", "13512345678"}, {"regOrigin", "i_vstl"}})["data"]["id"], id)
        << "the same number signs in as the same member";

    // Profile edits are sent as form fields in the body with no query, and the detail read right
    // after must show them.
    EXPECT_TRUE(post("home/member/finishMemberInfo.html", {}, {{"id", id}, {"nickname", "新昵称"}, {"qq", "12345"}})
                    ["result"].get<bool>());
    const Json detail = post("home/member/detailNew.html", {{"id", id}});
    EXPECT_EQ(detail["data"]["nickname"], "新昵称");
    EXPECT_EQ(detail["data"]["qq"], "12345");

    // The file bytes start with the full 8-byte PNG signature. The avatar address in the profile
    // must then serve exactly these bytes.
    const Json avatar = postFile("home/member/uploadAvatar.html", {}, "files", "temp.png", "image/png",
                                 "\x89PNG\r\n\x1a\nnew avatar", {{"id", id}});
    EXPECT_TRUE(avatar["result"].get<bool>());
    EXPECT_EQ(fetch(post("home/member/detailNew.html", {{"id", id}})["data"]["avatar"]), "\x89PNG\r\n\x1a\nnew avatar");
}

TEST_F(DevServerTest, AnUploadedPictureIsServedAsItsBytesSay) {
    // Each case sends bytes under one declared type and expects them served under the type their
    // leading bytes show. The JPEG start FF D8 FF gives image/jpeg, the PNG signature gives
    // image/png, and bytes matching neither are served as image/png.
    const struct {
        std::string bytes, sentType, servedType;
    } cases[] = {
        {"\xFF\xD8\xFF\xE0jpeg in a png name", "image/png", "image/jpeg"},
        {"\x89PNG\r\n\x1a\npng", "image/jpeg", "image/png"},
        {"neither", "image/png", "image/png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.servedType);
        // Every upload goes to member 1001 under the same file name, so each case replaces the
        // previous avatar and reads its own back.
        const Json reply = postFile("home/member/uploadAvatar.html", {}, "files", "temp.png", c.sentType, c.bytes,
                                    {{"id", "1001"}});
        EXPECT_TRUE(base::json::boolean(reply, "result"));
        const std::string address = base::json::text(post("home/member/detailNew.html", {{"id", "1001"}})["data"], "avatar");
        // The avatar address must be on this server. Its remainder after baseURL() is fetched
        // directly so the Content-Type header can be read as well.
        ASSERT_EQ(address.rfind(server.baseURL(), 0), 0u) << address;
        auto res = client().Get("/" + address.substr(server.baseURL().size()));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->get_header_value("Content-Type"), c.servedType);
        EXPECT_EQ(res->body, c.bytes);
    }
}

TEST_F(DevServerTest, SocialSignInKeepsTheProfileItWasGiven) {
    // A social sign-in passes the open id as key with isOpenId=1 and carries the profile in the
    // query. The nickname with an ampersand and spaces checks that the value comes through
    // encoding intact.
    const base::QueryItems query = {{"key", "openid-42"}, {"isOpenId", "1"}, {"nickname", "小明 & 朋友"},
                                    {"name", "小明 & 朋友"}, {"sex", "女"}, {"location", "上海"},
                                    {"avatar", "http://example.invalid/a.png"}, {"regOrigin", "i_vstl"}};
    const Json first = post("home/member/login.html", query);
    EXPECT_EQ(first["data"]["nickname"], "小明 & 朋友");
    // The sex given in words is kept as the digit phone members use, so 女 becomes 0.
    EXPECT_EQ(first["data"]["sex"], "0");
    // The same open id signs in again as the same member.
    EXPECT_EQ(post("home/member/login.html", query)["data"]["id"], first["data"]["id"]);
}

TEST_F(DevServerTest, SocialSignInKeepsTheSexAsPhoneMembersHaveIt) {
    // The sign-in names it in words; the profile reads 1 as male.
    const std::pair<const char*, const char*> cases[] = {{"男", "1"}, {"女", "0"}};
    // Each case builds its own open id from the expected digit, openid-1 or openid-0, so the two
    // sign-ins make two members.
    for (const auto& [sent, kept] : cases) {
        SCOPED_TRACE(sent);
        const Json login = post("home/member/login.html",
                                {{"key", std::string("openid-") + kept}, {"isOpenId", "1"}, {"nickname", "玩家"},
                                 {"sex", sent}, {"regOrigin", "i_vstl"}});
        // The digit must show both in the sign-in reply and in the stored profile read back
        // through detailNew.
        EXPECT_EQ(login["data"]["sex"], kept);
        const std::string id = base::json::text(login["data"], "id");
        EXPECT_EQ(post("home/member/detailNew.html", {{"id", id}})["data"]["sex"], kept);
    }
}

TEST_F(DevServerTest, PublishingRegistersConfirmsCoversAndDeletesAVideo) {
    // Registering a video returns a key and an upload token for the store. time_length is sent as
    // 65000.000000 and read back below as 65.
    const Json mark = post("home/video/doVideoMark202.html", {},
                           {{"memberID", "1002"}, {"videoTitle", "《星海守卫》新纪录"}, {"gameName", "星海守卫"},
                            {"width", "640"}, {"height", "1136"}, {"time_length", "65000.000000"}, {"channel", "1"}});
    const std::string key = base::json::text(mark["data"], "videokey");
    ASSERT_FALSE(key.empty());
    EXPECT_FALSE(base::json::text(mark["data"], "videouploadtoken").empty());

    const base::QueryItems confirm = {{"member_id", "1002"}, {"videokey", key}, {"is_success", "1"}};
    // Confirming before the store holds an object for the key must not publish.
    EXPECT_NE(post("home/video/qiniuTokenPass202.html", {}, confirm)["msg"], "发布视频成功")
        << "no object stored for the key yet";

    // The cover is sent at once and may arrive while the key is still pending.
    const std::string cover = "\x89PNG\r\n\x1a\ncover of " + key;
    // The cover is accepted for a key not yet confirmed and is found on the published video below.
    EXPECT_TRUE(postFile("home/video/uploadPicQiniu.html", {{"videokey", key}}, "files", "cover.png", "image/png", cover)
                    ["result"].get<bool>());

    // The token from the registration is used, since the store binds tokens to keys. The 100 bytes
    // stand in as the video's content.
    storeObject(key, base::json::text(mark["data"], "videouploadtoken"), std::string(100, 'v'));
    // The first confirmation after storing publishes the video.
    EXPECT_EQ(post("home/video/qiniuTokenPass202.html", {}, confirm)["msg"], "发布视频成功");
    // Confirming the same key again gives a different message from the first confirmation.
    EXPECT_EQ(post("home/video/qiniuTokenPass202.html", {}, confirm)["msg"], "用此凭证生成的七牛视频已存在");

    const auto mine = [&] { return post("home/video/authorVideoList.html", {{"member_id", "1002"}, {"page", "1"}})["data"]; };
    // The author's list puts the newest video first.
    const Json newest = mine()[0];
    EXPECT_EQ(newest["qn_key"], key);
    EXPECT_EQ(newest["name"], "《星海守卫》新纪录");
    // The 65000 sent becomes 65 when read back.
    EXPECT_DOUBLE_EQ(base::json::number(newest, "time_length"), 65);
    EXPECT_EQ(fetch(newest["flagPath"]), cover);
    // The community hears of it too: newest among the daily videos, suggested and found by a word
    // of its title.
    EXPECT_EQ(post("home/video/homeDaily.html", {{"page", "1"}})["data"][0]["qn_key"], key);
    // The associate reply for a word of the new title is exactly one entry holding only the name,
    // so no other title matches that word.
    EXPECT_EQ(post("home/search/associate.html", {{"keyWord", "新纪录"}})["data"], Json::array({{{"name", "《星海守卫》新纪录"}}}));
    const Json found = post("home/search/searchVideo.html", {{"name", "新纪录"}, {"sort", "time"}, {"page", "1"}})["data"]["list"];
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["qn_key"], key);

    // Deleting by qn_key succeeds once. Afterwards the video is gone from the top of the author's
    // list, and a second delete reports false.
    EXPECT_TRUE(post("home/video/displayVideo.html", {{"qn_key", key}})["result"].get<bool>());
    EXPECT_NE(mine()[0]["qn_key"], key);
    EXPECT_FALSE(post("home/video/displayVideo.html", {{"qn_key", key}})["result"].get<bool>());
}

TEST_F(DevServerTest, AVideoWithoutKeyIsDeletedByItsAddress) {
    // Stays null unless the loop finds an entry. The last video on the page with an empty qn_key
    // is the one kept.
    Json withoutKey;
    const Json list = post("home/video/authorVideoList.html", {{"member_id", "1001"}, {"page", "1"}})["data"];
    for (const auto& v : list) {
        if (base::json::text(v, "qn_key").empty()) withoutKey = v;
    }
    ASSERT_TRUE(withoutKey.is_object());
    // A video with no key is deleted by passing its url instead.
    EXPECT_TRUE(post("home/video/displayVideo.html", {{"url", withoutKey["url"]}})["result"].get<bool>());
}

TEST_F(DevServerTest, FaultsPerPath) {
    const std::string path = "home/video/homeDaily.html";
    struct Case {
        Fault fault;
        std::function<void(const httplib::Result&)> check;
    };
    // Each case sets one fault on the daily list and checks the raw reply. The None case comes
    // last, so the path ends up answering normally again.
    const std::vector<Case> cases = {
        {Fault::NotJson,
         [](const httplib::Result& r) {
             // NotJson sends an HTML-like body that does not parse as JSON.
             ASSERT_TRUE(r);
             EXPECT_FALSE(base::json::parse(r->body).has_value());
             EXPECT_NE(r->body.find("<html"), std::string::npos);
         }},
        {Fault::EmptyBody,
         [](const httplib::Result& r) {
             ASSERT_TRUE(r);
             EXPECT_TRUE(r->body.empty());
         }},
        {Fault::ResultFalse,
         [](const httplib::Result& r) {
             ASSERT_TRUE(r);
             const Json reply = base::json::parse(r->body).value_or(nullptr);
             // result is false while data stays filled.
             EXPECT_EQ(reply["result"], false);
             EXPECT_FALSE(reply["data"].empty()) << "the data stays, so a reader must look at the result";
         }},
        {Fault::DropConnection, [](const httplib::Result& r) { EXPECT_FALSE(r); }},
        {Fault::None, [](const httplib::Result& r) { EXPECT_EQ(base::json::parse(r->body).value_or(nullptr)["result"], true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.fault));
        // The path is given here without a leading slash, and the server still applies the fault
        // to requests for /home/video/homeDaily.html.
        server.setFault(path, c.fault);
        // The raw client is used instead of post(), which would EXPECT a 200 with JSON and so fail
        // on the faults themselves.
        c.check(client().Post("/" + path + "?page=1", "", "application/x-www-form-urlencoded"));
        // Other paths are unaffected.
        EXPECT_TRUE(post("home/index/trvaTopicV.html", {{"page", "1"}})["result"].get<bool>());
    }
}

TEST_F(DevServerTest, AGivenReplyBodyStandsInForOnePathsAnswersUntilCleared) {
    const std::string path = "home/video/homeDaily.html";
    // Here the path carries a leading slash, while later calls pass it without one. Both forms
    // name the same path.
    server.setReplyBody("/" + path, R"({"result":true,"data":null})");
    // The given body comes back verbatim whatever the query, page 3 here.
    auto given = client().Post("/" + path + "?page=3", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(given);
    EXPECT_EQ(given->body, R"({"result":true,"data":null})");
    // requestsTo with no leading slash still finds the request logged under the slashed path.
    EXPECT_EQ(server.requestsTo(path).size(), 1u) << "the request is still logged";
    EXPECT_TRUE(post("home/index/trvaTopicV.html", {{"page", "1"}})["data"].is_array()) << "other paths answer as ever";

    // An empty body removes the replacement, and the real list comes back.
    server.setReplyBody(path, "");
    EXPECT_TRUE(post(path, {{"page", "1"}})["data"].is_array());
    // A second replacement is removed by clearFaults, so replacements count among the faults it
    // clears.
    server.setReplyBody(path, "[]");
    server.clearFaults();
    EXPECT_TRUE(post(path, {{"page", "1"}})["data"].is_array());
}

TEST_F(DevServerTest, ADelayHoldsTheReplyUntilStopped) {
    // The final argument sets the hold to 30 seconds.
    server.setFault("/home/video/homeDaily.html", Fault::Delay, 30);
    auto c = client();
    // set_read_timeout takes seconds and microseconds, so 0 and 300000 make 300 ms. That runs out
    // long before the hold ends, so no reply is seen.
    c.set_read_timeout(0, 300000);
    EXPECT_FALSE(c.Post("/home/video/homeDaily.html?page=1", "", "application/x-www-form-urlencoded"));
    // stop() in the fixture's destructor must not wait the 30 seconds out.
}

TEST_F(DevServerTest, TheLogRecordsEveryRequestDecoded) {
    // The keyword holds characters with a meaning in a query (&, space, =, ?, #, +) and a
    // non-ASCII one, to check that the log keeps the decoded value.
    post("home/search/associate.html", {{"keyWord", "a&b =?#+王"}});
    postFile("home/member/uploadAvatar.html", {}, "files", "头像.jpg", "image/jpeg", std::string(1234, 'j'), {{"id", "1001"}});
    // An unknown path answers 404 but is still logged along with its form.
    auto res = client().Post("/no/such/path.html", "x=1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);

    const auto log = server.requests();
    // Exactly the three requests above are logged, in the order they were sent.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].path, "/home/search/associate.html");
    EXPECT_EQ(log[0].queryValue("keyWord"), "a&b =?#+王");
    EXPECT_EQ(log[1].formValue("id"), "1001");
    ASSERT_EQ(log[1].files.size(), 1u);
    EXPECT_EQ(log[1].files[0].name, "files");
    EXPECT_EQ(log[1].files[0].fileName, "头像.jpg");
    EXPECT_EQ(log[1].files[0].contentType, "image/jpeg");
    // The file is logged by its size of 1234 bytes, with its field, file name and declared type.
    EXPECT_EQ(log[1].files[0].size, 1234u);
    EXPECT_EQ(log[2].path, "/no/such/path.html");
    EXPECT_EQ(log[2].formValue("x"), "1");
    EXPECT_EQ(server.requestsTo("home/search/associate.html").size(), 1u);
}

TEST_F(DevServerTest, StaticFilesStayInsideTheirFolder) {
    // Each target tries to leave or list the static folder: a literal .., an encoded .., the
    // folder itself, a doubled slash toward an absolute path, and a missing file. All of them must
    // give 404.
    for (const std::string target : {"/static/../service/members.json", "/static/%2e%2e/service/members.json",
                                     "/static/covers/", "/static//etc/passwd", "/static/covers/none.png"}) {
        auto res = client().Get(target);
        ASSERT_TRUE(res) << target;
        EXPECT_EQ(res->status, 404) << target;
    }
    // A real file inside the folder is still served.
    EXPECT_TRUE(isPng(fetch(server.baseURL() + "static/covers/cover01.png")));

    // A link in the folder that leads out of it is followed no further than ".." is.
    testsupport::TempDir data;
    // The sample data is copied into a temporary folder, so a link can be added without touching
    // the source tree.
    ASSERT_TRUE(base::files::copy(std::string(VISTREL_SOURCE_DIR) + "/tools/devserver/data", data.file("data")));
    // The link static/out points at the service folder, which lies outside static.
    std::filesystem::create_symlink(data.file("data/service"), data.file("data/static/out"));
    // A second server on the copied data runs alongside the fixture's server, on its own port.
    devserver::DevServer linked(data.file("data"));
    ASSERT_TRUE(linked.start());
    httplib::Client c("127.0.0.1", linked.port());
    auto out = c.Get("/static/out/members.json");
    ASSERT_TRUE(out);
    // Reading through the link is refused with 404, while a plain file in the same folder is
    // served.
    EXPECT_EQ(out->status, 404);
    auto inside = c.Get("/static/covers/cover01.png");
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->status, 200);
}

// Both failures show up as start() returning false.
TEST(DevServerStartTest, ABadDataFolderOrABusyPortRefusesToStart) {
    devserver::DevServer noData("/nonexistent/folder");
    EXPECT_FALSE(noData.start());
    devserver::DevServer first;
    ASSERT_TRUE(first.start());
    devserver::DevServer second;
    // The second server asks for the first one's port explicitly, so it cannot bind.
    EXPECT_FALSE(second.start(first.port()));
}

}  // namespace

namespace {

TEST_F(DevServerTest, TheStoreBindsTokensToKeysAndKeepsPartsAcrossConnections) {
    const std::string key = "vstl-store.mp4";
    // This token is issued for this key only. The three requests below each try to initiate
    // without it.
    const std::string token = server.issueUploadToken(key);
    // A valid token for another key gives 403, the token with an extra character gives 401, and no
    // Authorization header at all also gives 401.
    EXPECT_EQ(client().Post(uploadsPath(key), authorised(server.issueUploadToken("another.mp4")), "", "text/plain")->status, 403);
    EXPECT_EQ(client().Post(uploadsPath(key), authorised(token + "x"), "", "text/plain")->status, 401);
    EXPECT_EQ(client().Post(uploadsPath(key), "", "text/plain")->status, 401);

    auto started = client().Post(uploadsPath(key), authorised(token), "", "text/plain");
    ASSERT_EQ(started->status, 200);
    const std::string parts = uploadsPath(key) + "/" + base::json::parse(started->body)->value("uploadId", "");
    // 1 << 20 makes the first part 1048576 bytes.
    const std::string first(1 << 20, 'a');
    const std::string last = "the end";
    httplib::Headers badDigest = authorised(token);
    // With this Content-MD5 header the part is refused with 406. Sent again without the header,
    // the same part is accepted.
    badDigest.emplace("Content-MD5", "00000000000000000000000000000000");
    EXPECT_EQ(client().Put(parts + "/1", badDigest, first, "application/octet-stream")->status, 406);
    auto one = client().Put(parts + "/1", authorised(token), first, "application/octet-stream");
    ASSERT_EQ(one->status, 200);

    // A later connection lists what is stored and sends the rest.
    auto listed = client().Get(parts, authorised(token));
    ASSERT_EQ(listed->status, 200);
    const Json list = *base::json::parse(listed->body);
    ASSERT_EQ(list["parts"].size(), 1u);
    EXPECT_EQ(list["parts"][0]["partNumber"], 1);
    // The listed size is the full 1048576 bytes of part 1.
    EXPECT_EQ(list["parts"][0]["size"], first.size());
    auto two = client().Put(parts + "/2", authorised(token), last, "application/octet-stream");
    // Completion uses the etag from the listing for part 1 and the etag from the PUT reply for
    // part 2.
    const Json all = {{"parts", {{{"partNumber", 1}, {"etag", list["parts"][0]["etag"]}},
                                 {{"partNumber", 2}, {"etag", base::json::parse(two->body)->value("etag", "")}}}}};
    EXPECT_EQ(client().Post(parts, authorised(token), all.dump(), "application/json")->status, 200);
    // The stored object is the two parts joined in part-number order.
    EXPECT_EQ(base::files::readFile(server.storedObjectPath(key)), first + last);
    // After completion the upload id is unknown, and the store answers 612.
    EXPECT_EQ(client().Get(parts, authorised(token))->status, 612) << "a completed upload is gone";
}

// Replaced store replies: a success said badly did the work, a refusal did not, and only the
// next `count` requests of the kind are touched.
TEST_F(DevServerTest, TheStoreAnswersAGivenReplyForTheNextRequestsOfAKind) {
    const std::string key = "vstl-replaced.mp4";
    const std::string token = server.issueUploadToken(key);
    // The last argument is how many of the following requests of that kind get the replacement.
    // With 1 here, only the first initiate is garbled, and the next is answered normally.
    server.setStoreReply(devserver::StoreReplyKind::Initiate, 200, "not json", 1);
    auto garbled = client().Post(uploadsPath(key), authorised(token), "", "text/plain");
    EXPECT_EQ(garbled->status, 200);
    EXPECT_EQ(garbled->body, "not json");
    auto started = client().Post(uploadsPath(key), authorised(token), "", "text/plain");
    ASSERT_EQ(started->status, 200);
    const std::string parts = uploadsPath(key) + "/" + base::json::parse(started->body)->value("uploadId", "");

    // The part is refused with 503 on the wire, yet its data is kept, as the third listing below
    // shows.
    server.setStoreReply(devserver::StoreReplyKind::Part, 503, "", 1);
    EXPECT_EQ(client().Put(parts + "/1", authorised(token), "only part", "application/octet-stream")->status, 503);
    // Two listings are replaced with a body whose parts value is a number. The third listing comes
    // from the store.
    server.setStoreReply(devserver::StoreReplyKind::ListParts, 200, "{\"parts\":7}", 2);
    EXPECT_EQ(client().Get(parts, authorised(token))->body, "{\"parts\":7}");
    EXPECT_EQ(client().Get(parts, authorised(token))->body, "{\"parts\":7}");
    auto listed = client().Get(parts, authorised(token));
    const Json list = *base::json::parse(listed->body);
    ASSERT_EQ(list["parts"].size(), 1u) << "a part's data is taken whatever the reply says";

    const Json all = {{"parts", {{{"partNumber", 1}, {"etag", list["parts"][0]["etag"]}}}}};
    // A 500 on completion leaves no stored object. The following 200 with the body "[" does
    // complete it.
    server.setStoreReply(devserver::StoreReplyKind::Complete, 500, "{}", 1);
    EXPECT_EQ(client().Post(parts, authorised(token), all.dump(), "application/json")->status, 500);
    EXPECT_FALSE(server.hasStoredObject(key)) << "a refusal does not complete the upload";
    server.setStoreReply(devserver::StoreReplyKind::Complete, 200, "[", 1);
    auto completed = client().Post(parts, authorised(token), all.dump(), "application/json");
    EXPECT_EQ(completed->body, "[");
    EXPECT_EQ(base::files::readFile(server.storedObjectPath(key)), "only part") << "a garbled success did the work";
}

// A fresh home meets a server with no newer version; the update prompts come only when asked for.
TEST_F(DevServerTest, TheVersionCheckOffersAnUpdateOnlyWhenToldTo) {
    // Each call returns the first data entry of the version check for the given build.
    auto check = [&](const std::string& build) {
        return post("home/index/updateVersion.html", {{"target", "i_vstl"}, {"build", build}})["data"].at(0);
    };
    struct Case {
        devserver::VersionOffer offer;
        std::string build;
        std::string flag;
    };
    // Optional and Forced offers give U and A for build 1. Build 999999 has nothing newer, so even
    // Forced answers N.
    const std::vector<Case> cases = {
        {devserver::VersionOffer::None, "1", "N"},
        {devserver::VersionOffer::Optional, "1", "U"},
        {devserver::VersionOffer::Forced, "1", "A"},
        {devserver::VersionOffer::Forced, "999999", "N"},  // no newer build to offer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag + " for build " + c.build);
        server.setVersionOffer(c.offer);
        const Json entry = check(c.build);
        EXPECT_EQ(entry["update_flag"], c.flag);
        // A change log is present exactly when an update is offered, and the update address then
        // points at this server.
        EXPECT_EQ(entry["change_log"].get<std::string>().empty(), c.flag == "N");
        EXPECT_EQ(entry["update_url"].get<std::string>().rfind(server.baseURL(), 0) == 0, c.flag != "N");
    }

    // The admin path acts only after being enabled, and its query sets the offer.
    server.setAdminEnabled(true);
    auto admin = [&](const std::string& query) {
        return client().Post(std::string(devserver::DevServer::kAdminPath) + "?" + query, "", "text/plain")->status;
    };
    EXPECT_EQ(admin("version=optional"), 200);
    EXPECT_EQ(check("1")["update_flag"], "U");
    // An unknown value is refused with 400 and leaves the previous offer in place.
    EXPECT_EQ(admin("version=soon"), 400);
    EXPECT_EQ(check("1")["update_flag"], "U");
    // clear=1 returns the offer to none.
    EXPECT_EQ(admin("clear=1"), 200);
    EXPECT_EQ(check("1")["update_flag"], "N");
}

TEST_F(DevServerTest, TheCdnAnswersRangesAndTheVideoPageUsesTheServersOwnAddress) {
    const std::string key = "vstl-cdn.mp4";
    const std::string bytes = "0123456789abcdefghij";
    // A 20-byte object is stored through the full upload protocol before being read from /cdn/.
    storeObject(key, server.issueUploadToken(key), bytes);

    auto whole = client().Get("/cdn/" + key);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, bytes);
    // The range bytes=5-9 is inclusive, so the five bytes 56789 come back with status 206 and
    // Content-Range 5-9 of 20.
    auto part = client().Get("/cdn/" + key, {{"Range", "bytes=5-9"}});
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, "56789");
    EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 5-9/20");
    // A range starting at 40, past the end of the 20-byte object, gives 416, and a key never
    // stored gives 404.
    EXPECT_EQ(client().Get("/cdn/" + key, {{"Range", "bytes=40-"}})->status, 416);
    EXPECT_EQ(client().Get("/cdn/never-uploaded.mp4")->status, 404);
    // A sample video that carries a key plays the sample clip.
    auto sample = client().Get("/cdn/vstl20151002174113.mp4", {{"Range", "bytes=0-3"}});
    EXPECT_EQ(sample->status, 206);

    // The app's share link: the key followed by "a".
    // Named by another of its names, the server still points at its own address.
    auto page = client().Get("/v/vstl20151002174113.mp4a", {{"Host", "localhost:" + std::to_string(server.port())}});
    ASSERT_EQ(page->status, 200);
    EXPECT_NE(page->body.find(server.baseURL() + "cdn/vstl20151002174113.mp4"), std::string::npos);
    // A registered but unconfirmed video already has a share page, and its title's markup must not
    // appear raw in it.
    const Json mark = post("home/video/doVideoMark202.html", {}, {{"memberID", "1001"}, {"videoTitle", "<b>x</b>"}});
    auto pending = client().Get("/v/" + base::json::text(mark["data"], "videokey") + "a");
    ASSERT_EQ(pending->status, 200);
    EXPECT_EQ(pending->body.find("<b>x</b>"), std::string::npos) << "titles are escaped";
}

TEST_F(DevServerTest, FaultsCanBeSetFromOutside) {
    const std::string key = "vstl-admin.mp4";
    server.setAdminEnabled(true);
    // store=refuse makes the store turn down an initiate with 401 even with a valid token.
    auto set = client().Post(std::string(devserver::DevServer::kAdminPath) + "?store=refuse", "", "text/plain");
    ASSERT_EQ(set->status, 200);
    EXPECT_EQ(client().Post(uploadsPath(key), authorised(server.issueUploadToken(key)), "", "text/plain")->status, 401);
    // A path fault is set with the path and the fault name in the query. The reply for that path
    // then does not parse.
    client().Post(std::string(devserver::DevServer::kAdminPath) + "?path=/home/index/updateVersion.html&fault=notjson", "",
                  "text/plain");
    EXPECT_FALSE(base::json::parse(client().Post("/home/index/updateVersion.html", "", "text/plain")->body));
    // An unknown store mode is refused with 400.
    EXPECT_EQ(client().Post(std::string(devserver::DevServer::kAdminPath) + "?store=melt", "", "text/plain")->status, 400);

    // clear=1 lifts both the store refusal and the path fault.
    ASSERT_EQ(client().Post(std::string(devserver::DevServer::kAdminPath) + "?clear=1", "", "text/plain")->status, 200);
    EXPECT_EQ(client().Post(uploadsPath(key), authorised(server.issueUploadToken(key)), "", "text/plain")->status, 200);
    EXPECT_TRUE(base::json::parse(client().Post("/home/index/updateVersion.html", "", "text/plain")->body));
}

}  // namespace

// ---- what the server keeps -----------------------------------------------------------------------

// What requests changed is kept with the store: a server started again on it knows the members and
// their edits, the published videos with their covers, the deleted ones, and the registrations not
// yet confirmed, which it then confirms.
TEST_F(DevServerTest, WhatRequestsChangedSurvivesARestartOnTheSameStore) {
    // The number is verified first, since the sign-in below is refused without it.
    ASSERT_TRUE(post("home/member/verifyCodeNew.html", {{"key", "13512345678"}, {"code", "123456"}})["result"].get<bool>());
    const std::string member =
        base::json::text(post("home/member/login.html", {{"key", "13512345678"}, {"regOrigin", "i_vstl"}})["data"], "id");
    ASSERT_FALSE(member.empty());
    EXPECT_TRUE(post("home/member/finishMemberInfo.html", {}, {{"id", member}, {"nickname", "新昵称"}})["result"].get<bool>());
    // Registers a video for the member and returns the data holding videokey and videouploadtoken.
    auto mark = [&](const std::string& title) {
        return post("home/video/doVideoMark202.html", {},
                    {{"memberID", member}, {"videoTitle", title}, {"gameName", "星海守卫"}, {"time_length", "65000"}})["data"];
    };
    // Confirms a key for the member and returns only the reply's message.
    auto confirm = [&](const std::string& key) {
        return base::json::text(post("home/video/qiniuTokenPass202.html", {},
                                     {{"member_id", member}, {"videokey", key}, {"is_success", "1"}}),
                                "msg");
    };
    const Json published = mark("发布了的");
    const std::string publishedKey = base::json::text(published, "videokey");
    const std::string cover = "\x89PNG\r\n\x1a\ncover";
    EXPECT_TRUE(postFile("home/video/uploadPicQiniu.html", {{"videokey", publishedKey}}, "files", "c.png", "image/png", cover)
                    ["result"].get<bool>());
    storeObject(publishedKey, base::json::text(published, "videouploadtoken"), std::string(100, 'v'));
    ASSERT_EQ(confirm(publishedKey), "发布视频成功");
    // This video is registered but neither stored nor confirmed before the restart.
    const Json registered = mark("还没确认的");
    const std::string deletedKey = "vstl20151101080000.mp4";  // a sample video's
    // Deleting a sample video is a change that must also be kept.
    ASSERT_TRUE(post("home/video/displayVideo.html", {{"qn_key", deletedKey}})["result"].get<bool>());

    // Calling stop and then start on the same server object reuses its store.
    server.stop();
    ASSERT_TRUE(server.start());

    const Json mine = post("home/video/authorVideoList.html", {{"member_id", member}, {"page", "1"}})["data"];
    // Only the published video is listed. The pending one does not appear until it is confirmed.
    ASSERT_EQ(mine.size(), 1u) << mine.dump();
    EXPECT_EQ(mine[0]["qn_key"], publishedKey);
    EXPECT_EQ(mine[0]["name"], "发布了的");
    EXPECT_EQ(fetch(mine[0]["flagPath"]), cover);
    EXPECT_EQ(post("home/member/detailNew.html", {{"id", member}})["data"]["nickname"], "新昵称");
    EXPECT_FALSE(post("home/video/displayVideo.html", {{"qn_key", deletedKey}})["result"].get<bool>())
        << "a deleted video came back";
    // The pending registration survived: storing its object now and confirming it publishes.
    storeObject(base::json::text(registered, "videokey"), base::json::text(registered, "videouploadtoken"), "w");
    EXPECT_EQ(confirm(base::json::text(registered, "videokey")), "发布视频成功");
    // A member who signs in now is a new one, not the kept one again.
    ASSERT_TRUE(post("home/member/verifyCodeNew.html", {{"key", "13612345678"}, {"code", "123456"}})["result"].get<bool>());
    const Json another = post("home/member/login.html", {{"key", "13612345678"}, {"regOrigin", "i_vstl"}})["data"];
    EXPECT_NE(base::json::text(another, "id"), member);
}

// The feedback conversations are kept there too: the same rows, pictures and voice clips after a
// restart, and the next ones numbered after them.
TEST_F(DevServerTest, AFeedbackConversationSurvivesARestartOnTheSameStore) {
    // Every feedback request carries the same app key and device id, and with() appends them to a
    // request's own fields.
    const base::QueryItems device = {{"app_key", "key1"}, {"uid", "device1"}};
    auto with = [&](base::QueryItems fields) {
        fields.insert(fields.end(), device.begin(), device.end());
        return fields;
    };
    // The four requests are a text post, a post with a picture under media_image, and two support
    // requests, one with audio_length and one with picture. Together they leave 6 rows in the
    // replies list.
    ASSERT_TRUE(base::json::boolean(post("feedback/post", {}, with({{"reply_id", "u1"}, {"content", "录不了声音"}})), "result"));
    const std::string photo = "\x89PNG\r\n\x1a\nphoto";
    ASSERT_TRUE(base::json::boolean(
        postFile("feedback/post", {}, "media_image", "a.png", "image/png", photo, with({{"reply_id", "u2"}})), "result"));
    ASSERT_TRUE(base::json::boolean(post("feedback/support", {}, with({{"audio_length", "3"}})), "result"));
    ASSERT_TRUE(base::json::boolean(post("feedback/support", {}, with({{"picture", "1"}})), "result"));
    const Json before = post("feedback/replies", {}, device)["data"];
    ASSERT_EQ(before.size(), 6u) << before.dump();

    server.stop();
    ASSERT_TRUE(server.start());

    // After the restart the rows must be identical, not just equal in count.
    EXPECT_EQ(post("feedback/replies", {}, device)["data"], before);
    for (const auto& row : before) {
        // Each row with a pic_id has its picture served, and each row with audio has its voice
        // clip served by reply_id.
        if (row.contains("pic_id")) {
            EXPECT_TRUE(fetch(server.baseURL() + "feedback/pic/" + base::json::text(row, "pic_id"))) << row.dump();
        }
        if (row.contains("audio")) {
            EXPECT_TRUE(fetch(server.baseURL() + "feedback/voice/" + base::json::text(row, "reply_id"))) << row.dump();
        }
    }
    // Row 2 holds the uploaded photo, whose bytes must come back unchanged.
    EXPECT_EQ(fetch(server.baseURL() + "feedback/pic/" + base::json::text(before[2], "pic_id")), photo);
    ASSERT_TRUE(base::json::boolean(post("feedback/support", {}, with({{"content", "好的"}})), "result"));
    const Json after = post("feedback/replies", {}, device)["data"];
    ASSERT_EQ(after.size(), 7u);
    // The seventh row's reply_id must differ from every kept one.
    for (const auto& row : before) EXPECT_NE(after[6]["reply_id"], row["reply_id"]) << "an id given again";
}

// What is kept may be damaged: the server reads no more than it would ever write, starts from the
// sample data when the file cannot be read (keeping it aside, untouched), and takes from a file of
// odd shapes only what it could have written.
TEST_F(DevServerTest, AKeptFileThatIsDamagedIsPutAsideOrReadForWhatItCanHold) {
    // The kept state lives in the service folder under storeDir().
    const std::string kept = base::files::join(server.storeDir(), "service");
    const struct {
        const char* name;
        std::string contents;
        bool putAside;
    } cases[] = {
        {"cut short", R"({"videos": [{"id": "1001", "deleted": tr)", true},
        {"not an object", "[1, 2, 3]", true},
        {"far longer than the server writes", std::string(17 << 20, ' ') + "{}", true},
        {"odd shapes", R"({"videos": [5, {"id": ""}, {"id": "1001", "deleted": true}], "members": "x", "pending": [],
                           "pictures": {"/uploads/covers/a.png": {"file": "../../secret"}, "/x": {"file": "y"}}})",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.stop();
        // Everything kept except the pictures folder is removed, so each case starts from its own
        // state file alone.
        for (const auto& name : base::files::list(kept)) {
            if (name != "pictures") base::files::remove(base::files::join(kept, name));
        }
        ASSERT_TRUE(base::files::writeAtomically(base::files::join(kept, "state.json"), c.contents));
        ASSERT_TRUE(server.start());
        // In every case the server starts and serves a full first page of 10.
        EXPECT_EQ(post("home/video/homeDaily.html", {{"page", "1"}})["data"].size(), 10u);
        std::vector<std::string> aside;
        for (const auto& name : base::files::list(kept)) {
            // A file put aside is named state.json.damaged- followed by a suffix.
            if (name.rfind("state.json.damaged-", 0) == 0) aside.push_back(name);
        }
        if (c.putAside) {
            ASSERT_EQ(aside.size(), 1u);
            // The damaged file is kept byte for byte beside the fresh state.
            EXPECT_EQ(base::files::readFile(base::files::join(kept, aside[0])), c.contents);
            // Deleting this sample video succeeds, so the sample data was loaded.
            EXPECT_TRUE(post("home/video/displayVideo.html", {{"qn_key", "vstl20151101080000.mp4"}})["result"].get<bool>())
                << "the sample videos are all there";
        } else {
            EXPECT_TRUE(aside.empty());
            // The deletion recorded in the odd-shapes file holds, so the same sample cannot be
            // deleted again.
            EXPECT_FALSE(post("home/video/displayVideo.html", {{"qn_key", "vstl20151101080000.mp4"}})["result"].get<bool>())
                << "the kept deletion holds";
            // The picture entry for this address names a file outside the pictures folder.
            auto res = client().Get("/uploads/covers/a.png");
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 404) << "a kept picture outside the pictures folder is served";
        }
    }
}

// A server killed outright leaves its working folder in $TMPDIR; the next server to start removes
// it, and only it: a live server's folder, and folders of that naming it cannot tell for a dead
// server's, stay.
TEST(DevServerWorkFolderTest, AKilledServersFolderIsRemovedAtTheNextStartAndNothingElse) {
    // Everything lives inside a scratch folder, and each child's TMPDIR points at tmp within it,
    // so only entries made by this test are counted.
    testsupport::TempDir scratch;
    const std::string tmp = scratch.file("tmp");
    ASSERT_TRUE(base::files::createDirectory(tmp));
    // Lists the names in tmp that carry the work-folder prefix, plain files included.
    auto workFolders = [&] {
        std::vector<std::string> found;
        for (const auto& name : base::files::list(tmp)) {
            if (name.rfind("vistrel-devserver-", 0) == 0) found.push_back(name);
        }
        return found;
    };
    auto serve = [&](const std::string& name) {
        auto server = std::make_unique<resilience::ChildProcess>(
            std::vector<std::string>{VISTREL_DEVSERVER_PROGRAM, "--port", "0", "--store", scratch.file(name)},
            std::map<std::string, std::string>{{"TMPDIR", tmp}}, scratch.file(name + ".log"));
        EXPECT_TRUE(server->waitUntil([&] { return server->output().find("http://") != std::string::npos; }))
            << name << " did not start";
        return server;
    };
    auto killed = serve("killed");
    // A running server keeps exactly one work folder.
    ASSERT_EQ(workFolders().size(), 1u);
    const std::string dead = workFolders()[0];
    // Killed without stopping, the server leaves its folder behind.
    killed->kill();
    // Of the same naming but no server's: without an owner file (as one being made), and with one
    // nobody holds and nothing was written into.
    ASSERT_TRUE(base::files::createDirectory(base::files::join(tmp, "vistrel-devserver-noown1")));
    ASSERT_TRUE(base::files::createDirectory(base::files::join(tmp, "vistrel-devserver-empty1")));
    ASSERT_TRUE(base::files::writeAtomically(base::files::join(tmp, "vistrel-devserver-empty1/.owner"), ""));
    // A plain file that has the prefix but is not a folder.
    ASSERT_TRUE(base::files::writeAtomically(base::files::join(tmp, "vistrel-devserver-file01"), "123\n"));

    // Starting another server removes the dead server's folder and leaves the three entries made
    // here, giving 4 in all.
    auto live = serve("live");
    auto afterLive = workFolders();
    EXPECT_EQ(std::count(afterLive.begin(), afterLive.end(), dead), 0) << "the killed server's folder is still there";
    ASSERT_EQ(afterLive.size(), 4u) << "the live server's and the three others";
    // A third server adds its own folder, bringing the count to 5.
    auto next = serve("next");
    EXPECT_EQ(workFolders().size(), 5u) << "the live server's folder went";
    // The three entries made here survive both starts.
    for (const char* other : {"vistrel-devserver-noown1", "vistrel-devserver-empty1", "vistrel-devserver-file01"}) {
        EXPECT_TRUE(base::files::exists(base::files::join(tmp, other))) << other;
    }
}
