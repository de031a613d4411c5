/*
 * Holds a D-Bus conversation with the desktop's ScreenCast portal through sd-bus. It reads the
 * interface's properties and looks up the portal's unique name. It then creates a session, selects
 * a monitor and starts the share, each as a request whose answer comes back as a Response signal,
 * and finally takes a PipeWire connection descriptor. All waiting goes through one poll loop that
 * serves the bus and also watches an eventfd, so cancel() from another thread wakes it. The Bus
 * object keeps the connection and the session handle, and close() asks the portal to close the
 * session before the connection is dropped.
 */
#include "av/ScreenCastPortal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <utility>

namespace av {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
// These flag values are tested bitwise against the AvailableSourceTypes and AvailableCursorModes
// properties read below, and are sent as the option values of SelectSources.
constexpr uint32_t kSourceMonitor = 1;
constexpr uint32_t kCursorEmbedded = 2;
constexpr uint32_t kPersistUntilRevoked = 2;
// Persisting a choice came with this version of the interface.
constexpr uint32_t kPersistVersion = 4;

// Seconds on the steady clock, as a double; every limit passed to waitFor is in this unit.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Failed {
    FrameSourceFailure failure;
    std::string message;
};

// A D-Bus error becomes "name: message", or just its name when there is no message; otherwise the
// errno code, of either sign, becomes its strerror text.
std::string errorText(const sd_bus_error* error, int code) {
    if (error && error->name)
        return std::string(error->name) + (error->message ? std::string(": ") + error->message : std::string());
    return std::strerror(code < 0 ? -code : code);
}

// A request's answer, as its Response signal carries it.
struct Response {
    bool answered = false;
    // Starts nonzero, so a Response that could not be read is treated as a failure rather than a
    // success.
    uint32_t code = 2;
    std::string sessionHandle;
    std::string restoreToken;
    bool hasStream = false;
    uint32_t nodeId = 0;
    int width = 0, height = 0;
};

// Reads one stream, "(ua{sv})", keeping its node and its size.
int readStream(sd_bus_message* m, Response& response) {
    // r is 0 once the stream array has no more entries, which ends the caller's loop.
    int r = sd_bus_message_enter_container(m, 'r', "ua{sv}");
    if (r <= 0) return r;
    uint32_t node = 0;
    if ((r = sd_bus_message_read(m, "u", &node)) < 0) return r;
    if ((r = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0) return r;
    int width = 0, height = 0;
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
        // Only a "size" value of type (ii) is read; any other key, or a size of another type, is
        // skipped so the reader stays aligned with the message.
        if (std::strcmp(key, "size") == 0 && sd_bus_message_enter_container(m, 'v', "(ii)") > 0) {
            if ((r = sd_bus_message_read(m, "(ii)", &width, &height)) < 0) return r;
            sd_bus_message_exit_container(m);
        } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
            return r;
        }
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    // Leaves the options array and then the stream struct; an error from the entry loop is passed
    // on unchanged.
    if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) return r;
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    // Only the first stream is kept, while later ones are still read past; negative sizes are
    // clamped to 0.
    if (!response.hasStream) {
        response.hasStream = true;
        response.nodeId = node;
        response.width = std::max(0, width);
        response.height = std::max(0, height);
    }
    return 1;
}

// Fills `response` from the results dictionary and skips unknown keys; it returns a negative value
// on any sd-bus error, which the caller turns into an empty failed answer.
int readResults(sd_bus_message* m, Response& response) {
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    if (r < 0) return r;
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
        char type = 0;
        const char* contents = nullptr;
        // Peeking at the variant's type lets a value of an unexpected type be skipped instead of
        // failing the whole read.
        if ((r = sd_bus_message_peek_type(m, &type, &contents)) < 0) return r;
        const std::string k = key;
        const std::string c = contents ? contents : "";
        // The session's handle is a string in the portal's own interface, an object path in
        // older ones.
        if ((k == "session_handle" && (c == "s" || c == "o")) || (k == "restore_token" && c == "s")) {
            const char* text = nullptr;
            if ((r = sd_bus_message_enter_container(m, 'v', c.c_str())) < 0) return r;
            // c[0] is 's' or 'o', and both are read as a C string.
            if ((r = sd_bus_message_read_basic(m, c[0], &text)) < 0) return r;
            (k == "session_handle" ? response.sessionHandle : response.restoreToken) = text ? text : "";
            if ((r = sd_bus_message_exit_container(m)) < 0) return r;
        } else if (k == "streams" && c == "a(ua{sv})") {
            if ((r = sd_bus_message_enter_container(m, 'v', "a(ua{sv})")) < 0) return r;
            if ((r = sd_bus_message_enter_container(m, 'a', "(ua{sv})")) < 0) return r;
            // readStream answers 1 for each stream read and 0 at the end of the array.
            while ((r = readStream(m, response)) > 0) {
            }
            if (r < 0) return r;
            if ((r = sd_bus_message_exit_container(m)) < 0) return r;
            if ((r = sd_bus_message_exit_container(m)) < 0) return r;
        } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
            return r;
        }
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

