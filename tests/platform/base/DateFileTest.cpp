#include "base/AppIdentity.h"
#include "base/Date.h"
#include "base/DeviceProfile.h"
#include "base/FileManager.h"
#include "base/Sandbox.h"
#include "base/Settings.h"

#include "TestSupport.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

using namespace base;

TEST(DateTest, FormatsAndParsesTheAppsPatterns) {
    const TimeInterval moment = 1446556065;  // 2015-11-03 13:07:45 GMT
    const TimeZone beijing = TimeZone::fixed(8 * 3600, "GMT+8");
    struct Case {
        const char* pattern;
        TimeZone zone;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"yyyy-MM-dd", TimeZone::gmt(), "2015-11-03"},
        {"yyyy-MM-dd_HH_mm_ss", beijing, "2015-11-03_21_07_45"},
        {"HH:mm:ss", TimeZone::gmt(), "13:07:45"},
        {"yyyy-MM-dd HH:mm", beijing, "2015-11-03 21:07"},
        {"MM-dd", beijing, "11-03"},
    };
    for (const auto& c : cases) {
        DateFormatter f(c.pattern, c.zone);
        EXPECT_EQ(f.format(moment), c.text) << c.pattern;
    }
    EXPECT_EQ(DateFormatter("yyyy-MM-dd_HH_mm_ss", beijing).parse("2015-11-03_21_07_45"), moment);
    EXPECT_EQ(DateFormatter("yyyy-MM-dd HH:mm", TimeZone::gmt()).parse("2015-11-03 13:07"), moment - 45);
    for (const char* bad : {"2015-13-03", "2015-02-30", "2015-11-3x", "2015-11-03 ", "15-11-03"})
        EXPECT_FALSE(DateFormatter("yyyy-MM-dd", TimeZone::gmt()).parse(bad)) << bad;
    EXPECT_TRUE(DateFormatter("yyyy-MM-dd", TimeZone::gmt()).parse("2016-02-29"));
}

TEST(DateTest, DeviceZoneIsSettableForTests) {
    TimeZone::setDeviceDefault(TimeZone::fixed(-5 * 3600));
    EXPECT_EQ(DateFormatter("HH").format(1446556065), "08");
    TimeZone::setDeviceDefault(std::nullopt);
    EXPECT_TRUE(TimeZone::deviceDefault().isSystem());
}

TEST(FilesTest, OperationsOnARealFolder) {
    testsupport::TempDir dir;
    std::string a = dir.file("a/b/c");
    ASSERT_TRUE(files::createDirectory(a));
    ASSERT_TRUE(files::writeAtomically(files::join(a, "one.mov"), "12345"));
    EXPECT_EQ(files::fileSize(files::join(a, "one.mov")), 5u);
    EXPECT_FALSE(files::fileSize(dir.file("none")));

    ASSERT_TRUE(files::writeAtomically(dir.file("two.mov"), "xy"));
    EXPECT_FALSE(files::move(dir.file("two.mov"), files::join(a, "one.mov")));  // never replaces
    EXPECT_EQ(files::readFile(files::join(a, "one.mov")), "12345");
    EXPECT_TRUE(files::move(dir.file("two.mov"), dir.file("three.mov")));
    EXPECT_FALSE(files::exists(dir.file("two.mov")));

    EXPECT_TRUE(files::copy(dir.file("a"), dir.file("copy")));
    EXPECT_EQ(files::list(dir.file("copy"), true), (std::vector<std::string>{"b", "b/c", "b/c/one.mov"}));
    EXPECT_EQ(files::list(dir.path()), (std::vector<std::string>{"a", "copy", "three.mov"}));

    EXPECT_TRUE(files::remove(dir.file("a")));
    EXPECT_FALSE(files::exists(dir.file("a")));
    EXPECT_TRUE(files::remove(dir.file("never-there")));

    auto stats = files::fileSystemStats(dir.path());
    ASSERT_TRUE(stats);
    EXPECT_GT(stats->totalBytes, 0u);
    EXPECT_LE(stats->freeBytes, stats->totalBytes);
}

