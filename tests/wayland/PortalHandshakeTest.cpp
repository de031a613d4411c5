#include "WaylandSession.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

// The screen-cast conversation as any app holds it with the desktop's portal, on the private
// headless desktop: the desktop the app's Wayland recording and its benchmarks rely on. The
// portal serves only processes of the session's user, so the conversation runs in a copy of
// this test started as that user inside the session (see inSession()).
constexpr const char* kInSession = "VISTREL_TEST_IN_WAYLAND_SESSION";

bool inSession() { return std::getenv(kInSession) != nullptr; }

// Runs the current test again as the session's user, inside a new session; its result is this
// test's.
void runInSession() {
    std::string missing;
    if (!testsupport::WaylandSession::installed(&missing)) GTEST_SKIP() << missing << " is not installed";
    testsupport::WaylandSession session;
    std::string error;
    ASSERT_TRUE(session.start(error)) << error;
    const std::string self = session.reachable("/proc/self/exe");
    ASSERT_FALSE(self.empty());
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string output = session.makeUserFolder("test") + "/output.txt";
    const int status = session.run(
        {self, std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()}, 600,
        {std::string(kInSession) + "=1"}, output);
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(status, 0) << text.str() << "--- portal-wlr\n"
                         << session.log("portal-wlr") << "--- portal\n"
                         << session.log("portal");
}

// One portal request: the call, then the answer on its request object.
class Portal {
public:
    Portal() {
        GError* error = nullptr;
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!bus_) {
            ADD_FAILURE() << "no session bus: " << error->message;
            g_error_free(error);
        }
    }
    ~Portal() {
        if (bus_) g_object_unref(bus_);
    }
    bool connected() const { return bus_ != nullptr; }

    struct Answer {
        guint32 response = 99;
        GVariant* results = nullptr;  // a{sv}
        ~Answer() {
            if (results) g_variant_unref(results);
        }
        std::string text(const char* key) const {
            const char* s = nullptr;
            return results && g_variant_lookup(results, key, "&s", &s) ? s : "";
        }
    };

    // `options` gets the request's handle token; the answer must come within the time limit.
    std::unique_ptr<Answer> request(const char* method, const std::string& session, GVariantBuilder* options,
                                    const std::string& parentWindow = "") {
        const std::string token = "vistrel" + std::to_string(++requests_);
        g_variant_builder_add(options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        std::string sender = g_dbus_connection_get_unique_name(bus_) + 1;
        for (char& c : sender)
            if (c == '.') c = '_';
        const std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
        auto answer = std::make_unique<Answer>();
        bool answered = false;
        struct Waiting {
            Answer* answer;
            bool* answered;
        } waiting{answer.get(), &answered};
        const guint subscription = g_dbus_connection_signal_subscribe(
            bus_, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Request", "Response", path.c_str(),
            nullptr, G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               gpointer data) {
                auto* w = static_cast<Waiting*>(data);
                g_variant_get(parameters, "(u@a{sv})", &w->answer->response, &w->answer->results);
                *w->answered = true;
            },
            &waiting, nullptr);
        // The match rule first, so the answer cannot come before it is listened for.
        const std::string rule = "type='signal',interface='org.freedesktop.portal.Request',path='" + path + "'";
        call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "AddMatch",
             g_variant_new("(s)", rule.c_str()));
        GVariant* args = session.empty()
                             ? g_variant_new("(a{sv})", options)
                             : (std::string(method) == "Start"
                                    ? g_variant_new("(osa{sv})", session.c_str(), parentWindow.c_str(), options)
                                    : g_variant_new("(oa{sv})", session.c_str(), options));
        GVariant* handle = call("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                "org.freedesktop.portal.ScreenCast", method, args);
        if (handle) {
            g_variant_unref(handle);
            // A generous limit: the backend answers in milliseconds, a loaded machine in seconds.
            bool late = false;
            const guint timer = g_timeout_add_seconds(
                60, [](gpointer data) { return *static_cast<bool*>(data) = true, G_SOURCE_REMOVE; }, &late);
            while (!answered && !late) g_main_context_iteration(nullptr, TRUE);
            if (!late) g_source_remove(timer);
            EXPECT_TRUE(answered) << method << " got no answer";
        }
        g_dbus_connection_signal_unsubscribe(bus_, subscription);
        return answer;
    }

    GVariant* call(const char* name, const char* path, const char* interface, const char* method, GVariant* args,
                   GUnixFDList** fds = nullptr) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
            bus_, name, path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 60000, nullptr, fds,
            nullptr, &error);
        if (!reply) {
            ADD_FAILURE() << method << ": " << error->message;
            g_error_free(error);
        }
        return reply;
    }

