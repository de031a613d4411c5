// The app started, as a process of its own, on a home that something has damaged: it starts, the
// video manager lists every recording the home held, and the app ends by itself, neither killed
// by a signal nor still busy after the bound.
//
// One row per damaged home: what happened to the home before the start, and, where it matters,
// what else that start must leave. Every home begins as an earlier start left it (see DamagedHome
// below); a row only adds its damage. To add a case, add a row to kDamagedHomes.

#include "ChildProcess.h"
#include "MediaProbe.h"
#include "TestSupport.h"
#include "base/Date.h"
#include "base/FileManager.h"
#include "base/Sandbox.h"
#include "base/UserDefaults.h"
#include "db/DBManager.h"
#include "net/ImageCache.h"
#include "recording/home/HomeViewController.h"
#include "devserver/ServerFixture.h"
#include "ui/Image.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// The bound only ends a start that never ends; a loaded machine may take many seconds.
constexpr double kStartBound = 120;

// What the app's start ended with.
struct Start {
    bool ended = false;  // by itself, within the bound
    int signal = 0;      // the signal that ended it, 0 when it exited
    int exitCode = -1;
    std::string output;  // its standard output and error
};

// A home as an earlier start of the app left it: a returning user (the guide seen, today's
// version check done) and three recordings in "Documents/video/", two with their rows and one
// whose row was never written. Damage goes on top of that.
class DamagedHome {
public:
    DamagedHome(const devserver::DevServer& server, const std::string& logs) : server_(server), logs_(logs) {}

    const std::string& path() const { return dir_.path(); }
    const devserver::DevServer& server() const { return server_; }
    std::string file(const std::string& relative) const { return dir_.file(relative); }
    // The titles of the recordings the home holds, as the video manager lists them.
    const std::vector<std::string>& recordings() const { return recordings_; }

    bool setUp() {
        if (!base::Sandbox::setUp(path())) return false;
        base::Dictionary defaults{{"firstLaunch", true},
                                  {"kLaunchDate", base::DateFormatter("yyyy-MM-dd").format(base::now())}};
        // A width no vector block divides: the list's thumbnails of it go through every
        // conversion at an odd size.
        return write("Library/Preferences/defaults.json", base::UserDefaults::encode(defaults)) &&
               addRecording("final", 540, 304, true) && addRecording("practice", 64, 96, true) &&
               addRecording("unlisted", 96, 64, false);
    }

    // --- damage ---

    bool write(const std::string& relative, const std::string& contents) const {
        const std::string target = file(relative);
        base::files::remove(target);
        return base::files::createDirectory(base::files::deletingLastPathComponent(target)) &&
               base::files::writeAtomically(target, contents);
    }
    // A folder where the app expects a file (or anything else).
    bool folder(const std::string& relative) const {
        base::files::remove(file(relative));
        return base::files::createDirectory(file(relative));
    }
    bool insert(const std::string& table, const DBRow& values) const {
        return base::Sandbox::setUp(path()) &&
               DBManager::instance().initWithDBName("myDATABASE").insertWithTable(table, values);
    }
    // A poster of the earlier start's sync that is due now, its file as `damage` leaves it.
    bool poster(const std::function<bool(const std::string& imagePath)>& damage) const {
        return insert("posters", {{"launch_id", "p1"}, {"startTime", "0"}, {"endTime", "4102444800"}}) &&
               base::files::createDirectory(file("Documents/posters")) && damage(file("Documents/posters/p1.png"));
    }