// What the home holds may be damaged: a folder, a pipe or a device where a file was expected is
// no file (the stream library reported a folder by throwing, which ended the app at start).
TEST(FilesTest, OnlyRegularFilesAreRead) {
    testsupport::TempDir dir;
    ASSERT_TRUE(files::createDirectory(dir.file("poster.png")));
    ASSERT_EQ(::mkfifo(dir.file("pipe.json").c_str(), 0600), 0);  // would block a reader forever
    ASSERT_TRUE(files::writeAtomically(dir.file("empty.json"), ""));
    std::filesystem::create_symlink(dir.file("empty.json"), dir.file("link.json"));
    EXPECT_EQ(files::readFile(dir.file("poster.png")), std::nullopt);
    EXPECT_EQ(files::readFile(dir.file("pipe.json")), std::nullopt);
    EXPECT_EQ(files::readFile("/dev/zero"), std::nullopt);
    EXPECT_EQ(files::readFile(dir.file("missing")), std::nullopt);
    EXPECT_EQ(files::readFile(dir.file("empty.json")), "");
    EXPECT_EQ(files::readFile(dir.file("link.json")), "");
}

// Folders and files the app makes are its user's alone, whatever umask it was started with.
TEST(FilesTest, WhatIsMadeIsPrivate) {
    testsupport::TempDir dir;
    const mode_t before = ::umask(022);
    ASSERT_TRUE(files::createDirectory(dir.file("a/b")));
    ASSERT_TRUE(files::writeAtomically(dir.file("a/b/defaults.json"), "{}"));
    ::umask(before);
    const auto mode = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 07777;
    };
    EXPECT_EQ(mode(dir.file("a")), 0700u);
    EXPECT_EQ(mode(dir.file("a/b")), 0700u);
    EXPECT_EQ(mode(dir.file("a/b/defaults.json")), 0600u);
}

