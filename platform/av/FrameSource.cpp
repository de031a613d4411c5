#include "av/FrameSource.h"

#include "av/PortalFrameSource.h"
#include "av/SceneFrameSource.h"
#include "av/ScreenFrameSource.h"

#include <cstdlib>
#include <cstring>

namespace av {

bool FrameSource::isWaylandSession() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (display && *display) || (type && std::strcmp(type, "wayland") == 0);
}

std::unique_ptr<FrameSource> FrameSource::create(const std::string& kind) {
    if (kind == "screen") {
        // Xwayland's root window holds no native window's pixels: a Wayland desktop is recorded
        // the way it lets programs record it, through its portal.
        if (isWaylandSession()) return std::make_unique<PortalFrameSource>();
        return std::make_unique<ScreenFrameSource>();
    }
    return std::make_unique<SceneFrameSource>();
}

}  // namespace av
