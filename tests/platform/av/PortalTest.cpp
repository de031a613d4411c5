// The Wayland screen without a compositor: the portal conversation against a stand-in portal on
// a private bus, the PipeWire stream against a private PipeWire daemon fed by a producer made
// here, and the two together as the app's frame source.

#include "SessionDaemons.h"
#include "StandInPortal.h"
#include "TestSupport.h"
#include "av/PipeWireScreenStream.h"
#include "av/PortalFrameSource.h"
#include "av/ScreenCastPortal.h"
#include "base/Sandbox.h"
#include "base/UserDefaults.h"

#include <gtest/gtest.h>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using av::FrameSourceFailure;
using av::ScreenCastPortal;

template <typename Condition>
bool waitUntil(Condition done, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A connection that leads nowhere: enough for the conversation, which only hands it over.
int someConnection() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    close(sv[1]);
    return sv[0];
}

class PortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::SessionDaemons::busInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
        std::string error;
        ASSERT_TRUE(daemons_.startBus(error)) << error;
    }
    testsupport::SessionDaemons daemons_;
};

// Every way the conversation ends, one table: what the portal does, what the app gets, and what
// it asked of the portal (the session closed after any failure that had one).
TEST_F(PortalTest, TheConversationEndsAsThePortalAnswers) {
    struct Case {
        const char* name;
        StandInPortal::Behaviour portal;
        std::string token;
        ScreenCastPortal::Limits limits;
        std::optional<FrameSourceFailure> failure;
        std::vector<std::string> calls;
        bool tokenSpent = false;
        std::string newToken;
        bool noBus = false;
    };
    const ScreenCastPortal::Limits generous{20, 20, 20};
    auto behaviour = [](auto change) {
        StandInPortal::Behaviour b;
        b.knownTokens = {"good"};
        b.pipeWire = someConnection;
        change(b);
        return b;
    };
    auto same = [](StandInPortal::Behaviour&) {};
    const std::vector<std::string> shared = {"CreateSession", "SelectSources", "Start", "OpenPipeWireRemote"};
    const Case cases[] = {
        {"asked, no token", behaviour(same), "", generous, std::nullopt, shared, false, "token-new"},
        {"token taken",
         behaviour(same),
         "good",
         generous,
         std::nullopt,
         {"CreateSession", "SelectSources token=good", "Start", "OpenPipeWireRemote"},
         true,
         "token-new"},
        {"token refused, asked again",
         behaviour(same),
         "stale",
         generous,
         std::nullopt,
         {"CreateSession", "SelectSources token=stale", "Start", "Session.Close", "CreateSession", "SelectSources",
          "Start", "OpenPipeWireRemote"},
         true,
         "token-new"},
        {"a portal that keeps no choice",
         behaviour([](auto& b) { b.version = 3, b.newToken.clear(); }),
         "good",
         generous,
         std::nullopt,
         shared,
         false,
         ""},
        {"declined",
         behaviour([](auto& b) { b.answers["Start"] = 1; }),
         "",
         generous,
         FrameSourceFailure::Declined,
         {"CreateSession", "SelectSources", "Start", "Session.Close"}},
        {"declined with a token",
         behaviour([](auto& b) { b.answers["Start"] = 1; }),
         "good",
         generous,
         FrameSourceFailure::Declined,
         {"CreateSession", "SelectSources token=good", "Start", "Session.Close"},
         true},
        {"other failure", behaviour([](auto& b) { b.answers["CreateSession"] = 2; }), "", generous,
         FrameSourceFailure::PortalFailed, {"CreateSession"}},
        {"no screen-cast interface", behaviour([](auto& b) { b.screenCast = false; }), "", generous,
         FrameSourceFailure::NoScreenCast, {}},
        {"no portal", behaviour([](auto& b) { b.ownName = false; }), "", generous, FrameSourceFailure::NoPortal, {}},
        {"no bus", behaviour(same), "", generous, FrameSourceFailure::NoSessionBus, {}, false, "", true},
        {"a first step that never answers",
         behaviour([](auto& b) { b.silentStep = "CreateSession"; }),
         "",
         {1.0, 20, 20},
         FrameSourceFailure::NoAnswer,
         {"CreateSession", "Request.Close"}},
        {"a Start that never answers",
         behaviour([](auto& b) { b.silentStep = "Start"; }),
         "",
         {20, 20, 0.2},
         FrameSourceFailure::NoAnswer,
         {"CreateSession", "SelectSources", "Start", "Request.Close", "Session.Close"}},
        {"OpenPipeWireRemote fails",
         behaviour([](auto& b) { b.pipeWire = [] { return -1; }; }),
         "",
         generous,
         FrameSourceFailure::NoPipeWire,
         {"CreateSession", "SelectSources", "Start", "OpenPipeWireRemote", "Session.Close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandInPortal portal(c.portal);
        ASSERT_TRUE(portal.start(daemons_.busAddress()));
        ScreenCastPortal::Result result;
        {
            ScreenCastPortal conversation(c.noBus ? "unix:path=" + daemons_.runtimeDir() + "/no-bus" : daemons_.busAddress(),
                                          c.limits);
            result = conversation.open(c.token);
            EXPECT_EQ(result.failure, c.failure) << result.message;
            EXPECT_EQ(result.tokenSpent, c.tokenSpent);
            EXPECT_EQ(result.restoreToken, c.failure ? "" : c.newToken);
            if (!c.failure) {
                EXPECT_GE(result.pipeWireFd, 0);
                EXPECT_EQ(result.nodeId, 42u);
                EXPECT_EQ(result.width, 1280);
                EXPECT_EQ(result.height, 720);
            }
            if (result.pipeWireFd >= 0) close(result.pipeWireFd);
        }
        // A shared screen's session is closed with the conversation.
        std::vector<std::string> expected = c.calls;
        if (!c.failure) expected.push_back("Session.Close");
        EXPECT_TRUE(waitUntil([&] { return portal.calls().size() >= expected.size(); }, 10));
        EXPECT_EQ(portal.calls(), expected);
        if (!c.failure && c.portal.version >= 4) {
            auto options = portal.lastSelectOptions();
            EXPECT_EQ(options["types"], "1");
            EXPECT_EQ(options["multiple"], "false");
            EXPECT_EQ(options["cursor_mode"], "2");
            EXPECT_EQ(options["persist_mode"], "2");
        }
    }
}

// A recording stopped while the desktop still asks the user ends the conversation at once.
TEST_F(PortalTest, ACancelEndsAConversationThatWaitsForTheUser) {
    StandInPortal::Behaviour b;
    b.silentStep = "Start";
    b.pipeWire = someConnection;
    StandInPortal portal(b);
    ASSERT_TRUE(portal.start(daemons_.busAddress()));
    ScreenCastPortal conversation(daemons_.busAddress(), {20, 600, 600});
    auto result = std::async(std::launch::async, [&] { return conversation.open(""); });
    ASSERT_TRUE(waitUntil([&] {
        auto calls = portal.calls();
        return std::find(calls.begin(), calls.end(), "Start") != calls.end();
    }));
    conversation.cancel();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(result.get().failure, FrameSourceFailure::Cancelled);
    EXPECT_TRUE(waitUntil([&] { return portal.calls().size() >= 5; }, 10));
    EXPECT_EQ(portal.calls(),
              (std::vector<std::string>{"CreateSession", "SelectSources", "Start", "Request.Close", "Session.Close"}));
}


// A screen made by the test: a PipeWire video source sending BGRx pictures of one colour each
// (blue = the value, green = value + 1, red = value + 2), one picture per push.
class TestScreen {
public:
    static constexpr int kWidth = 64, kHeight = 48;

    ~TestScreen() { stop(); }

    bool start(int fd) {
        static std::once_flag initialised;
        std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
        loop_ = pw_thread_loop_new("test-screen", nullptr);
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
        if (!context_ || pw_thread_loop_start(loop_) < 0) return false;
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = onState;
            e.param_changed = onParam;
            e.process = onProcess;
            return e;
        }();
        pw_thread_loop_lock(loop_);
        core_ = pw_context_connect_fd(context_, fd, nullptr, 0);
        bool ok = false;
        if (core_) {
            stream_ = pw_stream_new(core_, "test-screen",
                                    pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
                                                      PW_KEY_MEDIA_CATEGORY, "Source", PW_KEY_MEDIA_ROLE, "Screen",
                                                      nullptr));
            pw_stream_add_listener(stream_, &listener_, &events, this);
            uint8_t storage[512];
            spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
            spa_rectangle size{kWidth, kHeight};
            spa_fraction rate{0, 1};
            const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
                SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
                SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
                SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)))};
            ok = pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                                   pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1) >= 0;
        }
        pw_thread_loop_unlock(loop_);
        // Its node exists once the stream has reached the daemon.
        return ok && waitUntil([&] { return nodeId() != SPA_ID_INVALID; });
    }

    uint32_t nodeId() {
        pw_thread_loop_lock(loop_);
        uint32_t id = state_ >= PW_STREAM_STATE_PAUSED ? pw_stream_get_node_id(stream_) : SPA_ID_INVALID;
        pw_thread_loop_unlock(loop_);
        return id;
    }

    void push(uint8_t value) {
        pw_thread_loop_lock(loop_);
        value_ = value;
        pw_stream_trigger_process(stream_);
        pw_thread_loop_unlock(loop_);
    }

    // The screen goes away, as when the user stops sharing.
    void stop() {
        if (!loop_) return;
        pw_thread_loop_stop(loop_);
        if (stream_) pw_stream_destroy(stream_);
        if (core_) pw_core_disconnect(core_);
        if (context_) pw_context_destroy(context_);
        pw_thread_loop_destroy(loop_);
        loop_ = nullptr;
    }