// The test before a delete: a damaged row's "…/uploadVideo/.." once passed it, which would have
// deleted all of Documents. Paths are compared resolved, never as text.
TEST(FilesTest, InsideAFolderMeansBelowItOnceResolved) {
    testsupport::TempDir dir;
    const std::string folder = dir.file("Documents/uploadVideo");
    ASSERT_TRUE(files::createDirectory(folder));
    ASSERT_TRUE(files::createDirectory(dir.file("Documents/uploadVideoX")));
    ASSERT_TRUE(files::writeAtomically(files::join(folder, "copy.mov"), "x"));
    std::filesystem::create_symlink(dir.file("Documents"), files::join(folder, "out"));
    std::filesystem::create_symlink(folder, dir.file("linked"));
    const struct {
        std::string path;
        bool inside;
    } cases[] = {
        {folder + "/copy.mov", true},
        {folder + "/not-yet-there.mov", true},
        {folder + "/sub/../copy.mov", true},
        {folder + "//copy.mov", true},
        {dir.file("linked/copy.mov"), true},  // through a link into the folder
        {folder, false},
        {folder + "/", false},
        {folder + "/.", false},
        {folder + "/..", false},
        {folder + "/../", false},
        {folder + "/x/../..", false},
        {folder + "/../uploadVideoX/a.mov", false},
        {dir.file("Documents/uploadVideoX/a.mov"), false},  // shares the folder's name as a prefix
        {folder + "/out", false},                           // a link leading out of it
        {folder + "/out/uploadVideo/copy.mov", true},       // ... and back in
        {folder + "/out/other.mov", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(files::isInside(c.path, folder), c.inside) << c.path;
    EXPECT_TRUE(files::isInside(folder + "/copy.mov", folder + "/"));
    EXPECT_FALSE(files::isInside(folder + "/copy.mov", ""));
}

TEST(FilesTest, PathPieces) {
    EXPECT_EQ(files::lastPathComponent("/x/Documents/video/2015.mov"), "2015.mov");
    EXPECT_EQ(files::deletingLastPathComponent("/x/Documents/video/"), "/x/Documents");
    EXPECT_EQ(files::pathExtension("/x/a.b/c.mov"), "mov");
    EXPECT_EQ(files::pathExtension("/x/a.b/c"), "");
    EXPECT_EQ(files::deletingPathExtension("/x/clip.mov"), "/x/clip");
    EXPECT_EQ(files::join("/x/", "/y"), "/x/y");
}

TEST(SandboxTest, HomeHoldsTheAppsFolders) {
    testsupport::TempDir dir;
    ASSERT_TRUE(Sandbox::setUp(dir.file("home")));
    for (const auto& sub : {Sandbox::documents(), Sandbox::preferences(), Sandbox::caches(), Sandbox::tmp()})
        EXPECT_TRUE(files::isDirectory(sub)) << sub;
    EXPECT_EQ(Sandbox::documents(), dir.file("home") + "/Documents");
}

// The home holds recordings and the signed-in phone number. The app's own folders are private,
// also when an earlier version left them open to others, and so is whatever any library writes
// into them afterwards (a movie, the database). The home folder itself is the user's choice: one
// the set-up makes is private; one that was there (a folder they share, /tmp) keeps its mode, and
// the set-up says when that mode lets others in. Folders made above the home are made as any
// program makes them.
TEST(SandboxTest, TheAppsFoldersAreItsUsersAloneAndAnExistingHomeKeepsItsMode) {
    struct Case {
        const char* name;
        int homeMode;        // -1: no home yet, made by the set-up
        mode_t expected;     // the home's mode afterwards
        const char* warning;  // what the set-up says, "" for nothing
    };
    const Case cases[] = {
        {"made by the set-up", -1, 0700, ""},
        {"left open by an earlier version", 0755, 0755, "is open to others (mode 0755)"},
        {"a shared folder", 01777, 01777, "is open to others (mode 1777)"},
        {"private already", 0700, 0700, ""},
    };
    const auto mode = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 077777;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string home = dir.file("above/home");
        if (c.homeMode >= 0) {
            for (const char* folder : {"", "/Documents", "/Library", "/Library/Preferences", "/tmp"}) {
                ASSERT_TRUE(files::createDirectory(home + folder));
                ::chmod((home + folder).c_str(), 0755);
            }
            ::chmod(home.c_str(), mode_t(c.homeMode));
        }
        const mode_t before = ::umask(022);
        Sandbox::Report report;
        ASSERT_TRUE(Sandbox::setUp(home, &report));
        std::ofstream(home + "/Documents/written-by-a-library.mov") << "x";
        const mode_t after = ::umask(before);
        EXPECT_EQ(mode(home), c.expected);
        for (const char* folder : {"/Documents", "/Library", "/tmp", "/Library/Caches"})
            EXPECT_EQ(mode(home + folder) & 077, 0u) << "open to others: " << home + folder;
        EXPECT_EQ(mode(home + "/Documents/written-by-a-library.mov"), 0600u);
        if (c.homeMode < 0) EXPECT_EQ(mode(dir.file("above")), 0755u) << "made above the home";
        EXPECT_EQ(report.problem, "");
        if (*c.warning)
            EXPECT_NE(report.warning.find(c.warning), std::string::npos) << report.warning;
        else
            EXPECT_EQ(report.warning, "");
        EXPECT_EQ(after, 077u);
        ::umask(after);  // as the set-up left it for the rest of the process
    }
}

TEST(SettingsTest, HomeOverridesDefaultsAndSecretsStayHidden) {
    testsupport::TempDir dir;
    std::ofstream(dir.file("defaults.json")) << R"({"ServiceBaseURL": "http://127.0.0.1:8750/", "WeChatAppSecret": "",
        "QQAppKey": "", "secretKeys": ["WeChatAppSecret", "QQAppKey"], "PlayerGroupNumber": 123})";
    std::ofstream(dir.file("override.json")) << R"({"ServiceBaseURL": "http://127.0.0.1:9000/", "QQAppKey": "s3cr3t"})";
    Settings s;
    s.load(dir.file("defaults.json"), dir.file("override.json"));
    EXPECT_EQ(s.get("ServiceBaseURL"), "http://127.0.0.1:9000/");
    EXPECT_EQ(s.get("PlayerGroupNumber"), "123");
    EXPECT_EQ(s.get("QQAppKey"), "s3cr3t");
    EXPECT_TRUE(s.isSecret("QQAppKey"));
    std::string shown = s.describe();
    EXPECT_EQ(shown.find("s3cr3t"), std::string::npos);
    EXPECT_NE(shown.find("QQAppKey = <set>"), std::string::npos);
    EXPECT_NE(shown.find("WeChatAppSecret = <empty>"), std::string::npos);
    // A broken override is skipped, not fatal.
    std::ofstream(dir.file("override.json"), std::ios::trunc) << "{broken";
    s.load(dir.file("defaults.json"), dir.file("override.json"));
    EXPECT_EQ(s.get("ServiceBaseURL"), "http://127.0.0.1:8750/");
}