    // Every picture address of the stand-in server's sample data that pages show (covers,
    // banners, icons; the launch posters are files of their own), as the pages ask for them.
    std::vector<std::string> pictureAddresses() const {
        std::set<std::string> found;
        const std::regex address(R"(\{base\}(static/[^"]+\.(png|jpg)))");
        const std::string data = std::string(VISTREL_SOURCE_DIR) + "/tools/devserver/data/service";
        for (const auto& name : base::files::list(data)) {
            const std::string text = base::files::readFile(base::files::join(data, name)).value_or("");
            for (std::sregex_iterator it(text.begin(), text.end(), address), end; it != end; ++it)
                if ((*it)[1].str().rfind("static/posters/", 0) != 0) found.insert(server_.baseURL() + (*it)[1].str());
        }
        return {found.begin(), found.end()};
    }
    // The pictures cached for `addresses` as the image cache keeps them, with `bytes` in their place.
    bool cachePictures(const std::vector<std::string>& addresses, const std::string& bytes) const {
        net::ImageCache cache([this] { return file("Library/Caches/images"); });
        bool stored = !addresses.empty();
        for (const auto& address : addresses) stored &= cache.storeOnDisk(address, bytes);
        return stored;
    }

    // Starts the app on this home and has it show the community's pictures, then the video
    // manager with every recording (or those named), then play `more` of a script. `through`
    // comes before the app's own command line (a program that starts it).
    Start start(const std::vector<std::string>& listed = {}, const std::string& more = "",
                const std::vector<std::string>& through = {}) const {
        std::string script = "leavestart\ntapif #guideNextButton\n"
                             "tap \"精彩视频\"\nseeitem \"热门推荐\" 30\npicturesdone 60\n"
                             "tap \"视频管理\"\nexpect \"本地视频\"\n";
        for (const auto& title : listed.empty() ? recordings_ : listed) script += "seeitem \"" + title + "\" 30\n";
        script += "say \"listed every recording\"\n" + more;
        const std::string scriptPath = base::files::join(logs_, "start.txt");
        base::files::writeAtomically(scriptPath, script);
        std::vector<std::string> command = through;
        for (const std::string& word : {std::string(VISTREL_APP_BINARY), std::string("--headless"),
                                        std::string("--device"), std::string("phone"), std::string("--home"), path(),
                                        std::string("--script"), scriptPath})
            command.push_back(word);
        // Started as from a shell with the common umask, which leaves new files readable to all.
        const mode_t umaskBefore = ::umask(022);
        resilience::ChildProcess app(command, {{"VISTREL_DEVSERVER_PORT", std::to_string(server_.port())}},
                                     base::files::join(logs_, "start-" + std::to_string(++starts_) + ".log"));
        ::umask(umaskBefore);
        Start start;
        if (!app.started()) return start;
        start.ended = app.waitUntil([&] { return app.ended(); }, kStartBound);
        start.signal = app.waitForEnd(0);  // killed here when it had not ended
        start.exitCode = app.exitCode();
        start.output = app.output();
        return start;
    }

private:
    bool addRecording(const std::string& title, int width, int height, bool withRow) {
        const std::string path = file("Documents/video/" + title + ".mov");
        mediaprobe::SceneMovie scene;
        scene.frames = 48;
        scene.width = width;
        scene.height = height;
        if (!base::files::createDirectory(file("Documents/video")) || !mediaprobe::writeSceneMovie(path, scene))
            return false;
        recordings_.push_back(title);
        if (!withRow) return true;
        return insert("localVideos", {{"name", title + ".mov"},
                                      {"originPath", path},
                                      {"lengthString", "00:03"},
                                      {"length", "3"},
                                      {"size", std::to_string(base::files::fileSize(path).value_or(0))},
                                      {"coverPath", ""},
                                      {"coverTime", "0"},
                                      {"createDate", "2015-06-01_10_20_30"},
                                      {"uploadSeccuss", "0"}});
    }

    testsupport::TempDir dir_;
    const devserver::DevServer& server_;
    std::string logs_;
    std::vector<std::string> recordings_;
    mutable int starts_ = 0;
};

// JSON nested `depth` deep inside an object, as a damaged or hostile file could hold it.
std::string nested(int depth) {
    return "{\"deep\": " + std::string(size_t(depth), '[') + std::string(size_t(depth), ']') + "}";
}

// A JPEG picture of a size no vector block divides, as a cached thumbnail or a poster.
std::string oddSizeJpeg() {
    auto picture = ui::Image::withColor(ui::Color::rgb(200, 40, 40), {540, 304}, 1);
    auto bytes = picture ? picture->jpegData(0.8) : std::vector<uint8_t>();
    return std::string(bytes.begin(), bytes.end());
}

