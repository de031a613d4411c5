// Server video records read from replies whose types vary: numbers for texts, texts for numbers,
// nulls, values out of range; none may fail a list or leave garbage in a field.
#include "common/BaseVideoModel.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

base::Json parse(const char* text) { return base::Json::parse(text); }

TEST(BaseVideoModelTest, ReadsEveryFieldFromItsOwnKey) {
    const auto video = BaseVideoModel::fromJson(parse(R"({
        "id": "42", "name": "《王者》五杀", "flag": "hot", "flagPath": "http://img/1.png",
        "time_length": "95.5", "flower_count": 3, "comment_count": "7", "view_count": 1200,
        "url": "http://v/1.mp4", "qn_key": "k1"})"));
    EXPECT_EQ(video.tag, 42);
    EXPECT_EQ(video.name, "《王者》五杀");
    EXPECT_EQ(video.flag, "hot");
    EXPECT_EQ(video.flagPath, "http://img/1.png");
    EXPECT_FLOAT_EQ(video.time_length, 95.5f);
    EXPECT_EQ(video.flower_count, "3");
    EXPECT_EQ(video.comment_count, "7");
    EXPECT_EQ(video.view_count, "1200");
    EXPECT_EQ(video.url, "http://v/1.mp4");
    EXPECT_EQ(video.qn_key, "k1");
}

struct NumberCase {
    const char* json;
    int32_t tag;
    float time_length;
    const char* view_count;
};

TEST(BaseVideoModelTest, NumbersOfEveryShapeReadLeniently) {
    const NumberCase cases[] = {
        {R"({"id": 7, "time_length": 12, "view_count": 5})", 7, 12, "5"},
        {R"({"id": "7abc", "time_length": "12.25s", "view_count": "5"})", 7, 12.25f, "5"},
        {R"({"id": null, "time_length": null, "view_count": null})", 0, 0, ""},
        {R"({"id": "NaN", "time_length": "nan", "view_count": "NaN"})", 0, 0, "NaN"},
        {R"({"id": 99999999999999, "time_length": 1e300, "view_count": 18446744073709551615})", INT32_MAX,
         3.4028235e38f, "18446744073709551615"},
        {R"({"id": -99999999999999, "time_length": -3, "view_count": 1.5})", INT32_MIN, -3, "1.5"},
        {R"({"id": [1], "time_length": {"s": 1}, "view_count": [2]})", 0, 0, ""},
        {R"({"id": true, "time_length": "", "view_count": false})", 1, 0, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto video = BaseVideoModel::fromJson(parse(c.json));
        EXPECT_EQ(video.tag, c.tag);
        EXPECT_FLOAT_EQ(video.time_length, c.time_length);
        EXPECT_EQ(video.view_count, c.view_count);
    }
}

TEST(BaseVideoModelTest, ListsKeepTheirOrderAndSkipWhatIsNoVideo) {
    const auto videos = BaseVideoModel::listFromJson(parse(R"([{"id": 1}, 5, null, "x", [], {"id": 2}])"));
    ASSERT_EQ(videos.size(), 2u);
    EXPECT_EQ(videos[0].tag, 1);
    EXPECT_EQ(videos[1].tag, 2);

    for (const char* notAList : {"null", R"({"id": 1})", "\"list\"", "3"}) {
        SCOPED_TRACE(notAList);
        EXPECT_TRUE(BaseVideoModel::listFromJson(parse(notAList)).empty());
    }
    EXPECT_EQ(BaseVideoModel::fromJson(parse("[1, 2]")), BaseVideoModel{});
}

}  // namespace