TEST(SettingsTest, DefaultAddressesFollowTheStandInServersPort) {
    const std::string variable = appIdentity().serverPortVariable;
    testsupport::TempDir dir;
    std::ofstream(dir.file("defaults.json")) << R"({"StandInServerURL": "http://127.0.0.1:8750/",
        "ServiceBaseURL": "http://127.0.0.1:8750/", "VideoCDNBaseURL": "http://127.0.0.1:8750/cdn/",
        "OfficialSiteURL": "https://example.org:8750/", "MakerHomePageURL": "http://127.0.0.1:87501/x"})";
    std::ofstream(dir.file("override.json")) << R"({"VideoPageBaseURL": "http://127.0.0.1:8750/v/"})";
    struct Case {
        const char* port;  // nullptr: not set
        const char* service;
    };
    for (const Case& c : {Case{nullptr, "http://127.0.0.1:8750/"}, Case{"9123", "http://127.0.0.1:9123/"},
                          Case{"bad", "http://127.0.0.1:8750/"}, Case{"70000", "http://127.0.0.1:8750/"}}) {
        SCOPED_TRACE(c.port ? c.port : "unset");
        if (c.port)
            ::setenv(variable.c_str(), c.port, 1);
        else
            ::unsetenv(variable.c_str());
        Settings s;
        s.load(dir.file("defaults.json"), dir.file("override.json"));
        EXPECT_EQ(s.get("ServiceBaseURL"), c.service);
        EXPECT_EQ(s.get("VideoCDNBaseURL"), std::string(c.service) + "cdn/");
        // Other addresses, and the home's own settings, stay as written.
        EXPECT_EQ(s.get("OfficialSiteURL"), "https://example.org:8750/");
        EXPECT_EQ(s.get("MakerHomePageURL"), "http://127.0.0.1:87501/x");
        EXPECT_EQ(s.get("VideoPageBaseURL"), "http://127.0.0.1:8750/v/");
    }
    ::unsetenv(variable.c_str());
}

TEST(DeviceProfileTest, ProfilesAndVersionComparison) {
    auto phone = DeviceProfile::named("phone");
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->screenWidth, 320);
    EXPECT_EQ(phone->screenHeight, 568);
    EXPECT_EQ(phone->scale, 2);
    EXPECT_FALSE(phone->isPad());
    EXPECT_TRUE(DeviceProfile::named("tablet")->isPad());
    EXPECT_FALSE(DeviceProfile::named("watch"));

    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    for (auto c : std::vector<Case>{{"7.1.2", "8.0", -1}, {"8.0", "8.0", 0}, {"8", "8.0", 0}, {"8.1", "8.0", 1},
                                    {"10.0", "8.0", 1}, {"8.0.1", "8.0", 1}}) {
        int r = compareVersions(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}
