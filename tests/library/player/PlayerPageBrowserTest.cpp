// The player page "v.html" in a real browser: headless Chromium driven over WebDriver.

#include "base/Json.h"
#include "common/VideoAddress.h"
#include "devserver/ServerFixture.h"
#include "PlayerAddresses.h"
#include "TestSupport.h"

#include <httplib.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// Declared here so posix_spawn can hand chromedriver this process's environment unchanged.
extern char** environ;

namespace {

const char* const kChromium = "/usr/bin/chromium";
const char* const kDriver = "/usr/bin/chromedriver";

// Binds a loopback socket to port 0 so the kernel picks a free port, reads it back with
// getsockname, then closes the socket so chromedriver can bind it. The result is 0 when socket,
// bind or getsockname fails.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// One browser session for the whole suite: Chromium takes seconds to start.
class Browser {
public:
    bool start(const std::string& profileDir) {
        // A missing binary makes start return false, which the suite turns into skipped tests
        // rather than failures.
        if (::access(kChromium, X_OK) != 0 || ::access(kDriver, X_OK) != 0) return false;
        port_ = freePort();
        const std::string portArg = "--port=" + std::to_string(port_);
        const char* argv[] = {kDriver, portArg.c_str(), "--log-level=OFF", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptors 1 and 2 of the driver go to /dev/null, keeping its output out of the test
        // log.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&driver_, kDriver, &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return false;
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        // Allows 60 seconds per reply because creating a session waits for Chromium to start.
        client_->set_read_timeout(60);
        // Get returns null until the driver listens, so this polls /status every 100 ms for up to
        // 30 seconds before giving up.
        if (!waitUntil([&] { return client_->Get("/status") != nullptr; }, 30)) return false;

        base::Json args = base::Json::array();
        // Autoplay without a user gesture lets the page's video start with no click. Audio is
        // muted and background networking, sync and updates are off, so the browser only fetches
        // what the page asks for.
        for (const char* arg : {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                "--autoplay-policy=no-user-gesture-required", "--mute-audio"}) {
            args.push_back(arg);
        }
        // The profile lives in the suite's temporary directory, so every run starts from an empty
        // profile.
        args.push_back("--user-data-dir=" + profileDir);
        base::Json capabilities = {
            {"capabilities",
             {{"alwaysMatch", {{"browserName", "chrome"}, {"goog:chromeOptions", {{"binary", kChromium}, {"args", args}}}}}}}};
        auto reply = post("/session", capabilities);
        // A new-session reply carries the session id under value. Without it start fails and
        // session_ stays empty.
        if (!reply || !(*reply)["value"].contains("sessionId")) return false;
        session_ = (*reply)["value"]["sessionId"].get<std::string>();
        return true;
    }
    // The session is deleted before the driver is sent SIGTERM so Chromium is closed through the
    // driver. waitpid then reaps the driver. Each step is skipped when start never got that far.
    ~Browser() {
        if (!session_.empty()) client_->Delete("/session/" + session_);
        if (driver_ > 0) {
            ::kill(driver_, SIGTERM);
            ::waitpid(driver_, nullptr, 0);
        }
    }

    // True only when the driver answered the navigation with status 200 and a JSON body.
    bool open(const std::string& url) { return post("/session/" + session_ + "/url", {{"url", url}}).has_value(); }
    // The value a script in the page returns.
    base::Json run(const std::string& script) {
        auto reply = post("/session/" + session_ + "/execute/sync", {{"script", script}, {"args", base::Json::array()}});
        // A failed request yields a null Json, which is why callers check is_array or is_object
        // before indexing.
        return reply ? (*reply)["value"] : base::Json();
    }

    // done is checked before the deadline, so a condition that already holds returns true at once.
    // Otherwise it is re-checked every 100 ms, and false is returned once the time has passed.
    static bool waitUntil(const std::function<bool()>& done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

private:
    // Gives nullopt when there is no reply, the body is not JSON, or the status is not 200.
    std::optional<base::Json> post(const std::string& path, const base::Json& body) {
        auto reply = client_->Post(path, body.dump(), "application/json");
        if (!reply) return std::nullopt;
        auto parsed = base::json::parse(reply->body);
        if (!parsed || reply->status != 200) return std::nullopt;
        return parsed;
    }

    int port_ = 0;
    pid_t driver_ = 0;
    std::unique_ptr<httplib::Client> client_;
    std::string session_;
};

class PlayerPageBrowserTest : public testsupport::ServerTest {
protected:
    // One Browser and profile serve every test. On failure browser_ is reset to null, which SetUp
    // reads to skip each test.
    static void SetUpTestSuite() {
        profile_ = new testsupport::TempDir();
        browser_ = new Browser();
        if (!browser_->start(profile_->path())) {
            delete browser_;
            browser_ = nullptr;
        }
    }
    // The browser is destroyed before its profile directory, so Chromium has quit before that
    // directory is removed.
    static void TearDownTestSuite() {
        delete browser_;
        browser_ = nullptr;
        delete profile_;
        profile_ = nullptr;
    }
    void SetUp() override {
        ServerTest::SetUp();
        if (!browser_) GTEST_SKIP() << "headless Chromium and chromedriver are not installed (scripts/setup installs them)";
    }
    // What the page made of its address: the video's source attribute, and how many pictures and
    // scripts the document holds.
    base::Json openPlayerPage(const std::string& address) {
        // An empty page URL is only an expectation failure, so the script still runs and reports
        // what the browser shows.
        const std::string page = VideoAddress::playerPageURL(address);
        EXPECT_FALSE(page.empty());
        EXPECT_TRUE(browser_->open(page));
        // Returns the array [src attribute, img count, script count, title]. getAttribute gives
        // null when the page never set src.
        return browser_->run(
            "var v = document.getElementById('player');"
            "return [v.getAttribute('src'), document.getElementsByTagName('img').length,"
            "        document.getElementsByTagName('script').length, document.title];");
    }

    static Browser* browser_;
    static testsupport::TempDir* profile_;
};

Browser* PlayerPageBrowserTest::browser_ = nullptr;
testsupport::TempDir* PlayerPageBrowserTest::profile_ = nullptr;

TEST_F(PlayerPageBrowserTest, TheVideoGetsTheAddressUnchanged) {
    for (const auto& address : playertest::addressesWithReservedCharacters()) {
        SCOPED_TRACE(address);
        const auto seen = openPlayerPage(address);
        ASSERT_TRUE(seen.is_array()) << seen.dump();
        // The attribute must equal the raw address. For example, "%41" must arrive as "%41" and
        // not as "A", so the page decodes its query exactly once.
        EXPECT_EQ(seen[0], address);
        EXPECT_EQ(seen[3], "视频播放");
    }
}

// For each refused address the src attribute stays unset and no img appears. The only script is
// the page's own, and the title is untouched, so no injected script ran.
TEST_F(PlayerPageBrowserTest, AnAddressThatIsNoMovieNeverBecomesMarkupOrScript) {
    for (const auto& address : playertest::addressesThePageRefuses()) {
        SCOPED_TRACE(address);
        const auto seen = openPlayerPage(address);
        ASSERT_TRUE(seen.is_array()) << seen.dump();
        EXPECT_TRUE(seen[0].is_null()) << seen[0].dump();
        EXPECT_EQ(seen[1], 0);
        EXPECT_EQ(seen[2], 1);
        EXPECT_EQ(seen[3], "视频播放");
    }
}

TEST_F(PlayerPageBrowserTest, TheVideoPlaysAcrossThePage) {
    const std::string address = url("static/clips/clip01.mp4");
    ASSERT_TRUE(browser_->open(VideoAddress::playerPageURL(address)));
    base::Json state;
    const bool played = Browser::waitUntil(
        [&] {
            state = browser_->run(
                "var v = document.getElementById('player');"
                "return {src: v.currentSrc, time: v.currentTime, paused: v.paused, error: v.error ? v.error.code : 0,"
                "        width: v.videoWidth, shownWidth: v.getBoundingClientRect().width, pageWidth: innerWidth};");
            // A nonzero media error also ends the wait, so a failing load is reported at once
            // instead of after 30 seconds.
            return state.is_object() && (state["time"].get<double>() > 0 || state["error"] != 0);
        },
        30);
    ASSERT_TRUE(played) << state.dump();
    EXPECT_EQ(state["error"], 0) << state.dump();
    EXPECT_EQ(state["src"], address);
    EXPECT_GT(state["time"].get<double>(), 0);
    EXPECT_EQ(state["width"], 160);
    // The video's shown width must match the viewport width, so it spans the page.
    EXPECT_EQ(state["shownWidth"], state["pageWidth"]);
    // The server must have logged a request for the clip, so the browser fetched it from the
    // fixture's server.
    EXPECT_FALSE(server.requestsTo("static/clips/clip01.mp4").empty());
}

}  // namespace
