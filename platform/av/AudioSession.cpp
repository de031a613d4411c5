/*
 * Holds the one process-wide audio session: the chosen category and the sound input source, both
 * under a mutex. Activation reads the source from the device profile; the tone source needs
 * nothing more, any other source brings up SDL audio and requires at least one capture device. A
 * failed activation leaves the session inactive, with an ENODEV error.
 */
#include "av/AudioSession.h"

#include "av/LibraryLogs.h"
#include "base/DeviceProfile.h"
#include "base/Log.h"

#include <SDL.h>

#include <cerrno>
#include <mutex>

namespace av {

namespace {
constexpr const char* kSessionDomain = "av.audiosession";

// Said once for the whole run, not at every recording.
void tellNoMicrophone() {
    static std::once_flag once;
    std::call_once(once, [] { base::log::warning("no microphone was found: recordings have no sound"); });
}
}  // namespace

AudioSession& AudioSession::sharedInstance() {
    static AudioSession session;
    return session;
}

bool AudioSession::setCategory(const std::string& category, unsigned options, Error* error) {
    // Only these two categories are accepted; `options` is stored without any check.
    if (category != kCategoryPlayAndRecord && category != kCategorySoloAmbient) {
        if (error) *error = Error{kSessionDomain, EINVAL, "unknown category " + category};
        return false;
    }
    std::lock_guard lock(mutex_);
    category_ = category;
    options_ = options;
    return true;
}

bool AudioSession::setActive(bool active, Error* error) {
    std::lock_guard lock(mutex_);
    if (!active) {
        // Quits SDL audio only if this session started it, pairing with the SDL_InitSubSystem
        // below.
        if (sdlAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlAudio_ = false;
        active_ = false;
        return true;
    }
    // Already active: the source is not read again, so a changed profile applies only after
    // deactivating.
    if (active_) return true;
    source_ = base::DeviceProfile::current().audioSource;
    // The tone is generated in the process, so no audio device or SDL subsystem is needed.
    if (source_ == "tone") {
        active_ = true;
        return true;
    }
    routeLibraryLogs();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        tellNoMicrophone();
        if (error) *error = Error{kSessionDomain, ENODEV, std::string("no audio: ") + SDL_GetError()};
        return false;
    }
    // The argument 1 counts capture devices. With none, the subsystem is shut again so a failed
    // activation leaves nothing running.
    if (SDL_GetNumAudioDevices(1) <= 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        tellNoMicrophone();
        if (error) *error = Error{kSessionDomain, ENODEV, "no sound input device"};
        return false;
    }
    sdlAudio_ = true;
    active_ = true;
    return true;
}

// Does nothing and always reports success.
bool AudioSession::overrideOutputAudioPortToSpeaker(Error*) { return true; }

bool AudioSession::isActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

std::string AudioSession::inputSource() const {
    std::lock_guard lock(mutex_);
    return source_;
}

}  // namespace av