private:
    static void onState(void* data, pw_stream_state, pw_stream_state state, const char*) {
        static_cast<TestScreen*>(data)->state_ = state;
    }
    static void onParam(void* data, uint32_t id, const spa_pod* param) {
        auto& self = *static_cast<TestScreen*>(data);
        if (id != SPA_PARAM_Format || !param) return;
        uint8_t storage[256];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
        const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
            SPA_POD_Int(kWidth * 4 * kHeight), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(kWidth * 4),
            SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)))};
        pw_stream_update_params(self.stream_, params, 1);
    }
    static void onProcess(void* data) {
        auto& self = *static_cast<TestScreen*>(data);
        pw_buffer* b = pw_stream_dequeue_buffer(self.stream_);
        if (!b) return;
        spa_data& d = b->buffer->datas[0];
        if (d.data) {
            auto* pixels = static_cast<uint8_t*>(d.data);
            for (int i = 0; i < kWidth * kHeight; ++i) {
                pixels[i * 4] = self.value_;
                pixels[i * 4 + 1] = uint8_t(self.value_ + 1);
                pixels[i * 4 + 2] = uint8_t(self.value_ + 2);
                pixels[i * 4 + 3] = 255;
            }
            d.chunk->offset = 0;
            d.chunk->stride = kWidth * 4;
            d.chunk->size = kWidth * 4 * kHeight;
        }
        pw_stream_queue_buffer(self.stream_, b);
    }

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    spa_hook listener_{};
    pw_stream_state state_ = PW_STREAM_STATE_UNCONNECTED;
    uint8_t value_ = 0;
};

