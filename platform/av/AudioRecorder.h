#pragma once
// Records the session's sound input (the microphone or the built-in tone) into an AAC file in
// CAF. Samples are pulled and encoded on the recorder's own thread; stop() completes the file
// and then tells the delegate. Sound is placed by when it was heard on the clock, not by the
// count a device delivers nor by when it arrives, so a recording's sound lasts as long as the
// recording did and stays with a picture timed by the same clock.

#include "av/MediaTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace av {

class AudioRecorder;
class CafAudioFileWriter;

struct AudioRecorderSettings {
    double sampleRate = 44100.0;
    std::string formatID = "aac ";
    int numberOfChannels = 1;
};

class AudioRecorderDelegate {
public:
    virtual ~AudioRecorderDelegate() = default;
    virtual void audioRecorderDidFinishRecording(AudioRecorder&, bool /*successfully*/) {}
};

// The built-in tone: its pitch steps every second (300, 400, ... 1000 Hz, then again), so where
// a piece of recorded sound comes from can be told by its pitch alone.
struct ToneGenerator {
    static double frequencyAt(double seconds);
    // Mono samples [first, first + count) at `sampleRate`.
    static void fill(float* out, uint64_t first, size_t count, int sampleRate);
};

class AudioRecorder {
public:
    // Creates (or replaces) the file. Fails (nullptr and `error`) for settings other than AAC,
    // an extension other than ".caf", or a file that cannot be created.
    static std::shared_ptr<AudioRecorder> create(const std::string& path, const AudioRecorderSettings& settings,
                                                 Error* error);
    ~AudioRecorder();

    void setDelegate(std::weak_ptr<AudioRecorderDelegate> delegate) { delegate_ = std::move(delegate); }
    // True while the recorder can start.
    bool prepareToRecord();
    // Starts taking sound from the active session's input.
    bool record();
    // Completes the file, then sends audioRecorderDidFinishRecording on the calling thread.
    void stop();
    // The same, with the sound ending at `time` on the clock rather than now: a picture's last
    // frame lasts a frame's time past the stop, and its sound as long. Sound still due by then is
    // awaited a moment; silence stands for what the input does not deliver.
    void stopAtTime(double time);
    // Removes the file of a recorder that is not recording.
    bool deleteRecording();
    bool isRecording() const { return recording_; }
    // When the recorded sound begins (its first sample), on the clock; set by record().
    double startTime() const { return startTime_; }
    const std::string& path() const { return path_; }

    class Input;  // where samples come from

private:
    AudioRecorder(std::string path, AudioRecorderSettings settings);
    void run();

    std::string path_;
    AudioRecorderSettings settings_;
    std::weak_ptr<AudioRecorderDelegate> delegate_;
    std::unique_ptr<CafAudioFileWriter> file_;
    std::unique_ptr<Input> input_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stopping_ = false;
    double endTime_ = 0;
    double startTime_ = 0;
    std::atomic<bool> recording_{false};
    std::atomic<bool> ok_{true};
};

}  // namespace av
