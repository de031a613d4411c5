/*
 * Turns a ScriptMessage into bytes and back again, and writes bytes to a socket. A frame is a
 * four-byte little-endian length of the body, then each field as its own four-byte length and its
 * bytes; encodeScriptMessage builds that and ScriptMessageReader::next takes it apart from bytes
 * fed in pieces of any size. The reader keeps one buffer and the offset of its first unread byte,
 * and once it marks the stream broken it gives back no further message. sendAll loops until every
 * byte is out, waiting with poll only when a deadline is given.
 */
#include "web/ScriptMessage.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace web {

namespace {

// Least significant byte first: a length of 300 is written as 0x2c, 0x01, 0x00, 0x00.
void appendLength(std::string& out, uint32_t length) {
    for (int i = 0; i < 4; ++i) out += char((length >> (8 * i)) & 0xff);
}

// Reads back the four bytes appendLength wrote at `at`; the caller must have checked that four
// bytes are there.
uint32_t lengthAt(const std::string& bytes, size_t at) {
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= uint32_t(static_cast<unsigned char>(bytes[at + size_t(i)])) << (8 * i);
    return length;
}

}  // namespace

std::string encodeScriptMessage(const ScriptMessage& message) {
    std::string body;
    for (const auto& field : message) {
        appendLength(body, uint32_t(field.size()));
        body += field;
    }
    std::string frame;
    frame.reserve(body.size() + 4);
    appendLength(frame, uint32_t(body.size()));
    frame += body;
    return frame;
}

std::optional<ScriptMessage> ScriptMessageReader::next() {
    if (broken_ || buffer_.size() - start_ < 4) return std::nullopt;
    const size_t length = lengthAt(buffer_, start_);
    // The bound is checked before waiting for the body, so a huge announced length breaks the
    // stream at once instead of buffering without end.
    if (length > max_) {
        broken_ = true;
        return std::nullopt;
    }
    if (buffer_.size() - start_ - 4 < length) return std::nullopt;
    ScriptMessage message;
    size_t at = start_ + 4;
    const size_t end = at + length;
    // Each field must fit wholly inside the frame; a field length running past the frame's end
    // breaks the stream rather than reading into the next frame.
    while (at < end) {
        if (end - at < 4) {
            broken_ = true;
            return std::nullopt;
        }
        const size_t size = lengthAt(buffer_, at);
        at += 4;
        if (size > end - at) {
            broken_ = true;
            return std::nullopt;
        }
        message.emplace_back(buffer_, at, size);
        at += size;
    }
    start_ = end;
    // Read bytes are let go now and then rather than on every message.
    if (start_ > (1u << 16) && start_ * 2 > buffer_.size()) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    // A frame of length zero holds no fields, and a message must at least carry its name.
    if (message.empty()) {
        broken_ = true;
        return std::nullopt;
    }
    return message;
}

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool sendAll(int socket, const std::string& bytes, std::optional<double> deadline) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        if (deadline) {
            const double left = *deadline - monotonicSeconds();
            if (left <= 0) return false;
            pollfd fd{socket, POLLOUT, 0};
            // The +1 keeps a remainder under a millisecond from becoming a zero timeout that
            // returns at once; an interrupted poll is retried with the time then left.
            const int ready = ::poll(&fd, 1, int(left * 1000) + 1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
        }
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; with a deadline the
        // send never blocks, since poll did the waiting.
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | (deadline ? MSG_DONTWAIT : 0));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return false;
        }
        sent += size_t(n);
    }
    return true;
}

}  // namespace web