// The blue of the picture the stream holds now, or -1 when it holds none.
int heldBlue(av::PipeWireScreenStream& stream) {
    int blue = -1;
    stream.readPicture([&](const uint8_t* pixels, int bytesPerRow, int width, int height) {
        EXPECT_EQ(width, TestScreen::kWidth);
        EXPECT_EQ(height, TestScreen::kHeight);
        const uint8_t* last = pixels + size_t(bytesPerRow) * size_t(height - 1) + size_t(width - 1) * 4;
        EXPECT_EQ(last[0], pixels[0]);
        EXPECT_EQ(pixels[1], uint8_t(pixels[0] + 1));
        EXPECT_EQ(pixels[2], uint8_t(pixels[0] + 2));
        blue = pixels[0];
        return true;
    });
    return blue;
}

class PipeWireTest : public PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        if (IsSkipped()) return;
        if (!testsupport::SessionDaemons::pipeWireInstalled()) GTEST_SKIP() << "pipewire is not installed";
        std::string error;
        ASSERT_TRUE(daemons_.startPipeWire(error)) << error;
        ASSERT_TRUE(screen_.start(daemons_.connectPipeWire()));
    }
    // Pushes pictures of `value` until the stream has taken one in (the session manager links
    // the two in its own time).
    bool pushUntilTaken(av::PipeWireScreenStream& stream, uint8_t value) {
        const uint64_t before = stream.picturesReceived();
        return waitUntil([&] {
            screen_.push(value);
            return stream.picturesReceived() > before && heldBlue(stream) == value;
        }, 30);
    }
    TestScreen screen_;
};

