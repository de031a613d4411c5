/*
 * Tests the small helpers, some as pure functions and some on the real file system under a
 * temporary folder: time texts and input checks, folder creation and clearing, and size and
 * disk-space texts. The disk-space results are compared with what stat and statvfs report for the
 * same paths. FolderTest gives each test its own temporary folder, and at() builds paths inside
 * it. bytesOf turns a size text back into bytes so that free and total space can be compared
 * within a tolerance.
 */
#include "common/DiskSpaceTool.h"
#include "common/RegexTool.h"
#include "common/ToolKit.h"

#include "support/TestSupport.h"

#include "base/Sandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;
using ::testing::IsEmpty;

namespace {

// Creates any missing parent folders, then writes exactly the given number of bytes, so size
// checks know each file's size.
void writeFile(const fs::path& path, size_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// ---- ToolKit ----

TEST(ToolKitTest, ConvertTimeWithSeconds) {
    // Below an hour the text is MM:SS. From 3600 s on it is HH:MM:SS, with hours not limited to
    // two digits: 3725 s is 1 h 2 min 5 s, giving 01:02:05, and 360000 s gives 100:00:00.
    const std::vector<std::pair<long, std::string>> cases = {
        {0, "00:00"},       {59, "00:59"},          {600, "10:00"},          {3599, "59:59"},
        {3600, "01:00:00"}, {3725, "01:02:05"},     {86399, "23:59:59"},     {360000, "100:00:00"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(ToolKit::convertTimeWithSeconds(seconds), text) << seconds;
}

class FolderTest : public ::testing::Test {
protected:
    fs::path at(const std::string& relative) const { return fs::path(dir_.path()) / relative; }
    testsupport::TempDir dir_;
};

// createFolder answers true in every case shown. An existing folder keeps its contents, a file of
// the same name stays a file, and a path below a file is not created.
TEST_F(FolderTest, CreateFolderMakesMissingFoldersAndAlwaysAnswersYes) {
    EXPECT_TRUE(ToolKit::createFolder(at("Documents/video/deep").string()));
    EXPECT_TRUE(fs::is_directory(at("Documents/video/deep")));
    writeFile(at("Documents/video/deep/keep.mov"), 10);
    EXPECT_TRUE(ToolKit::createFolder(at("Documents/video/deep").string()));
    EXPECT_TRUE(fs::exists(at("Documents/video/deep/keep.mov")));

    // A file in the way is left alone, and so is a path that cannot be made.
    writeFile(at("plain"), 3);
    EXPECT_TRUE(ToolKit::createFolder(at("plain").string()));
    EXPECT_TRUE(fs::is_regular_file(at("plain")));
    EXPECT_TRUE(ToolKit::createFolder(at("plain/below").string()));
    EXPECT_FALSE(fs::exists(at("plain/below")));
}

// clearFolderAtPath leaves the folder in place and empty. It answers with the result of the last
// removal it tried, so a folder with nothing to remove answers false, and so does a missing
// folder.
TEST_F(FolderTest, ClearFolderEmptiesItAndAnswersTheLastRemoval) {
    struct Case {
        const char* name;
        std::vector<std::string> files;  // relative to the folder; "dir/" makes an empty folder
        bool answer;
    };
    const std::vector<Case> cases = {
        {"empty folder", {}, false},
        {"files only", {"a.png", "b.png"}, true},
        {"empty sub-folder", {"sub/"}, true},
        // The last item listed went with its folder, so its own removal fails.
        {"file inside a sub-folder", {"sub/a.png"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path folder = at(std::string("posters-") + c.name);
        fs::create_directories(folder);
        for (const auto& f : c.files) {
            // A trailing slash marks a folder to create; any other entry becomes a 5-byte file.
            if (f.back() == '/')
                fs::create_directories(folder / f);
            else
                writeFile(folder / f, 5);
        }
        EXPECT_EQ(ToolKit::clearFolderAtPath(folder.string()), c.answer);
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_TRUE(fs::is_empty(folder));
    }
    EXPECT_FALSE(ToolKit::clearFolderAtPath(at("missing").string()));
}

// A link inside the cleared folder is removed as a link; the folder it points to and its file
// stay.
TEST_F(FolderTest, ClearFolderRemovesLinksNotWhatTheyPointTo) {
    writeFile(at("outside/precious.txt"), 5);
    fs::create_directories(at("posters"));
    fs::create_directory_symlink(at("outside"), at("posters/link"));
    EXPECT_TRUE(ToolKit::clearFolderAtPath(at("posters").string()));
    EXPECT_TRUE(fs::is_empty(at("posters")));
    EXPECT_TRUE(fs::exists(at("outside/precious.txt")));
}

// ---- RegexTool ----

TEST(RegexToolTest, Checks) {
    using Check = bool (*)(const std::optional<std::string>&);
    struct Case {
        const char* check;
        Check fn;
        std::optional<std::string> text;
        bool accepted;
    };
    // Mobile needs eleven ASCII digits starting with 1, with nothing before or after, not even a
    // newline. QQ needs 5 to 11 ASCII digits not starting with 0. Email passes the endings com and
    // info but not c or museum, and refuses extra text or non-ASCII letters. Date needs exactly
    // the underscore form with no extension. Every missing text is refused.
    const std::vector<Case> cases = {
        {"mobile", RegexTool::isValidateMobile, "13800138000", true},
        {"mobile", RegexTool::isValidateMobile, "23800138000", false},
        {"mobile", RegexTool::isValidateMobile, "1380013800", false},
        {"mobile", RegexTool::isValidateMobile, "138001380001", false},
        {"mobile", RegexTool::isValidateMobile, "13800138000\n", false},
        {"mobile", RegexTool::isValidateMobile, " 13800138000", false},
        {"mobile", RegexTool::isValidateMobile, "１３８００１３８０００", false},       // full-width digits
        {"mobile", RegexTool::isValidateMobile, "1\u0663800138000", false},  // Arabic-Indic digit
        {"mobile", RegexTool::isValidateMobile, std::nullopt, false},
        {"qq", RegexTool::isValidateQQ, "10000", true},
        {"qq", RegexTool::isValidateQQ, "12345678901", true},
        {"qq", RegexTool::isValidateQQ, "01234", false},
        {"qq", RegexTool::isValidateQQ, "1234", false},
        {"qq", RegexTool::isValidateQQ, "123456789012", false},
        {"qq", RegexTool::isValidateQQ, "１００００", false},
        {"qq", RegexTool::isValidateQQ, "1000\u0665", false},
        {"qq", RegexTool::isValidateQQ, std::nullopt, false},
        {"email", RegexTool::isValidateEmail, "user.name+tag@mail.example.com", true},
        {"email", RegexTool::isValidateEmail, "a_b%c@x-y.info", true},
        {"email", RegexTool::isValidateEmail, "a@b.c", false},
        {"email", RegexTool::isValidateEmail, "a@b.museum", false},
        {"email", RegexTool::isValidateEmail, "a@example.com and more", false},
        {"email", RegexTool::isValidateEmail, "用户@example.com", false},
        {"email", RegexTool::isValidateEmail, "", false},
        {"email", RegexTool::isValidateEmail, std::nullopt, false},
        {"date", RegexTool::isDateFormat, "2015-03-04_12_30_45", true},
        {"date", RegexTool::isDateFormat, "2015-03-04 12:30:45", false},
        {"date", RegexTool::isDateFormat, "2015-03-04_12_30_45.mov", false},
        {"date", RegexTool::isDateFormat, "视频秀", false},
        {"date", RegexTool::isDateFormat, std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fn(c.text), c.accepted) << c.check << " " << c.text.value_or("(missing)");
}

// Only a bracketed name at the very start is dropped, up to its first closing mark, so 《王》》 keeps
// the second mark. A text that is only the bracket gives an empty result. An unclosed bracket, a
// bracket later in the text or a leading space leaves the text unchanged.
TEST(RegexToolTest, FilterBookNameDropsOnlyALeadingGameName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"《王者荣耀》五杀集锦", "五杀集锦"},
        // Characters whose UTF-8 bytes share bytes with 》 (E3 80 8B): 王 E7 8E 8B, 一 E4 B8 80.
        {"《一起来捉妖》抓到了", "抓到了"},
        {"《王》》", "》"},
        {"《》只有标题", "只有标题"},
        {"《王者荣耀》", ""},
        {"精彩《王者荣耀》五杀", "精彩《王者荣耀》五杀"},
        {" 《王者荣耀》五杀", " 《王者荣耀》五杀"},
        {"《没有闭合", "《没有闭合"},
        {"plain title", "plain title"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(RegexTool::filterBookName(text), expected) << text;
}

// ---- DiskSpaceTool ----

TEST(DiskSpaceToolTest, HumanReadableStringFromBytes) {
    // A unit is used only above 1024 of it, so 1024 stays 1024.0bytes while 1025 becomes 1.0KB,
    // and 1024³ stays 1024.0MB. The number is padded to four characters with one decimal.
    // UINT64_MAX is just under 16 EB and prints as 16.0EB.
    const std::vector<std::pair<uint64_t, std::string>> cases = {
        {0, " 0.0bytes"},
        {1, " 1.0bytes"},
        {1024, "1024.0bytes"},
        {1025, " 1.0KB"},
        {1536, " 1.5KB"},
        {5ull * 1024 * 1024, " 5.0MB"},
        {1024ull * 1024 * 1024, "1024.0MB"},
        {15ull * 1024 * 1024 * 1024 * 1024 / 10, " 1.5TB"},
        {UINT64_MAX, "16.0EB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(DiskSpaceTool::humanReadableStringFromBytes(bytes), text) << bytes;
}

// A file's size is its byte count, and a missing file counts 0. A folder's size comes back as text
// from the byte formatter, and a missing folder gives no value at all.
TEST_F(FolderTest, FileAndFolderSizes) {
    writeFile(at("video/a.mov"), 1000);
    writeFile(at("video/sub/b.mov"), 536);
    fs::create_symlink(at("video/a.mov"), at("video/sub/link"));

    EXPECT_EQ(DiskSpaceTool::fileSizeAtPath(at("video/a.mov").string()), 1000);
    EXPECT_EQ(DiskSpaceTool::fileSizeAtPath(at("missing").string()), 0);

    struct stat sub, link;
    // lstat is used so the link's own size is read, not the size of the file it points to.
    ASSERT_EQ(::lstat(at("video/sub").c_str(), &sub), 0);
    ASSERT_EQ(::lstat(at("video/sub/link").c_str(), &link), 0);
    // Folders count their own size; a link counts itself, not its target.
    uint64_t expected = 1000 + 536 + uint64_t(sub.st_size) + uint64_t(link.st_size);
    EXPECT_EQ(DiskSpaceTool::folderSizeAtPath(at("video").string()),
              DiskSpaceTool::humanReadableStringFromBytes(expected));
    EXPECT_EQ(DiskSpaceTool::folderSizeAtPath(at("missing").string()), std::nullopt);
}

// Bytes from a human-readable text, to compare two of them.
double bytesOf(const std::string& text) {
    static const std::regex form(R"(^ *([0-9]+\.[0-9])(bytes|KB|MB|GB|TB|PB|EB)$)");
    std::smatch m;
    if (!std::regex_match(text, m, form)) return -1;
    const std::vector<std::string> units = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
    auto unit = std::find(units.begin(), units.end(), m[2].str()) - units.begin();
    return std::stod(m[1].str()) * std::pow(1024.0, double(unit));
}

// The total is root's size, plus the home's file system only when it lies on another device.
// Listing / twice, the home and a missing path must give the same sum, so repeats and missing
// paths add nothing.
TEST(DiskSpaceToolTest, SpaceOfTheHomesFileSystemAndRoot) {
    testsupport::TempDir home;
    ASSERT_TRUE(base::Sandbox::setUp(home.path()));
    struct statvfs root, data;
    ASSERT_EQ(::statvfs("/", &root), 0);
    ASSERT_EQ(::statvfs(home.path().c_str(), &data), 0);
    struct stat rootItem, homeItem;
    ASSERT_EQ(::stat("/", &rootItem), 0);
    ASSERT_EQ(::stat(home.path().c_str(), &homeItem), 0);
    // One disk holding both is counted once.
    const uint64_t rootBytes = uint64_t(root.f_frsize) * root.f_blocks;
    const uint64_t dataBytes = rootItem.st_dev == homeItem.st_dev ? 0 : uint64_t(data.f_frsize) * data.f_blocks;
    std::string total = DiskSpaceTool::totalDiskSpaceInBytes();
    EXPECT_EQ(total, DiskSpaceTool::humanReadableStringFromBytes(rootBytes + dataBytes));
    EXPECT_EQ(DiskSpaceTool::totalBytesOf({"/", "/", home.path(), "/no/such/place"}), rootBytes + dataBytes);

    // Free is what the user may write (the blocks kept back for the superuser are not). It moves
    // while other work runs, so it is checked against what the user could write just before and after.
    const double before = double(data.f_frsize) * double(data.f_bavail);
    std::string free = DiskSpaceTool::freeDiskSpaceInBytes();
    ASSERT_EQ(::statvfs(home.path().c_str(), &data), 0);
    const double after = double(data.f_frsize) * double(data.f_bavail);
    // One decimal of the unit shown, and any change of the disk meanwhile.
    const double slack = 0.06 * std::max(before, after) + std::abs(before - after);
    EXPECT_NEAR(bytesOf(free), (before + after) / 2, slack) << free;
    // Free space may never exceed the total.
    EXPECT_LE(bytesOf(free), bytesOf(total)) << free << " of " << total;
}

TEST(DiskSpaceToolTest, TotalCountsEachFileSystemOnce) {
    struct statvfs root, shm;
    ASSERT_EQ(::statvfs("/", &root), 0);
    const uint64_t rootBytes = uint64_t(root.f_frsize) * root.f_blocks;
    // A repeated path and a missing one add nothing, and an empty list gives 0.
    EXPECT_EQ(DiskSpaceTool::totalBytesOf({"/", "/", "/no/such/place"}), rootBytes);
    EXPECT_EQ(DiskSpaceTool::totalBytesOf({}), 0u);
    // Two file systems are both counted ("/dev/shm" is a memory file system of its own where it exists).
    struct stat rootItem, shmItem;
    // Skips unless /dev/shm exists, lies on another device than /, and can be queried.
    if (::stat("/dev/shm", &shmItem) != 0 || ::stat("/", &rootItem) != 0 || shmItem.st_dev == rootItem.st_dev ||
        ::statvfs("/dev/shm", &shm) != 0)
        GTEST_SKIP() << "no second file system";
    EXPECT_EQ(DiskSpaceTool::totalBytesOf({"/", "/dev/shm"}), rootBytes + uint64_t(shm.f_frsize) * shm.f_blocks);
}

}  // namespace
