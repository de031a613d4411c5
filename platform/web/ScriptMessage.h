#pragma once
// What the app and its page-script process say to each other over a stream socket: each message a
// list of byte strings (the first names it), framed by lengths. Neither side trusts the other's
// lengths beyond a bound it sets.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace web {

using ScriptMessage = std::vector<std::string>;

std::string encodeScriptMessage(const ScriptMessage& message);

// Takes bytes as they arrive and gives back whole messages.
class ScriptMessageReader {
public:
    explicit ScriptMessageReader(size_t maxMessageBytes) : max_(maxMessageBytes) {}
    void feed(const char* data, size_t size) { buffer_.append(data, size); }
    // The next whole message; nullopt until one is in or when the stream is broken (see broken()).
    std::optional<ScriptMessage> next();
    // A frame longer than the bound or not made of whole fields: nothing more can be read.
    bool broken() const { return broken_; }

private:
    size_t max_;
    std::string buffer_;
    size_t start_ = 0;
    bool broken_ = false;
};

// Sends the whole buffer on a stream socket without raising SIGPIPE; false when the peer is gone.
// Blocks while the peer does not read, at most until `deadline` on the monotonic clock when one
// is given (seconds, see monotonicSeconds()).
bool sendAll(int socket, const std::string& bytes, std::optional<double> deadline = std::nullopt);
double monotonicSeconds();

}  // namespace web