// Pictures arrive, the newest is the one held, it is read again while the screen is still, and
// the screen going away ends the stream.
TEST_F(PipeWireTest, TheNewestPictureIsHeldUntilTheScreenGoesAway) {
    av::PipeWireScreenStream stream;
    std::string error;
    ASSERT_TRUE(stream.connect(daemons_.connectPipeWire(), screen_.nodeId(), error)) << error;
    EXPECT_EQ(heldBlue(stream), -1);
    ASSERT_TRUE(pushUntilTaken(stream, 10));
    EXPECT_TRUE(stream.waitForFirstPicture(0));
    for (uint8_t value : {20, 30}) screen_.push(value);
    ASSERT_TRUE(pushUntilTaken(stream, 40));
    const uint64_t received = stream.picturesReceived();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(heldBlue(stream), 40);  // still: the same picture again
    EXPECT_EQ(stream.picturesReceived(), received);
    EXPECT_FALSE(stream.hasEnded());
    screen_.stop();
    ASSERT_TRUE(waitUntil([&] { return stream.hasEnded(); }));
    EXPECT_EQ(heldBlue(stream), -1);
    EXPECT_FALSE(stream.endReason().empty());
}

// A node that never sends a picture: the wait for the first one ends at its limit, and a cancel
// ends it at once.
TEST_F(PipeWireTest, WaitingForAFirstPictureEndsAtItsLimitOrACancel) {
    av::PipeWireScreenStream stream;
    std::string error;
    ASSERT_TRUE(stream.connect(daemons_.connectPipeWire(), screen_.nodeId(), error)) << error;
    EXPECT_FALSE(stream.waitForFirstPicture(0.2));
    auto waiting = std::async(std::launch::async, [&] { return stream.waitForFirstPicture(600); });
    stream.cancel();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
}

// The portal and the stream together, as the app's frame source: the screen the stand-in portal
// shares is the test's own, on the private PipeWire daemon. The choice of screen is kept in the
// app's defaults only when the share gave pictures.
class PortalFrameSourceTest : public PipeWireTest {
protected:
    void SetUp() override {
        PipeWireTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(base::Sandbox::setUp(home_.path()));
    }
    void TearDown() override { base::UserDefaults::resetStandard(); }

    StandInPortal::Behaviour sharingTheScreen() {
        StandInPortal::Behaviour b;
        b.knownTokens = {"good"};
        b.nodeId = screen_.nodeId();
        b.pipeWire = [this] { return daemons_.connectPipeWire(); };
        return b;
    }
    av::PortalFrameSource::Options options(double firstPicture = 30) {
        av::PortalFrameSource::Options o;
        o.busAddress = daemons_.busAddress();
        o.limits = {20, 20, 20};
        o.firstPictureLimit = firstPicture;
        return o;
    }
    std::optional<std::string> storedToken() {
        return base::UserDefaults::standard().stringForKey(av::PortalFrameSource::kRestoreTokenKey);
    }
    testsupport::TempDir home_;
};

