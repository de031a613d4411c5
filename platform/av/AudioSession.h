#pragma once
// The shared audio session: the category the app asks for and whether sound input is active.
// Activation checks that the device's sound source can deliver: the built-in tone always can; the
// microphone needs an SDL capture device, so a machine without one fails activation cleanly.

#include "av/MediaTypes.h"

#include <mutex>
#include <optional>
#include <string>

namespace av {

class AudioSession {
public:
    static constexpr const char* kCategoryPlayAndRecord = "PlayAndRecord";
    // Playback that silences other apps' sound and follows the ring/silent switch.
    static constexpr const char* kCategorySoloAmbient = "SoloAmbient";
    static constexpr unsigned kOptionDuckOthers = 2;

    static AudioSession& sharedInstance();

    bool setCategory(const std::string& category, unsigned options, Error* error);
    bool setActive(bool active, Error* error);
    // Routes output to the built-in speaker; there is only one output here, so it always holds.
    bool overrideOutputAudioPortToSpeaker(Error* error);

    bool isActive() const;
    const std::string& category() const { return category_; }
    // "tone" or "microphone", from the device profile when the session was activated.
    std::string inputSource() const;

private:
    AudioSession() = default;
    mutable std::mutex mutex_;
    std::string category_;
    unsigned options_ = 0;
    bool active_ = false;
    bool sdlAudio_ = false;
    std::string source_;
};

}  // namespace av
