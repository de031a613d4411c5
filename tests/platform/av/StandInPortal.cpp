#include "StandInPortal.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";

// Turns a unique bus name into the form used in request and session paths: the leading ':' is
// dropped and dots become underscores, so ":1.42" gives "1_42". A null name gives an empty string.
std::string senderPart(const char* unique) {
    std::string s = unique && unique[0] == ':' ? unique + 1 : (unique ? unique : "");
    std::replace(s.begin(), s.end(), '.', '_');
    return s;
}

// Reads an a{sv} of options, keeping strings, unsigned numbers and booleans as text.
std::map<std::string, std::string> readOptions(sd_bus_message* m) {
    std::map<std::string, std::string> options;
    // If the message has no a{sv} at this position, the map stays empty.
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return options;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        sd_bus_message_read(m, "s", &key);
        char type = 0;
        const char* contents = nullptr;
        // The variant's contents signature decides how it is read. Any other type is skipped so
        // that the reader stays on the next entry.
        sd_bus_message_peek_type(m, &type, &contents);
        std::string c = contents ? contents : "";
        if (c == "s") {
            const char* v = nullptr;
            sd_bus_message_read(m, "v", "s", &v);
            options[key] = v ? v : "";
        } else if (c == "u") {
            uint32_t v = 0;
            sd_bus_message_read(m, "v", "u", &v);
            options[key] = std::to_string(v);
        } else if (c == "b") {
            int v = 0;
            sd_bus_message_read(m, "v", "b", &v);
            options[key] = v ? "true" : "false";
        } else {
            sd_bus_message_skip(m, "v");
        }
        // When the array runs out, entering the next entry returns 0 and the loop ends.
        sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    return options;
}

}  // namespace

StandInPortal::StandInPortal(Behaviour behaviour) : behaviour_(std::move(behaviour)) {}

StandInPortal::~StandInPortal() {
    // stop_ is set before the join so the loop ends within one 50 ms wait. The slots and the bus
    // are released only after the thread that uses them has stopped.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (sd_bus_slot* slot : slots_) sd_bus_slot_unref(slot);
    sd_bus_flush_close_unref(bus_);
}

bool StandInPortal::start(const std::string& address) {
    // Any failing step returns false and leaves bus_ for the destructor to release.
    if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
        sd_bus_start(bus_) < 0)
        return false;
    // The portal path gets an exact object, while the request and session prefixes get fallbacks.
    // This way a call on any child path, such as .../request/1_42/t1, also reaches handle.
    for (const char* prefix : {kPath, "/org/freedesktop/portal/desktop/request", "/org/freedesktop/portal/desktop/session"}) {
        sd_bus_slot* slot = nullptr;
        int r = std::strcmp(prefix, kPath) == 0 ? sd_bus_add_object(bus_, &slot, prefix, onMessage, this)
                                                 : sd_bus_add_fallback(bus_, &slot, prefix, onMessage, this);
        if (r < 0) return false;
        slots_.push_back(slot);
    }
    if (behaviour_.ownName && sd_bus_request_name(bus_, "org.freedesktop.portal.Desktop", 0) < 0) return false;
    // The loop handles one message per pass. When none is pending it waits up to 50 000 µs, so
    // stop_ is checked at least that often.
    thread_ = std::thread([this] {
        while (!stop_) {
            int r = sd_bus_process(bus_, nullptr);
            if (r < 0) return;
            if (r == 0) sd_bus_wait(bus_, 50 * 1000);
        }
    });
    return true;
}

std::vector<std::string> StandInPortal::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::map<std::string, std::string> StandInPortal::lastSelectOptions() const {
    std::lock_guard lock(mutex_);
    return selectOptions_;
}

void StandInPortal::note(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
}

int StandInPortal::onMessage(sd_bus_message* m, void* userdata, sd_bus_error*) {
    return static_cast<StandInPortal*>(userdata)->handle(m);
}

void StandInPortal::respond(sd_bus_message* call, const std::string& step, const std::string& requestPath,
                            const std::function<void(sd_bus_message*)>& results, int forcedCode) {
    // The method reply carrying the request path goes out before the signal, so the caller knows
    // the path before its Response arrives.
    sd_bus_reply_method_return(call, "o", requestPath.c_str());
    const auto answer = behaviour_.answers.find(step);
    // A silent step gets its reply but never a Response, unless a code is forced.
    if (forcedCode < 0 && behaviour_.silentStep == step) return;
    // The code is the forced one if given, else the step's entry in answers, else 0 (success).
    const uint32_t code = forcedCode >= 0                        ? uint32_t(forcedCode)
                          : answer == behaviour_.answers.end() ? 0
                                                               : answer->second;
    sd_bus_message* signal = nullptr;
    if (sd_bus_message_new_signal(bus_, &signal, requestPath.c_str(), "org.freedesktop.portal.Request", "Response") < 0)
        return;
    // The signal goes only to the caller.
    sd_bus_message_set_destination(signal, sd_bus_message_get_sender(call));
    sd_bus_message_append(signal, "u", code);
    sd_bus_message_open_container(signal, 'a', "{sv}");
    // Results are appended only for code 0. Any other code sends an empty dictionary.
    if (code == 0 && results) results(signal);
    sd_bus_message_close_container(signal);
    sd_bus_send(bus_, signal, nullptr);
    sd_bus_message_unref(signal);
}