int onResponse(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto& response = *static_cast<Response*>(userdata);
    // A second delivery, through either of the two matches that request() may set up, leaves the
    // first answer in place.
    if (response.answered) return 0;
    Response read;
    // The message is read into a local first, so a half-read message leaves no partial data; the
    // reset value carries code 2, which request() reports as PortalFailed.
    if (sd_bus_message_read(m, "u", &read.code) < 0 || readResults(m, read) < 0) read = Response{};  // unreadable: a failure
    read.answered = true;
    response = std::move(read);
    return 0;
}

struct Call {
    // The reply is referenced beyond its callback and released when the Call goes away.
    sd_bus_message* reply = nullptr;
    ~Call() { sd_bus_message_unref(reply); }
};

int onReply(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto& call = *static_cast<Call*>(userdata);
    // Only the first reply is kept; any later one is ignored.
    if (!call.reply) call.reply = sd_bus_message_ref(m);
    return 0;
}

// Unreferencing the slot removes its match or its pending call, so a request's handlers last only
// as long as the Slot does.
struct Slot {
    sd_bus_slot* slot = nullptr;
    ~Slot() { sd_bus_slot_unref(slot); }
};

struct Message {
    sd_bus_message* m = nullptr;
    ~Message() { sd_bus_message_unref(m); }
};

// A random salt fixed for the process, cut to at most five digits, plus a rising counter, keeps
// each request's token distinct within this process.
std::string newToken() {
    static std::atomic<unsigned> counter{0};
    static const unsigned salt = std::random_device{}();
    return "vistrel_" + std::to_string(salt % 100000) + "_" + std::to_string(++counter);
}

// "unique name of the sender without its colon, dots as underscores": how the portal names the
// objects of its requests.
std::string senderPart(const char* unique) {
    // For example, ":1.42" becomes "1_42".
    std::string s = unique && unique[0] == ':' ? unique + 1 : (unique ? unique : "");
    std::replace(s.begin(), s.end(), '.', '_');
    return s;
}

}  // namespace

struct ScreenCastPortal::Bus {
    sd_bus* bus = nullptr;
    std::string portal;   // the portal's unique name: only it may answer
    std::string sender;   // our own name as it appears in request paths
    std::string session;  // the open session's handle
    // sd_bus_flush_close_unref sends queued messages, such as the session's Close, before it
    // closes the connection.
    ~Bus() { sd_bus_flush_close_unref(bus); }
};

// cancelFd_ is -1 when eventfd fails, and every use checks for that.
ScreenCastPortal::ScreenCastPortal(std::string busAddress, Limits limits)
    : busAddress_(std::move(busAddress)), limits_(limits), cancelFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ScreenCastPortal::~ScreenCastPortal() {
    close();
    if (cancelFd_ >= 0) ::close(cancelFd_);
}

void ScreenCastPortal::cancel() {
    // waitFor checks the flag between polls; the eventfd write wakes a poll that is already
    // waiting.
    cancelled_ = true;
    if (cancelFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(cancelFd_, &one, sizeof one);
    }
}

namespace {

// Asks `method` of `path` on `interface` without waiting for an answer.
void tell(sd_bus* bus, const char* destination, const std::string& path, const char* interface, const char* method) {
    Message m;
    if (sd_bus_message_new_method_call(bus, &m.m, destination, path.c_str(), interface, method) < 0) return;
    // No reply is expected, so closing never waits on a portal that has gone away.
    sd_bus_message_set_expect_reply(m.m, 0);
    sd_bus_send(bus, m.m, nullptr);
}

}  // namespace

