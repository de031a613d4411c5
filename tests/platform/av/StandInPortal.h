#pragma once
// A stand-in for the desktop's ScreenCast portal on a private bus: it owns
// org.freedesktop.portal.Desktop and answers CreateSession, SelectSources, Start and
// OpenPipeWireRemote as the portal does (a method reply with the request's handle, then the
// request's Response signal to the caller), with what each case asks of it: a failure answer at
// a step, a step that never answers, no screen-cast interface, a token it refuses, a PipeWire
// connection it hands over or cannot. It runs on a thread of its own.

#include <systemd/sd-bus.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class StandInPortal {
public:
    struct Behaviour {
        bool ownName = true;     // false: nobody owns the portal's name
        bool screenCast = true;  // false: the portal has no ScreenCast interface
        uint32_t version = 4;
        std::map<std::string, uint32_t> answers;  // a step's Response code; absent: 0
        std::string silentStep;                   // a step whose Response never comes
        std::set<std::string> knownTokens;        // Start refuses (answers 2) any other token
        std::string newToken = "token-new";       // the restore token Start gives
        uint32_t nodeId = 42;
        int width = 1280, height = 720;
        // The connection OpenPipeWireRemote hands over (it fails when this gives -1).
        std::function<int()> pipeWire;
    };

    explicit StandInPortal(Behaviour behaviour);
    ~StandInPortal();
    // False when it could not join the bus at `address`.
    bool start(const std::string& address);

    // What it was asked, in order: the method, then " token=<t>" for a SelectSources that
    // carried one; "Session.Close" and "Request.Close" as they come.
    std::vector<std::string> calls() const;
    // The options of the last SelectSources: name → value as text.
    std::map<std::string, std::string> lastSelectOptions() const;

private:
    static int onMessage(sd_bus_message* m, void* userdata, sd_bus_error* error);
    int handle(sd_bus_message* m);
    void note(const std::string& call);
    void respond(sd_bus_message* call, const std::string& step, const std::string& requestPath,
                 const std::function<void(sd_bus_message*)>& results, int forcedCode = -1);

    Behaviour behaviour_;
    sd_bus* bus_ = nullptr;
    std::vector<sd_bus_slot*> slots_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::map<std::string, std::string> selectOptions_;
    std::map<std::string, std::string> sessionTokens_;  // session path → the token it was given
};