private:
    GDBusConnection* bus_ = nullptr;
    int requests_ = 0;
};

struct Cast {
    std::string session;
    std::string restoreToken;
    guint32 node = 0;
    int width = 0, height = 0;
};

// CreateSession, SelectSources (a monitor, the cursor in the picture, kept until revoked, with
// `restoreToken` if any) and Start; each answer must be a success.
Cast startCast(Portal& portal, const std::string& restoreToken = "") {
    Cast cast;
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    static int sessions = 0;
    const std::string token = "vistrel" + std::to_string(++sessions);
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(token.c_str()));
    auto created = portal.request("CreateSession", "", &options);
    EXPECT_EQ(created->response, 0u);
    cast.session = created->text("session_handle");
    if (cast.session.empty()) {
        ADD_FAILURE() << "no session handle";
        return cast;
    }

    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(1));        // a monitor
    g_variant_builder_add(&options, "{sv}", "cursor_mode", g_variant_new_uint32(2));  // embedded
    g_variant_builder_add(&options, "{sv}", "persist_mode", g_variant_new_uint32(2));
    if (!restoreToken.empty())
        g_variant_builder_add(&options, "{sv}", "restore_token", g_variant_new_string(restoreToken.c_str()));
    EXPECT_EQ(portal.request("SelectSources", cast.session, &options)->response, 0u);

    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    auto started = portal.request("Start", cast.session, &options);
    // 2 here, with "unable to receive a valid format from wlr_screencopy" in the backend's log,
    // is the backend missing its DMA-BUF format (see scripts/wayland-session).
    EXPECT_EQ(started->response, 0u);
    cast.restoreToken = started->text("restore_token");
    GVariant* streams = started->results ? g_variant_lookup_value(started->results, "streams", nullptr) : nullptr;
    if (!streams || g_variant_n_children(streams) != 1) {
        ADD_FAILURE() << "not one stream";
    } else {
        GVariant* properties = nullptr;
        g_variant_get_child(streams, 0, "(u@a{sv})", &cast.node, &properties);
        g_variant_lookup(properties, "size", "(ii)", &cast.width, &cast.height);
        g_variant_unref(properties);
    }
    if (streams) g_variant_unref(streams);
    return cast;
}

TEST(PortalHandshakeTest, TheScreenCastStartsOnTheOutputHandsOverPipeWireAndRestoresItsChoice) {
    if (!inSession()) return runInSession();
    Portal portal;
    ASSERT_TRUE(portal.connected());

    const Cast first = startCast(portal);
    EXPECT_NE(first.node, 0u);
    EXPECT_EQ(first.width, 1280);
    EXPECT_EQ(first.height, 720);
    EXPECT_FALSE(first.restoreToken.empty()) << "the choice is to be kept";

    // The stream's PipeWire connection: a socket handed over as a file descriptor.
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    GUnixFDList* fds = nullptr;
    GVariant* remote = portal.call("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                   "org.freedesktop.portal.ScreenCast", "OpenPipeWireRemote",
                                   g_variant_new("(oa{sv})", first.session.c_str(), &options), &fds);
    ASSERT_NE(remote, nullptr);
    gint32 index = -1;
    g_variant_get(remote, "(h)", &index);
    g_variant_unref(remote);
    ASSERT_NE(fds, nullptr);
    const int fd = g_unix_fd_list_get(fds, index, nullptr);
    g_object_unref(fds);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    close(fd);

    // The kept choice starts a later cast without asking; the portal hands out a new token.
    const Cast again = startCast(portal, first.restoreToken);
    EXPECT_NE(again.node, 0u);
    EXPECT_FALSE(again.restoreToken.empty());
}

}  // namespace
