#pragma once
// The sound of a movie played through SDL's default output device. It decodes on its own thread
// from the movie's own reading (a file or an http(s) address), keeps a fraction of a second
// queued ahead of the device and follows the player: start at a position, pause, stop.
//
// There is sound only where it can be heard: on the real clock (a test on the virtual clock
// could never keep pace with it), with an output device, and for a movie with a sound track.

#include <memory>
#include <string>

namespace av {

class MovieAudioOutput {
public:
    // nullptr when there is nothing to play or nothing to play it on.
    static std::unique_ptr<MovieAudioOutput> open(const std::string& url);
    ~MovieAudioOutput();
    MovieAudioOutput(const MovieAudioOutput&) = delete;
    MovieAudioOutput& operator=(const MovieAudioOutput&) = delete;

    // Plays from `seconds` into the movie (what was queued is dropped).
    void start(double seconds);
    void pause();

private:
    MovieAudioOutput();
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace av