void ScreenCastPortal::close() {
    if (!bus_) return;
    // Only a session that was actually created is closed.
    if (!bus_->session.empty())
        tell(bus_->bus, bus_->portal.c_str(), bus_->session, "org.freedesktop.portal.Session", "Close");
    bus_.reset();  // flushed, then closed
}

ScreenCastPortal::Result ScreenCastPortal::open(const std::string& restoreToken) {
    Result result = converse(restoreToken);
    // Only a refusal after the token was sent gets a retry; a decline, a timeout or a cancel is
    // returned as it is. Closing first means the retry starts on a fresh connection with no
    // half-made session.
    if (result.failure && result.tokenSpent && *result.failure == FrameSourceFailure::PortalFailed) {
        // The desktop would not share with the token it gave (the screen it names is gone, the
        // permission was revoked): ask the user instead.
        close();
        result = converse({});
        // The retry sends no token, so converse leaves tokenSpent false; setting it tells the
        // caller to forget the refused token whether or not the retry succeeds.
        result.tokenSpent = true;
    }
    // A failure drops the connection and closes the session, so nothing from the failed attempt
    // stays open.
    if (result.failure) close();
    return result;
}

ScreenCastPortal::Result ScreenCastPortal::converse(const std::string& restoreToken) {
    Result result;
    auto fail = [&](FrameSourceFailure failure, std::string message) {
        result.failure = failure;
        result.message = std::move(message);
        return result;
    };
    // A cancel that came before the conversation fails it without touching the bus.
    if (cancelled_) return fail(FrameSourceFailure::Cancelled, "cancelled");

    // Kept from here on: the session, once there is one, is closed with this object.
    bus_ = std::make_unique<Bus>();
    Bus* const bus = bus_.get();
    int r = 0;
    // An empty address opens the user's session bus; otherwise a client connection to the given
    // address is set up and started by hand, and the first failing step stops the chain.
    if (busAddress_.empty()) {
        r = sd_bus_open_user(&bus->bus);
    } else if ((r = sd_bus_new(&bus->bus)) >= 0 && (r = sd_bus_set_address(bus->bus, busAddress_.c_str())) >= 0 &&
               (r = sd_bus_set_bus_client(bus->bus, 1)) >= 0) {
        r = sd_bus_start(bus->bus);
    }
    if (r < 0) return fail(FrameSourceFailure::NoSessionBus, std::string("no session bus: ") + std::strerror(-r));

    // Processes the bus until `done`, the deadline, a cancel or a broken connection.
    enum class Wait { Done, TimedOut, Cancelled, Broken };
    // The inner loop handles every ready message first: sd_bus_process answers a positive value
    // while it did work and 0 when idle. done() is checked after each step, so a callback that
    // sets the flag ends the wait at once.
    auto waitFor = [&](const std::function<bool()>& done, double limit) {
        const double deadline = now() + limit;
        while (true) {
            while (true) {
                int p = sd_bus_process(bus->bus, nullptr);
                if (p < 0) return Wait::Broken;
                if (done()) return Wait::Done;
                if (p == 0) break;
            }
            // The cancel flag is checked only after the bus is drained, so an answer that has
            // already arrived still wins.
            if (cancelled_) return Wait::Cancelled;
            double left = deadline - now();
            if (left <= 0) return Wait::TimedOut;
            uint64_t busTimeout = UINT64_MAX;
            // When sd-bus has a pending call with a deadline, it gives that deadline as an
            // absolute CLOCK_MONOTONIC time in microseconds. The poll then wakes by that time so
            // sd_bus_process can expire the call; for example, with 2.5 s left and a bus deadline
            // 0.8 s away, the poll waits 800 ms.
            if (sd_bus_get_timeout(bus->bus, &busTimeout) >= 0 && busTimeout != UINT64_MAX) {
                timespec ts{};
                clock_gettime(CLOCK_MONOTONIC, &ts);
                const double busNow = double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
                left = std::min(left, std::max(0.0, double(busTimeout) / 1e6 - busNow));
            }
            const int events = sd_bus_get_events(bus->bus);
            if (events < 0) return Wait::Broken;
            pollfd fds[2] = {{sd_bus_get_fd(bus->bus), short(events), 0}, {cancelFd_, POLLIN, 0}};
            // The poll's result is not needed, since the loop serves the bus again either way.
            // Rounding up makes 0.4 ms left wait 1 ms instead of spinning with a zero timeout.
            poll(fds, cancelFd_ >= 0 ? 2 : 1, int(std::ceil(left * 1000)));
        }
    };
    // A Broken wait maps to PortalFailed here; only the readiness check below reports it as
    // NoSessionBus.
    auto waitFailure = [&](Wait wait, const std::string& step) {
        if (wait == Wait::Cancelled) return fail(FrameSourceFailure::Cancelled, "cancelled during " + step);
        if (wait == Wait::TimedOut) return fail(FrameSourceFailure::NoAnswer, step + " was not answered in time");
        return fail(FrameSourceFailure::PortalFailed, "the session bus went away during " + step);
    };

    // Waits until sd-bus reports the connection ready, so a refused connection shows up here as
    // Broken rather than as a failing call later.
    Wait wait = waitFor([&] { return sd_bus_is_ready(bus->bus) > 0; }, limits_.step);
    if (wait != Wait::Done) {
        if (wait == Wait::Broken) return fail(FrameSourceFailure::NoSessionBus, "the session bus refused the connection");
        return waitFailure(wait, "the session bus");
    }
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(bus->bus, &unique) < 0)
        return fail(FrameSourceFailure::NoSessionBus, "the session bus gave no name");
    // The sender part is needed to predict each request's object path.
    bus->sender = senderPart(unique);

    // A method call with its reply, within the step's limit; the reply is checked by the caller.
    auto call = [&](Message& m, Call& reply, double limit) {
        Slot slot;
        // The sd-bus timeout is one second longer than the wait, so waitFor's own deadline
        // normally ends the wait first and reports TimedOut; for example, a 5 s limit gives sd-bus
        // 6,000,000 µs.
        int c = sd_bus_call_async(bus->bus, &slot.slot, m.m, onReply, &reply, uint64_t((limit + 1) * 1e6));
        if (c < 0) return Wait::Broken;
        return waitFor([&] { return reply.reply != nullptr; }, limit);
    };
    auto newCall = [&](Message& m, const char* destination, const char* path, const char* interface,
                       const char* method) {
        return sd_bus_message_new_method_call(bus->bus, &m.m, destination, path, interface, method) >= 0;
    };

    // The interface's properties: asking also starts the portal when the bus starts it on demand.
    uint32_t version = 0, sourceTypes = 0, cursorModes = 0;
    {
        Message m;
        Call reply;
        if (!newCall(m, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "GetAll") ||
            sd_bus_message_append(m.m, "s", kScreenCast) < 0)
            return fail(FrameSourceFailure::PortalFailed, "the request could not be made");
        wait = call(m, reply, limits_.step);
        if (wait != Wait::Done) return waitFailure(wait, "asking the portal");
        if (const sd_bus_error* e = sd_bus_message_get_error(reply.reply)) {
            const std::string text = errorText(e, 0);
            // An unknown service, a name with no owner, or an error name beginning with
            // "org.freedesktop.DBus.Error.Spawn." (33 characters) means the bus has no portal it
            // can start.
            if (sd_bus_error_has_names(e, SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER) ||
                std::strncmp(e->name, "org.freedesktop.DBus.Error.Spawn.", 33) == 0)
                return fail(FrameSourceFailure::NoPortal, text);
            if (sd_bus_error_has_names(e, SD_BUS_ERROR_NO_REPLY, SD_BUS_ERROR_TIMEOUT))
                return fail(FrameSourceFailure::NoAnswer, text);
            // Any other error is taken to mean the portal runs but has no ScreenCast interface.
            return fail(FrameSourceFailure::NoScreenCast, text);
        }
        if (sd_bus_message_enter_container(reply.reply, 'a', "{sv}") < 0)
            return fail(FrameSourceFailure::NoScreenCast, "the portal's answer is unreadable");
        while (sd_bus_message_enter_container(reply.reply, 'e', "sv") > 0) {
            const char* key = nullptr;
            if (sd_bus_message_read(reply.reply, "s", &key) < 0) break;
            // Only these three properties are read, each as a u variant; anything else, or a value
            // of another type, is skipped and leaves the value at 0.
            uint32_t* into = std::strcmp(key, "version") == 0                ? &version
                             : std::strcmp(key, "AvailableSourceTypes") == 0 ? &sourceTypes
                             : std::strcmp(key, "AvailableCursorModes") == 0 ? &cursorModes
                                                                             : nullptr;
            if (!into || sd_bus_message_read(reply.reply, "v", "u", into) < 0) sd_bus_message_skip(reply.reply, "v");
            sd_bus_message_exit_container(reply.reply);
        }
    }
    // A version still at 0 means no readable "version" property came back.
    if (version == 0) return fail(FrameSourceFailure::NoScreenCast, "the portal has no screen-cast interface");
    // The monitor bit is required because SelectSources below asks only for a monitor.
    if (!(sourceTypes & kSourceMonitor))
        return fail(FrameSourceFailure::NoScreenCast, "the portal cannot share a monitor");

    // Only the portal itself may answer its requests.
    {
        Message m;
        Call reply;
        // The well-known name is resolved to its unique owner; the Response matches filter on that
        // sender, so only signals from the portal's own connection reach onResponse.
        if (!newCall(m, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner") ||
            sd_bus_message_append(m.m, "s", kPortalName) < 0)
            return fail(FrameSourceFailure::PortalFailed, "the request could not be made");
        wait = call(m, reply, limits_.step);
        if (wait != Wait::Done) return waitFailure(wait, "finding the portal");
        const char* owner = nullptr;
        if (sd_bus_message_get_error(reply.reply) || sd_bus_message_read(reply.reply, "s", &owner) < 0 || !owner)
            return fail(FrameSourceFailure::NoPortal, "the portal went away");
        bus->portal = owner;
    }

    // One request: the call with its handle token, then its Response signal. `options` appends
    // the method's other arguments and options (inside the open a{sv}, after handle_token).
    auto request = [&](const char* method, const std::string& step, double limit,
                       const std::function<bool(sd_bus_message*)>& leading,
                       const std::function<bool(sd_bus_message*)>& options, Response& response,
                       FrameSourceFailure errorFailure) -> std::optional<Result> {
        // The request path is built from the sender part and the token, so the match below can be
        // in place before the method is even sent.
        const std::string token = newToken();
        const std::string path = std::string(kPortalPath) + "/request/" + bus->sender + "/" + token;
        Slot match;
        // In place before the call, so an answer sent at once is not missed.
        if (sd_bus_match_signal_async(bus->bus, &match.slot, bus->portal.c_str(), path.c_str(),
                                      "org.freedesktop.portal.Request", "Response", onResponse, nullptr,
                                      &response) < 0)
            return fail(FrameSourceFailure::PortalFailed, "cannot listen for the portal's answer");
        Message m;
        Call reply;
        // Arguments are appended in order: the method's leading arguments, then the options
        // dictionary, with handle_token first and the caller's options after it.
        if (!newCall(m, bus->portal.c_str(), kPortalPath, kScreenCast, method) || (leading && !leading(m.m)) ||
            sd_bus_message_open_container(m.m, 'a', "{sv}") < 0 ||
            sd_bus_message_append(m.m, "{sv}", "handle_token", "s", token.c_str()) < 0 || (options && !options(m.m)) ||
            sd_bus_message_close_container(m.m) < 0)
            return fail(FrameSourceFailure::PortalFailed, "the request could not be made");
        wait = call(m, reply, limits_.step);
        if (wait != Wait::Done) return waitFailure(wait, step);
        // An error reply fails with the failure kind the caller chose for this request.
        if (const sd_bus_error* e = sd_bus_message_get_error(reply.reply)) return fail(errorFailure, step + ": " + errorText(e, 0));
        Slot other;
        const char* handle = nullptr;
        // When the handle returned differs from the predicted path, a second match listens there
        // as well; both write into the same Response, and onResponse keeps whichever answer
        // arrives first.
        if (sd_bus_message_read(reply.reply, "o", &handle) >= 0 && handle && path != handle)
            sd_bus_match_signal_async(bus->bus, &other.slot, bus->portal.c_str(), handle,
                                      "org.freedesktop.portal.Request", "Response", onResponse, nullptr, &response);
        wait = waitFor([&] { return response.answered; }, limit);
        if (wait != Wait::Done) {
            // The dialog a request may show goes with it.
            tell(bus->bus, bus->portal.c_str(), handle ? handle : path, "org.freedesktop.portal.Request", "Close");
            sd_bus_flush(bus->bus);
            return waitFailure(wait, step);
        }
        // Code 1 is a decline; any other nonzero code fails as PortalFailed, including the 2 left
        // by an unreadable answer.
        if (response.code == 1) return fail(FrameSourceFailure::Declined, step + ": the user declined");
        if (response.code != 0)
            return fail(FrameSourceFailure::PortalFailed, step + ": the portal answered " + std::to_string(response.code));
        // nullopt means success; on every failure the lambda returns the Result that fail() filled
        // in.
        return std::nullopt;
    };

    Response created;
    const std::string sessionToken = newToken();
    if (auto failed = request("CreateSession", "CreateSession", limits_.step, nullptr,
                              [&](sd_bus_message* m) {
                                  return sd_bus_message_append(m, "{sv}", "session_handle_token", "s",
                                                               sessionToken.c_str()) >= 0;
                              },
                              created, FrameSourceFailure::PortalFailed))
        return *failed;
    if (created.sessionHandle.empty()) return fail(FrameSourceFailure::PortalFailed, "CreateSession gave no session");
    // Stored on the Bus so that close() ends the session even if a later step fails.
    bus->session = created.sessionHandle;

    // Persistence, and with it the restore token, is used only when the interface version is 4 or
    // more; otherwise no token is sent and none is spent.
    const bool persist = version >= kPersistVersion;
    const bool withToken = persist && !restoreToken.empty();
    Response selected;
    auto session = [&](sd_bus_message* m) { return sd_bus_message_append(m, "o", bus->session.c_str()) >= 0; };
    if (auto failed = request(
            "SelectSources", "SelectSources", limits_.step, session,
            [&](sd_bus_message* m) {
                bool ok = sd_bus_message_append(m, "{sv}", "types", "u", kSourceMonitor) >= 0 &&
                          sd_bus_message_append(m, "{sv}", "multiple", "b", 0) >= 0;
                // An embedded cursor is asked for only when the portal offers that mode.
                if (ok && (cursorModes & kCursorEmbedded))
                    ok = sd_bus_message_append(m, "{sv}", "cursor_mode", "u", kCursorEmbedded) >= 0;
                if (ok && persist)
                    ok = sd_bus_message_append(m, "{sv}", "persist_mode", "u", kPersistUntilRevoked) >= 0;
                if (ok && withToken)
                    ok = sd_bus_message_append(m, "{sv}", "restore_token", "s", restoreToken.c_str()) >= 0;
                return ok;
            },
            selected, FrameSourceFailure::PortalFailed)) {
        // The token was sent with this request, so a failure here still marks it as spent.
        failed->tokenSpent = withToken;
        return *failed;
    }
    // fail() returns `result`, so every later failure, as well as a success, carries this flag.
    result.tokenSpent = withToken;

    Response started;
    if (auto failed = request(
            "Start", "Start", withToken ? limits_.startWithToken : limits_.startAsking,
            [&](sd_bus_message* m) { return session(m) && sd_bus_message_append(m, "s", "") >= 0; }, nullptr, started,
            FrameSourceFailure::PortalFailed)) {
        failed->tokenSpent = withToken;
        return *failed;
    }
    // A success that names no stream leaves nothing to connect to.
    if (!started.hasStream) return fail(FrameSourceFailure::PortalFailed, "Start shared no stream");
    result.nodeId = started.nodeId;
    result.width = started.width;
    result.height = started.height;
    // The restore token may be empty, and the caller then clears the one it had stored.
    result.restoreToken = started.restoreToken;

    {
        Message m;
        Call reply;
        // The call takes the session handle and an empty options dictionary.
        if (!newCall(m, bus->portal.c_str(), kPortalPath, kScreenCast, "OpenPipeWireRemote") || !session(m.m) ||
            sd_bus_message_append(m.m, "a{sv}", 0) < 0)
            return fail(FrameSourceFailure::PortalFailed, "the request could not be made");
        wait = call(m, reply, limits_.step);
        if (wait != Wait::Done) return waitFailure(wait, "OpenPipeWireRemote");
        if (const sd_bus_error* e = sd_bus_message_get_error(reply.reply))
            return fail(FrameSourceFailure::NoPipeWire, "OpenPipeWireRemote: " + errorText(e, 0));
        int fd = -1;
        if (sd_bus_message_read(reply.reply, "h", &fd) < 0 || fd < 0)
            return fail(FrameSourceFailure::NoPipeWire, "OpenPipeWireRemote gave no connection");
        // The message owns its descriptor.
        result.pipeWireFd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (result.pipeWireFd < 0) return fail(FrameSourceFailure::NoPipeWire, "the PipeWire connection cannot be kept");
    }
    return result;
}

}  // namespace av