int StandInPortal::handle(sd_bus_message* m) {
    // Returning 0 leaves the message to sd-bus, which then answers that the method is unknown.
    if (sd_bus_message_is_method_call(m, nullptr, nullptr) <= 0) return 0;
    const std::string interface = sd_bus_message_get_interface(m) ? sd_bus_message_get_interface(m) : "";
    const std::string member = sd_bus_message_get_member(m) ? sd_bus_message_get_member(m) : "";
    const std::string path = sd_bus_message_get_path(m) ? sd_bus_message_get_path(m) : "";
    const std::string sender = senderPart(sd_bus_message_get_sender(m));

    // Calls on any session or request object, such as Close, are recorded by their short name,
    // e.g. "Session.Close", and answered with no value.
    if (interface == "org.freedesktop.portal.Session" || interface == "org.freedesktop.portal.Request") {
        note(interface.substr(std::strlen("org.freedesktop.portal.")) + "." + member);
        return sd_bus_reply_method_return(m, "");
    }
    if (path != kPath) return 0;
    if (interface == "org.freedesktop.DBus.Properties" && member == "GetAll") {
        const char* asked = nullptr;
        sd_bus_message_read(m, "s", &asked);
        if (!behaviour_.screenCast || !asked || std::strcmp(asked, kScreenCast) != 0)
            return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_INVALID_ARGS, "No such interface");
        // The version comes from Behaviour. Both fields are bitmasks of the source types and
        // cursor modes on offer.
        return sd_bus_reply_method_return(m, "a{sv}", 3, "version", "u", behaviour_.version, "AvailableSourceTypes", "u",
                                          uint32_t(1 | 2), "AvailableCursorModes", "u", uint32_t(1 | 2 | 4));
    }
    if (interface != kScreenCast || !behaviour_.screenCast) return 0;  // the bus answers: unknown

    if (member == "CreateSession") {
        auto options = readOptions(m);
        note("CreateSession");
        // The request path is made from the sender and handle_token. A missing token leaves an
        // empty last segment, because operator[] inserts "".
        const std::string request = std::string(kPath) + "/request/" + sender + "/" + options["handle_token"];
        const std::string session = std::string(kPath) + "/session/" + sender + "/" + options["session_handle_token"];
        respond(m, member, request, [&](sd_bus_message* s) {
            sd_bus_message_append(s, "{sv}", "session_handle", "s", session.c_str());
        });
        return 1;
    }
    if (member == "SelectSources") {
        const char* session = nullptr;
        sd_bus_message_read(m, "o", &session);
        auto options = readOptions(m);
        const auto token = options.find("restore_token");
        note(token == options.end() ? "SelectSources" : "SelectSources token=" + token->second);
        {
            std::lock_guard lock(mutex_);
            selectOptions_ = options;
            // The token is stored under the session's object path. A session without a token
            // stores "", which Start does not check.
            sessionTokens_[session ? session : ""] = token == options.end() ? "" : token->second;
        }
        respond(m, member, std::string(kPath) + "/request/" + sender + "/" + options["handle_token"], nullptr);
        return 1;
    }
    if (member == "Start") {
        const char* session = nullptr;
        const char* parent = nullptr;
        sd_bus_message_read(m, "os", &session, &parent);
        auto options = readOptions(m);
        note("Start");
        std::string token;
        {
            std::lock_guard lock(mutex_);
            token = sessionTokens_[session ? session : ""];
        }
        const std::string request = std::string(kPath) + "/request/" + sender + "/" + options["handle_token"];
        // A session whose stored token is not among knownTokens gets code 2 and no streams.
        if (!token.empty() && !behaviour_.knownTokens.count(token)) {
            respond(m, member, request, nullptr, 2);  // a token it no longer takes
            return 1;
        }
        // The result holds one stream: nodeId, with the size from Behaviour and source_type 1. A
        // restore_token follows only when newToken is set.
        respond(m, member, request, [&](sd_bus_message* s) {
            sd_bus_message_open_container(s, 'e', "sv");
            sd_bus_message_append(s, "s", "streams");
            sd_bus_message_open_container(s, 'v', "a(ua{sv})");
            sd_bus_message_open_container(s, 'a', "(ua{sv})");
            sd_bus_message_open_container(s, 'r', "ua{sv}");
            sd_bus_message_append(s, "u", behaviour_.nodeId);
            sd_bus_message_append(s, "a{sv}", 2, "size", "(ii)", behaviour_.width, behaviour_.height, "source_type", "u",
                                  uint32_t(1));
            sd_bus_message_close_container(s);
            sd_bus_message_close_container(s);
            sd_bus_message_close_container(s);
            sd_bus_message_close_container(s);
            if (!behaviour_.newToken.empty())
                sd_bus_message_append(s, "{sv}", "restore_token", "s", behaviour_.newToken.c_str());
        });
        return 1;
    }
    if (member == "OpenPipeWireRemote") {
        note("OpenPipeWireRemote");
        // Without a pipeWire callback, or when it returns a negative descriptor, the call fails
        // with a portal error.
        const int fd = behaviour_.pipeWire ? behaviour_.pipeWire() : -1;
        if (fd < 0) return sd_bus_reply_method_errorf(m, "org.freedesktop.portal.Error.Failed", "PipeWire is not running");
        int r = sd_bus_reply_method_return(m, "h", fd);
        close(fd);  // the reply holds its own copy
        return r;
    }
    return 0;
}
