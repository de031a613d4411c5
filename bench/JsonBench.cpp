// Reading the user defaults: an ordinary file against files nested 20,000 and 50,000 deep, which
// must be refused as unreadable at once (they once overflowed the start's stack, or kept it busy
// past a minute). The deep ones should cost no more than the ordinary read.

#include "base/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string ordinaryDefaults() {
    base::Dictionary values{{"firstLaunch", true},     {"kShowGuideUser", false}, {"user_id", "1001"},
                            {"user_name", "13800000000"}, {"user_nickname", "玩家"},   {"videoquality", 2},
                            {"kLaunchDate", "2015-11-03"}};
    return base::UserDefaults::encode(values);
}

std::string nestedDefaults(int depth) {
    return "{\"deep\": " + std::string(size_t(depth), '[') + std::string(size_t(depth), ']') + "}";
}

void BM_ReadDefaults(benchmark::State& state, const std::string& text, bool readable) {
    for (auto _ : state) {
        auto values = base::UserDefaults::decode(text);
        if (values.has_value() != readable) state.SkipWithError("read the wrong way");
        benchmark::DoNotOptimize(values);
    }
}

BENCHMARK_CAPTURE(BM_ReadDefaults, ordinary, ordinaryDefaults(), true);
BENCHMARK_CAPTURE(BM_ReadDefaults, nested_20000, nestedDefaults(20000), false);
BENCHMARK_CAPTURE(BM_ReadDefaults, nested_50000, nestedDefaults(50000), false);

}  // namespace

BENCHMARK_MAIN();
