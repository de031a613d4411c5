// Numbers from database text and server JSON: garbage reads as 0 and out-of-range values clamp,
// never an exception or an out-of-range cast (the sanitizers would catch one).
#include "common/LenientNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct TextCase {
    std::string text;
    int32_t i32;
    int64_t i64;
    uint64_t u64;
    float f;
};

// Rows worked through the four readers: "12.9" truncates to 12 for the integer readers but keeps
// its fraction as a float, and "-7" becomes 0 only for the unsigned reader. "nan", "inf" and
// "1e400" read as 0 everywhere rather than clamping, while "1e300" clamps each type to its
// maximum. "18446744073709551615" fits only uint64 and clamps to INT64_MAX for int64. The int64
// and uint64 readers keep "9007199254740993" exact, so they must not parse it through a double,
// which cannot hold that value.
TEST(LenientNumberTest, TextReadsAsItsLeadingNumberAndClamps) {
    const TextCase cases[] = {
        {"", 0, 0, 0, 0},
        {"abc", 0, 0, 0, 0},
        {"42", 42, 42, 42, 42},
        {" 42 ", 42, 42, 42, 42},
        {"12abc", 12, 12, 12, 12},
        {"12.9", 12, 12, 12, 12.9f},
        {"-7", -7, -7, 0, -7},
        {"nan", 0, 0, 0, 0},
        {"inf", 0, 0, 0, 0},
        {"1e400", 0, 0, 0, 0},
        {"99999999999", INT32_MAX, 99999999999LL, 99999999999ULL, 99999999999.f},
        {"-99999999999", INT32_MIN, -99999999999LL, 0, -99999999999.f},
        {"18446744073709551615", INT32_MAX, INT64_MAX, UINT64_MAX, 18446744073709551615.f},
        {"9007199254740993", INT32_MAX, 9007199254740993LL, 9007199254740993ULL, 9007199254740993.f},
        {"1e300", INT32_MAX, INT64_MAX, UINT64_MAX, std::numeric_limits<float>::max()},
    };
    for (const auto& c : cases) {
        // Tags every failure in this iteration with its text, so a failing row can be found among
        // the rows.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lenient::int32(c.text), c.i32);
        EXPECT_EQ(lenient::int64(c.text), c.i64);
        EXPECT_EQ(lenient::uint64(c.text), c.u64);
        // EXPECT_FLOAT_EQ allows a few units in the last place, so the float column compares
        // rounded values rather than exact bits.
        EXPECT_FLOAT_EQ(lenient::float32(c.text), c.f);
    }
}

// Typed values follow the same rules as text. A 2^40 integer clamps to INT32_MAX, -3 becomes 0
// unsigned, NaN reads 0, 1e30 clamps to INT64_MAX, a string reads its leading number, an empty
// Value reads 0 and true reads 1.
TEST(LenientNumberTest, ValuesAndJsonOfEveryKindReadTheSameWay) {
    EXPECT_EQ(lenient::int32(base::Value(int64_t(1) << 40)), INT32_MAX);
    EXPECT_EQ(lenient::uint64(base::Value(-3)), 0u);
    EXPECT_EQ(lenient::int32(base::Value(std::nan(""))), 0);
    EXPECT_EQ(lenient::int64(base::Value(1e30)), INT64_MAX);
    EXPECT_EQ(lenient::int32(base::Value("17 s")), 17);
    EXPECT_EQ(lenient::int32(base::Value()), 0);
    EXPECT_EQ(lenient::int32(base::Value(true)), 1);

    // "a" overflows int32 but fits int64. "b" is text, "c" is null, "d" is an array that reads 0,
    // "e" is a huge negative double, "f" fits only uint64, and "g" is text with no number.
    const auto json = base::Json::parse(R"({"a": 5000000000, "b": "33", "c": null, "d": [1], "e": -1.5e300,
                                           "f": 18446744073709551615, "g": "x"})");
    EXPECT_EQ(lenient::int32(json["a"]), INT32_MAX);
    EXPECT_EQ(lenient::int64(json["a"]), 5000000000LL);
    EXPECT_EQ(lenient::int32(json["b"]), 33);
    EXPECT_EQ(lenient::int32(json["c"]), 0);
    EXPECT_EQ(lenient::int32(json["d"]), 0);
    EXPECT_EQ(lenient::int32(json["e"]), INT32_MIN);
    EXPECT_EQ(lenient::uint64(json["e"]), 0u);
    EXPECT_EQ(lenient::int64(json["f"]), INT64_MAX);
    EXPECT_EQ(lenient::uint64(json["f"]), UINT64_MAX);
    EXPECT_EQ(lenient::float32(json["g"]), 0.f);
}

}  // namespace