// What in the home others than its user may read or enter.
std::vector<std::string> openToOthers(const std::string& home) {
    std::vector<std::string> open;
    for (const std::string& relative : base::files::list(home, true)) {
        struct stat info {};
        const std::string path = base::files::join(home, relative);
        if (::lstat(path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode) && (info.st_mode & 077) != 0)
            open.push_back(relative);
    }
    return open;
}

struct DamagedHomeCase {
    const char* name;
    // What happened to the home before this start; false when it could not be done.
    std::function<bool(DamagedHome&)> damage;
    // What else this start must leave, beyond starting and listing every recording.
    std::function<void(const DamagedHome&, const Start&)> check = nullptr;
};

// A test's line names the damage, not the bytes of its case.
void PrintTo(const DamagedHomeCase& c, std::ostream* out) { *out << c.name; }

const DamagedHomeCase kDamagedHomes[] = {
    // Everything the start makes in the home (caches, folders, defaults, database) is private.
    {"Untouched", [](DamagedHome&) { return true; },
     [](const DamagedHome& home, const Start&) {
         EXPECT_EQ(openToOthers(home.path()), std::vector<std::string>{});
     }},
    // A home an earlier version made readable to others: the start closes the app's own folders
    // in it. The home folder may be one the user chose: its mode stays theirs, and they are told.
    {"OpenToOthers",
     [](DamagedHome& home) {
         bool done = true;
         for (const char* folder : {"", "Documents", "Documents/video", "Library", "Library/Preferences", "tmp"})
             done &= ::chmod(home.file(folder).c_str(), 0755) == 0;
         return done && ::chmod(home.file("Library/Preferences/defaults.json").c_str(), 0644) == 0;
     },
     [](const DamagedHome& home, const Start& start) {
         for (const char* folder : {"Documents", "Library", "tmp"}) {
             struct stat info {};
             ASSERT_EQ(::stat(home.file(folder).c_str(), &info), 0);
             EXPECT_EQ(info.st_mode & 077, 0u) << "still open to others: " << home.file(folder);
         }
         struct stat info {};
         ASSERT_EQ(::stat(home.path().c_str(), &info), 0);
         EXPECT_EQ(info.st_mode & 07777, 0755u) << "the home folder's own mode was changed";
         EXPECT_NE(start.output.find("is open to others (mode 0755)"), std::string::npos) << start.output;
     }},
    // A shared folder named as the home (as /tmp is): it keeps its mode and its sticky bit.
    {"SharedStickyFolder", [](DamagedHome& home) { return ::chmod(home.path().c_str(), 01777) == 0; },
     [](const DamagedHome& home, const Start& start) {
         struct stat info {};
         ASSERT_EQ(::stat(home.path().c_str(), &info), 0);
         EXPECT_EQ(info.st_mode & 07777, 01777u) << "the shared folder's mode was changed";
         EXPECT_NE(start.output.find("is open to others (mode 1777)"), std::string::npos) << start.output;
         std::vector<std::string> open = openToOthers(home.path());
         EXPECT_EQ(open, std::vector<std::string>{}) << "the app's own files are private";
     }},
    {"PosterFileIsAFolder",
     [](DamagedHome& home) { return home.poster([](const std::string& image) { return base::files::createDirectory(image); }); }},
    {"PosterIsAnOddSizeJpeg",
     [](DamagedHome& home) {
         return home.poster([&](const std::string& image) { return base::files::writeAtomically(image, oddSizeJpeg()); });
     }},
    {"PosterIsACutOffJpeg",
     [](DamagedHome& home) {
         return home.poster([&](const std::string& image) {
             return base::files::writeAtomically(image, oddSizeJpeg().substr(0, 100));
         });
     }},
    {"DefaultsNested50000Deep",
     [](DamagedHome& home) { return home.write("Library/Preferences/defaults.json", nested(50000)); },
     [](const DamagedHome& home, const Start&) {
         bool kept = false;
         for (const auto& name : base::files::list(home.file("Library/Preferences")))
             kept |= base::files::readFile(home.file("Library/Preferences/" + name)) == nested(50000);
         EXPECT_TRUE(kept) << "the unreadable defaults were not kept";
     }},
    {"DefaultsNested20000Deep",
     [](DamagedHome& home) { return home.write("Library/Preferences/defaults.json", nested(20000)); }},
    {"DefaultsIsAFolder", [](DamagedHome& home) { return home.folder("Library/Preferences/defaults.json"); }},
    // Cached thumbnails of sizes no vector block divides, and cut-off ones, read at the start.
    {"CachedPicturesAreOddSizeOrCutOffJpegs",
     [](DamagedHome& home) {
         const auto addresses = home.pictureAddresses();
         std::vector<std::string> odd, cut;
         for (size_t i = 0; i < addresses.size(); ++i) (i % 2 ? cut : odd).push_back(addresses[i]);
         return home.cachePictures(odd, oddSizeJpeg()) && home.cachePictures(cut, oddSizeJpeg().substr(0, 100));
     },
     [](const DamagedHome& home, const Start&) {
         // The cached copies were read: the odd-size ones shown from the disk, the cut-off ones
         // fetched again.
         const auto addresses = home.pictureAddresses();
         size_t refetched = 0;
         for (size_t i = 0; i < addresses.size(); ++i) {
             const std::string path = addresses[i].substr(home.server().baseURL().size() - 1);
             const size_t asked = home.server().requestsTo(path).size();
             if (i % 2 == 0) {
                 EXPECT_EQ(asked, 0u) << "a readable cached picture was fetched again: " << path;
             }
             refetched += asked;
         }
         EXPECT_GT(refetched, 0u) << "no cut-off cached picture was fetched again";
     }},
    {"ImageCacheFolderIsAFile", [](DamagedHome& home) { return home.write("Library/Caches/images", "not a folder"); }},
    // What the kits keep for themselves, read as they start.
    {"KitFilesNestedDeep",
     [](DamagedHome& home) {
         bool done = true;
         for (const char* kept : {"Library/push.json", "Library/sharing.json", "Library/Feedback/conversation.json",
                                  "Library/Feedback/contact.json"})
             done &= home.write(kept, nested(50000));
         return done;
     }},
    {"KitFilesAreFolders",
     [](DamagedHome& home) {
         bool done = true;
         for (const char* kept : {"Library/push.json", "Library/sharing.json", "Library/analytics.log",
                                  "Library/shares.log", "Library/Feedback/conversation.json"})
             done &= home.folder(kept);
         return done;
     }},
    // Beside the recordings: a folder named like a movie, a file that is no movie, an empty one.
    {"RecordingsFolderHoldsWhatIsNoRecording",
     [](DamagedHome& home) {
         return home.folder("Documents/video/folder.mov") && home.write("Documents/video/junk.mov", nested(100)) &&
                home.write("Documents/video/empty.mov", "");
     }},
    // A library SQLite cannot open or read is kept aside whole, with what stood in its way, and
    // listed anew from the movies.
    {"LibraryJournalIsAFolder", [](DamagedHome& home) { return home.folder("Documents/myDATABASE-journal"); },
     [](const DamagedHome& home, const Start&) {
         EXPECT_TRUE(base::files::isDirectory(home.file("Documents/myDATABASE.unreadable-journal")));
         EXPECT_TRUE(base::files::exists(home.file("Documents/myDATABASE.unreadable")));
     }},
    {"LibraryLinksToItself",
     [](DamagedHome& home) {
         const std::string library = home.file("Documents/myDATABASE");
         return base::files::remove(library) && ::symlink(library.c_str(), library.c_str()) == 0;
     },
     [](const DamagedHome& home, const Start&) {
         struct stat info {};
         EXPECT_EQ(::lstat(home.file("Documents/myDATABASE.unreadable").c_str(), &info), 0);
         EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link is kept";
     }},
    {"LibraryOfOtherColumns",
     [](DamagedHome& home) {
         const std::string library = home.file("Documents/myDATABASE");
         sqlite3* db = nullptr;
         const bool done = base::files::remove(library) && sqlite3_open(library.c_str(), &db) == SQLITE_OK &&
                           sqlite3_exec(db, "create table localVideos (title TEXT, seconds INTEGER)", nullptr,
                                        nullptr, nullptr) == SQLITE_OK;
         sqlite3_close(db);
         return done;
     },
     [](const DamagedHome& home, const Start&) {
         EXPECT_TRUE(base::files::exists(home.file("Documents/myDATABASE.unreadable")));
     }},
    {"SettingsNestedDeep", [](DamagedHome& home) { return home.write("Library/settings.json", nested(50000)); }},
    {"SettingsIsAFolder", [](DamagedHome& home) { return home.folder("Library/settings.json"); }},
};

