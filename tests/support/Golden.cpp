/*
 * Compares a test's text dump or rendered picture with a golden file in the source tree or, when
 * the update variable is set, writes that golden file from what the test produced. Both checks
 * resolve relative golden paths against the source directory. On a mismatch, both write what they
 * got under the build's golden-actual directory (actualOutputPath), where it can be diffed or
 * viewed. Text must match exactly; a picture must have the same size and stay within both the
 * differing-pixel share and the mean-difference limits of its PictureTolerance.
 */
#include "Golden.h"

#include "base/FileManager.h"
#include "render/Renderer.h"
#include "automation/ViewDump.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace testsupport {

namespace {

bool updating() {
    // Unset, empty or exactly "0" means compare; any other value, such as "1" or "yes", means
    // write.
    const char* update = std::getenv("VISTREL_UPDATE_GOLDEN");
    return update && *update && std::string(update) != "0";
}

std::string sourcePath(const std::string& goldenPath) {
    return std::filesystem::path(goldenPath).is_absolute() ? goldenPath
                                                           : std::string(VISTREL_SOURCE_DIR) + "/" + goldenPath;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

}  // namespace

std::string dumpTree(const ui::View& view) {
    return automation::dumpView(view);
}
std::string dumpTree(ui::ViewController& page) {
    return automation::dumpView(*page.view());
}

std::string actualOutputPath(const std::string& goldenPath) {
    // relative_path drops the root, so an absolute golden path nests instead of replacing the
    // prefix: /tmp/x/page.txt lands in <build>/golden-actual/tmp/x/page.txt.
    std::filesystem::path relative = std::filesystem::path(goldenPath).relative_path();
    return std::string(VISTREL_BINARY_DIR) + "/golden-actual/" + relative.string();
}

::testing::AssertionResult matchesGoldenText(const std::string& actual, const std::string& goldenPath) {
    const std::string path = sourcePath(goldenPath);
    if (updating()) {
        if (!writeText(path, actual)) return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess();
    }
    auto expected = base::files::readFile(path);
    if (!expected)
        return ::testing::AssertionFailure() << "no golden text; run with VISTREL_UPDATE_GOLDEN=1 to write " << path;
    if (*expected == actual) return ::testing::AssertionSuccess();

    // The exact comparison has already failed, and splitting into lines only finds where. i stops
    // at the first unequal line or where the shorter text runs out, so when one text is a prefix
    // of the other the report shows "(end)" on the short side.
    const auto want = lines(*expected), got = lines(actual);
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
    const std::string out = actualOutputPath(goldenPath);
    writeText(out, actual);
    auto failure = ::testing::AssertionFailure();
    failure << goldenPath << " differs at line " << (i + 1) << "\n";
    failure << "  expected: " << (i < want.size() ? want[i] : "(end)") << "\n";
    failure << "  actual:   " << (i < got.size() ? got[i] : "(end)") << "\n";
    failure << "the whole dump is in " << out;
    return failure;
}

::testing::AssertionResult matchesGoldenPicture(const ui::Image& actual, const std::string& goldenPath,
                                                PictureTolerance tolerance) {
    const std::string path = sourcePath(goldenPath);
    if (updating()) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (!render::Renderer::writePNG(actual, path)) return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess();
    }
    auto expected = ui::Image::withContentsOfFile(path);
    if (!expected)
        return ::testing::AssertionFailure() << "no golden picture; run with VISTREL_UPDATE_GOLDEN=1 to write " << path;

    // Every picture failure after loading leaves the drawn picture beside the build's outputs; the
    // arguments are folded into the message in order.
    auto fail = [&](auto&&... what) {
        const std::string out = actualOutputPath(goldenPath);
        std::filesystem::create_directories(std::filesystem::path(out).parent_path());
        render::Renderer::writePNG(actual, out);
        auto failure = ::testing::AssertionFailure();
        (failure << ... << what);
        return failure << "; what was drawn is in " << out;
    };
    const int w = actual.pixelWidth(), h = actual.pixelHeight();
    if (expected->pixelWidth() != w || expected->pixelHeight() != h)
        return fail(goldenPath, " is ", expected->pixelWidth(), "x", expected->pixelHeight(), ", the picture ", w, "x",
                    h);
    // Channels are doubles in 0..1; rounding them to 0..255 puts them on the scale of
    // channelDelta, so 0.94 becomes 240.
    auto channel = [](double v) { return int(std::lround(v * 255)); };
    long differing = 0;
    double total = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ui::Color a = actual.pixelAt(x, y), b = expected->pixelAt(x, y);
            // A pixel's difference is its largest channel difference, so a change in alpha alone
            // counts as fully as one in colour.
            int d = std::max({std::abs(channel(a.r) - channel(b.r)), std::abs(channel(a.g) - channel(b.g)),
                              std::abs(channel(a.b) - channel(b.b)), std::abs(channel(a.a) - channel(b.a))});
            total += d;
            if (d > tolerance.channelDelta) ++differing;
        }
    const double pixels = double(w) * h;
    // Either limit fails the check: many slightly differing pixels can pass the share test yet
    // fail on the mean, and a few very different ones the reverse. A 0 × 0 picture has nothing to
    // divide by and passes.
    if (pixels > 0 && (differing / pixels > tolerance.differingShare || total / pixels > tolerance.meanDelta))
        return fail(goldenPath, ": ", differing, " of ", long(pixels), " pixels differ, mean difference ",
                    total / pixels);
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport
