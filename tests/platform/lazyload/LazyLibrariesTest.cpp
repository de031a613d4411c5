#include "TestSupport.h"
#include "lazyload/LazyLoader.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avstring.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/rational.h>
}

namespace {

// Runs first in its process (each case runs in a process of its own under CTest): FFmpeg's
// libraries and what they bring are loaded at the first call, and only the one that call needs.
TEST(LazyLibraries, NothingIsLoadedBeforeTheFirstCallAndThenOnlyWhatItNeeds) {
    for (const char* library : {"libavutil", "libavcodec", "libavformat", "libswscale", "libx264"})
        EXPECT_FALSE(testsupport::libraryMapped(library)) << library << " is loaded at the start";

    const AVRational r = av_d2q(0.75, 100);  // a double in, a pair of ints out
    EXPECT_EQ(r.num, 3);
    EXPECT_EQ(r.den, 4);
    EXPECT_TRUE(testsupport::libraryMapped("libavutil"));
    EXPECT_FALSE(testsupport::libraryMapped("libavcodec")) << "loaded without being called";

    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    ASSERT_NE(codec, nullptr);
    EXPECT_STREQ(codec->name, "mjpeg");
    EXPECT_TRUE(testsupport::libraryMapped("libavcodec"));
}

// Each function's first call goes through the loader: whatever the call passes in registers, on
// the stack or as a variadic list reaches the function as the caller passed it.
TEST(LazyLibraries, EveryKindOfArgumentReachesTheFunctionOnItsFirstCall) {
    // Variadic, with doubles among the integers: the vector register count and %xmm0-1.
    char text[64] = "list:";
    av_strlcatf(text, sizeof text, " %d %.2f %s %.1f %lld", 7, 2.5, "x", -1.5, 1LL << 40);
    EXPECT_STREQ(text, "list: 7 2.50 x -1.5 1099511627776");

    // Seven arguments: the last one on the stack.
    struct {
        int width, height, align, lineSize, size;
    } const images[] = {{10, 3, 1, 10, 30}, {10, 3, 16, 16, 48}, {33, 2, 32, 64, 128}};
    for (const auto& c : images) {
        uint8_t* planes[4] = {};
        int lineSizes[4] = {};
        static uint8_t buffer[256];
        const int size = av_image_fill_arrays(planes, lineSizes, buffer, AV_PIX_FMT_GRAY8, c.width, c.height, c.align);
        EXPECT_EQ(size, c.size) << c.width << "×" << c.height << " aligned to " << c.align;
        EXPECT_EQ(lineSizes[0], c.lineSize) << c.width << "×" << c.height << " aligned to " << c.align;
    }

    // A double in and a double out.
    int32_t matrix[9];
    av_display_rotation_set(matrix, 30.0);
    EXPECT_NEAR(std::fabs(av_display_rotation_get(matrix)), 30.0, 1e-3);  // 16.16 fixed point

    // Four 64-bit integers.
    EXPECT_EQ(av_rescale_rnd(int64_t(1) << 40, 3, 7, AV_ROUND_UP), ((int64_t(1) << 40) * 3 + 6) / 7);
}

// Threads making the first call to one function at once each get its answer.
TEST(LazyLibraries, ConcurrentFirstCallsAllReachTheFunction) {
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<int64_t> answers(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            answers[i] = av_gcd(int64_t(6) * (i + 1), int64_t(4) * (i + 1));
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(answers[i], 2 * (i + 1));
}

// A thread may make its first call while the process exits, after the program's statics are gone.
TEST(LazyLibrariesDeathTest, AFirstCallWhileTheProcessExitsStillReachesTheFunction) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a process where nothing was loaded yet
    EXPECT_EXIT(
        {
            // Registered first, so it runs after whatever the first call below leaves to undo.
            std::atexit([] { std::_Exit(av_gcd(12, 18) == 6 ? 0 : 3); });
            EXPECT_EQ(av_d2q(0.5, 10).den, 2);
            std::exit(1);
        },
        testing::ExitedWithCode(0), "");
}

// A worker's first call into FFmpeg after the exit ran GLib's destructor: loaded then, the
// libraries would register GLib's types a second time and abort the process. Each run is the
// same, whatever the machine's speed: the call comes only after that destructor, and the program
// ends 0 only when the call was held back.
TEST(LazyLibraries, AnotherThreadsFirstCallAfterTheExitBeganLoadsNothing) {
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        pid_t pid = 0;
        char* const argv[] = {const_cast<char*>(VISTREL_FIRST_CALL_AT_EXIT), nullptr};
        ASSERT_EQ(posix_spawn(&pid, VISTREL_FIRST_CALL_AT_EXIT, nullptr, nullptr, argv, environ), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }
}

// The loader on its own: a found function is written into its slot; a library or a function that
// is not there ends the process and says which.
TEST(LazyLibraries, TheLoaderFillsTheSlotOrEndsTheProcessNamingWhatIsMissing) {
    const char* const libraries[] = {"libm.so.6", "libvistrel-no-such-library.so.1"};
    const lazyload::Symbol symbols[] = {{"cos", 0}, {"vistrel_no_such_function", 0}, {"sin", 1}};
    lazyload::LibrarySet set(libraries, 2, symbols, 3);

    void* slot = nullptr;
    void* cosine = set.resolve(0, &slot);
    EXPECT_EQ(slot, cosine);
    EXPECT_EQ(reinterpret_cast<double (*)(double)>(cosine)(0.0), 1.0);

    void* other = nullptr;
    EXPECT_DEATH(set.resolve(1, &other), "cannot load function vistrel_no_such_function");
    EXPECT_DEATH(set.resolve(2, &other), "cannot load library libvistrel-no-such-library.so.1");
}

}  // namespace