class DamagedHomeTest : public testsupport::ServerTest, public testing::WithParamInterface<DamagedHomeCase> {};

TEST_P(DamagedHomeTest, StartsAndListsEveryRecording) {
    testsupport::TempDir logs;
    DamagedHome home(server, logs.path());
    ASSERT_TRUE(home.setUp());
    ASSERT_TRUE(GetParam().damage(home)) << "the home could not be damaged";

    const Start start = home.start();
    EXPECT_TRUE(start.ended) << "no end within " << kStartBound << " s\n" << start.output;
    EXPECT_EQ(start.signal, 0) << "ended by signal " << start.signal << " (" << strsignal(start.signal) << ")\n"
                               << start.output;
    EXPECT_EQ(start.exitCode, 0) << start.output;
    EXPECT_NE(start.output.find("listed every recording"), std::string::npos) << start.output;
    if (GetParam().check) GetParam().check(home, start);
}

// Every entry of the home with its size and change time, to tell whether a start wrote anything.
std::map<std::string, std::string> contents(const std::string& home) {
    std::map<std::string, std::string> found;
    for (const std::string& relative : base::files::list(home, true)) {
        struct stat info {};
        if (::lstat(base::files::join(home, relative).c_str(), &info) == 0)
            found[relative] = std::to_string(info.st_size) + "@" + std::to_string(info.st_mtim.tv_sec) + "." +
                              std::to_string(info.st_mtim.tv_nsec);
    }
    return found;
}