TEST_F(PortalFrameSourceTest, FramesShowTheSharedScreenUntilTheSharingEnds) {
    StandInPortal portal(sharingTheScreen());
    ASSERT_TRUE(portal.start(daemons_.busAddress()));
    av::PortalFrameSource source(options());
    // The screen sends its picture only once the stream is linked: keep it changing meanwhile.
    std::atomic<bool> opening{true};
    std::thread painter([&] {
        while (opening) {
            screen_.push(70);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const bool opened = source.open(96, 160);
    opening = false;
    painter.join();
    ASSERT_TRUE(opened) << source.failure().value_or(av::Error{}).message;
    EXPECT_EQ(storedToken(), "token-new");
    // A landscape screen stands turned in the portrait frame, letterboxed: its middle is the
    // screen's colour (within the scaling's rounding), the bars black.
    av::PixelBuffer frame(96, 160);
    auto middleShows = [&](int blue) {
        const uint8_t* p = frame.baseAddress() + 80 * frame.bytesPerRow() + 48 * 4;
        return std::abs(p[0] - blue) <= 2 && std::abs(p[1] - blue - 1) <= 2 && std::abs(p[2] - blue - 2) <= 2;
    };
    ASSERT_TRUE(source.captureFrame(frame));
    EXPECT_TRUE(middleShows(70));
    EXPECT_EQ(frame.baseAddress()[2 * frame.bytesPerRow() + 48 * 4], 0);
    // Still: the same picture again; changed: the new one.
    ASSERT_TRUE(source.captureFrame(frame));
    EXPECT_TRUE(middleShows(70));
    // (A push finds no free buffer while the last ones are still on their way back: the test's
    // screen goes on pushing until the new picture is in.)
    ASSERT_TRUE(waitUntil([&] {
        screen_.push(90);
        return source.captureFrame(frame) && middleShows(90);
    }));
    EXPECT_FALSE(source.failure());
    // The user stops sharing.
    screen_.stop();
    // (Its buffers may go a moment before the stream says it ended: no frame then, no failure yet.)
    ASSERT_TRUE(waitUntil([&] { return !source.captureFrame(frame) && source.failure(); }));
    EXPECT_EQ(source.failure()->domain, av::kFrameSourceErrorDomain);
    EXPECT_EQ(source.failure()->code, int(FrameSourceFailure::StreamEnded));
    EXPECT_FALSE(source.captureFrame(frame));
}

// What is kept of the user's choice after a share that gave no picture: a token that reached the
// desktop is gone (it is used up, or was refused), one that never left stays, and nothing new is
// stored.
TEST_F(PortalFrameSourceTest, OnlyAShareThatGivesPicturesKeepsTheChoice) {
    struct Case {
        const char* name;
        std::function<void(StandInPortal::Behaviour&)> portal;
        double firstPicture;
        FrameSourceFailure failure;
        std::optional<std::string> kept;
    };
    const Case cases[] = {
        {"declined", [](auto& b) { b.answers["Start"] = 1; }, 30, FrameSourceFailure::Declined, std::nullopt},
        {"no portal", [](auto& b) { b.ownName = false; }, 30, FrameSourceFailure::NoPortal, "good"},
        {"no picture", [](auto&) {}, 0.3, FrameSourceFailure::NoFrames, std::nullopt},
        {"PipeWire refuses", [](auto& b) { b.pipeWire = [] { return someConnection(); }; }, 30,
         FrameSourceFailure::NoPipeWire, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base::UserDefaults::standard().setString(av::PortalFrameSource::kRestoreTokenKey, "good");
        StandInPortal::Behaviour b = sharingTheScreen();
        c.portal(b);
        StandInPortal portal(b);
        ASSERT_TRUE(portal.start(daemons_.busAddress()));
        av::PortalFrameSource source(options(c.firstPicture));
        EXPECT_FALSE(source.open(96, 160));
        ASSERT_TRUE(source.failure());
        EXPECT_EQ(source.failure()->code, int(c.failure)) << source.failure()->message;
        EXPECT_EQ(storedToken(), c.kept);
        av::PixelBuffer frame(96, 160);
        EXPECT_FALSE(source.captureFrame(frame));
    }
}

}  // namespace
