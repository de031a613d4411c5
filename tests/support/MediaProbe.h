#pragma once
// Reads produced media files back with FFmpeg for the tests: stream facts, decoded frames with
// the scene's time codes, decoded sound and its pitch, and the top-level box layout.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mediaprobe {

struct Stream {
    bool isVideo = false;
    std::string codec;
    int profile = -1;
    int level = -1;
    int width = 0, height = 0;
    int sampleRate = 0, channels = 0;
    int timeBaseNum = 0, timeBaseDen = 0;
    double frameRate = 0;            // r_frame_rate
    double duration = 0;             // seconds
    std::optional<double> rotation;  // FFmpeg's display-matrix angle, when a matrix is present
};

struct File {
    bool opened = false;
    std::string formatName;
    double duration = 0;
    std::vector<Stream> streams;
    const Stream* video() const;
    const Stream* audio() const;
};

File probe(const std::string& path);

struct Frame {
    double pts = 0;  // seconds
    bool key = false;
    std::optional<uint32_t> timeCode;  // the scene's code, when readable
};
std::vector<Frame> decodeVideo(const std::string& path);

// What a decoded frame shows, roughly: for recordings of a real screen, where no time code is drawn.
struct FrameLook {
    double pts = 0;  // seconds
    // Share of the picture in strongly saturated colour (0 for a black, grey or white picture).
    double colourful = 0;
    // The picture's lumas averaged over a 16 × 16 grid, row by row.
    std::vector<uint8_t> thumbnail;
};
std::vector<FrameLook> lookAtVideo(const std::string& path);
// How far apart two frames' thumbnails are: the mean absolute difference of their lumas (0–255).
double difference(const FrameLook& a, const FrameLook& b);

// Mono samples of the first audio stream from `from` seconds for `length` seconds.
std::vector<float> decodeAudio(const std::string& path, double from, double length, int* sampleRate = nullptr);
// Pitch from the rate of upward zero crossings.
double pitch(const std::vector<float>& samples, int sampleRate);
// How late decoded sound runs against the built-in tone: `samples` should hold the tone from
// `toneSeconds` on; the answer is the shift (seconds, positive when late) that lines them up
// best, searched within ±`maxLagSeconds`. Window the samples around a pitch step so the match
// is unique.
double toneLag(const std::vector<float>& samples, int sampleRate, double toneSeconds, double maxLagSeconds = 0.05);

// Top-level box types in file order ("ftyp", "moov", "mdat", ...) and the movie header's time scale.
std::vector<std::string> topLevelBoxes(const std::string& path);
std::optional<uint32_t> movieTimeScale(const std::string& path);
std::string majorBrand(const std::string& path);

// Writes `seconds` of the built-in tone into a CAF file, in uneven pieces as a device delivers it.
bool writeToneFile(const std::string& path, double seconds);

struct SceneMovie {
    int fps = 16;
    int frames = 0;      // frames firstFrame .. frames - 1, frame n at n / fps showing the code n
    int firstFrame = 0;  // the session starts at 0 all the same
    int width = 64, height = 96;
    double rotation = 0;  // the track's rotation, radians clockwise
};
// Writes the built-in scene into an MPEG-4 movie with the app's movie writer (a sync sample at
// least every second).
bool writeSceneMovie(const std::string& path, const SceneMovie& movie);

}  // namespace mediaprobe
