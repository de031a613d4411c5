#pragma once
// The screen a desktop shares over PipeWire, taken in as 32-bit BGRx/BGRA pictures in shared
// memory. The producer sends a picture only when the screen changes, at its own rate: the stream
// holds the newest one (older ones go straight back), and whoever reads it between changes
// reads the same picture again. The held picture stays out of the producer's hands until a newer
// one replaces it, so reading it needs no copy.
//
// Threads: PipeWire's own loop thread takes the pictures in; connect, waitForFirstPicture,
// cancel and readPicture may come from any other thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace av {

class PipeWireScreenStream {
public:
    PipeWireScreenStream();
    ~PipeWireScreenStream();
    PipeWireScreenStream(const PipeWireScreenStream&) = delete;
    PipeWireScreenStream& operator=(const PipeWireScreenStream&) = delete;

    // Takes `fd`, a connection to a PipeWire daemon (the portal's), and asks for node `nodeId`.
    // False with `error` when the connection or the stream cannot be made.
    bool connect(int fd, uint32_t nodeId, std::string& error);
    // Blocks until the first picture has come (true), or the stream ended, `limitSeconds` passed
    // or cancel() was called (false).
    bool waitForFirstPicture(double limitSeconds);
    void cancel();
    // Hands the newest picture to `read` (BGRA rows; the alpha byte may be padding) and answers
    // what it answered; false when there is none. The picture stays valid only during the call.
    using Reader = std::function<bool(const uint8_t* pixels, int bytesPerRow, int width, int height)>;
    bool readPicture(const Reader& read);
    // The producer went away, the node was removed, or the connection broke.
    bool hasEnded() const;
    std::string endReason() const;
    uint64_t picturesReceived() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace av
