#pragma once
// The desktop's ScreenCast portal (org.freedesktop.portal.ScreenCast on the session bus): the
// conversation through which a program on a Wayland desktop is allowed to record the screen.
// CreateSession → SelectSources (one monitor, the cursor drawn in, kept until revoked with a
// restore token) → Start (the desktop may ask the user which screen) → OpenPipeWireRemote: a
// PipeWire connection and the node that carries the screen.
//
// Every request's answer comes as a Response signal the portal may never send (a backend whose
// PipeWire restarted hangs): each step waits with a time limit, and the wait can be cancelled
// from another thread. The session lives as long as this object (or until close()): the portal
// ends the screen sharing when its client's bus connection goes.

#include "av/FrameSource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace av {

class ScreenCastPortal {
public:
    struct Limits {
        // Every method call and every answer but Start's: a desktop that is working answers at once.
        double step = 5;
        // Start with a restore token: the desktop normally shares without asking, but may ask
        // anyway when it no longer takes the token.
        double startWithToken = 30;
        // Start without one: the desktop shows its chooser and waits for the user.
        double startAsking = 120;
    };
    struct Result {
        std::optional<FrameSourceFailure> failure;  // nullopt: the screen is shared
        std::string message;                        // what went wrong, for the log
        int pipeWireFd = -1;                        // on success: the caller's to close
        uint32_t nodeId = 0;
        int width = 0, height = 0;  // the stream's size as the portal says it (0: not said)
        // The token to keep for the next time; empty when the desktop gave none.
        std::string restoreToken;
        // The token passed in reached the desktop: it is used up, or was refused.
        bool tokenSpent = false;
    };

    // `busAddress`: a D-Bus address, or empty for the session bus (DBUS_SESSION_BUS_ADDRESS).
    ScreenCastPortal(std::string busAddress, Limits limits);
    ~ScreenCastPortal();
    ScreenCastPortal(const ScreenCastPortal&) = delete;
    ScreenCastPortal& operator=(const ScreenCastPortal&) = delete;

    // Blocks until the screen is shared or the conversation failed. A token the desktop refuses
    // (it answers Start or SelectSources with a failure) is dropped and the user asked instead.
    Result open(const std::string& restoreToken);
    // Any thread: a conversation under way ends as Cancelled.
    void cancel();
    // Ends the screen sharing (also done by the destructor).
    void close();

private:
    struct Bus;
    Result converse(const std::string& restoreToken);

    std::string busAddress_;
    Limits limits_;
    std::unique_ptr<Bus> bus_;
    std::atomic<bool> cancelled_{false};
    int cancelFd_ = -1;
};

}  // namespace av