class ReadOnlyHomeTest : public testsupport::ServerTest {};

// A home on a file system mounted read-only: the app starts on it, lists the recordings its
// library holds, says that recording and changes are off, and writes nothing. The mount is a
// read-only view of the home in a mount namespace of the app's own, so nothing outlives the test.
TEST_F(ReadOnlyHomeTest, IsShownAndLeftAsItIs) {
    if (std::system("/usr/bin/unshare --mount --map-root-user true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no mount namespace can be made here (unshare --mount --map-root-user)";
    testsupport::TempDir logs;
    DamagedHome home(server, logs.path());
    ASSERT_TRUE(home.setUp());
    const auto before = contents(home.path());
    const Start start = home.start(
        {"final", "practice"},
        "tap \"首页\"\ntap #landscapeRecordButton\nexpect \"" + std::string(HomeViewController::kReadOnlyTip) +
            "\"\nsay \"recording is off\"\n",
        {"/usr/bin/unshare", "--mount", "--map-root-user", "/bin/sh", "-c",
         "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\"", home.path()});
    EXPECT_TRUE(start.ended) << start.output;
    EXPECT_EQ(start.exitCode, 0) << start.output;
    EXPECT_NE(start.output.find("listed every recording"), std::string::npos) << start.output;
    EXPECT_NE(start.output.find("recording is off"), std::string::npos) << start.output;
    EXPECT_NE(start.output.find("is on a read-only file system"), std::string::npos) << start.output;
    EXPECT_EQ(contents(home.path()), before) << "the read-only home was written";
}

INSTANTIATE_TEST_SUITE_P(Homes, DamagedHomeTest, testing::ValuesIn(kDamagedHomes),
                         [](const testing::TestParamInfo<DamagedHomeCase>& info) { return std::string(info.param.name); });

}  // namespace
