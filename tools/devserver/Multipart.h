#pragma once
// A multipart/form-data body read as its bytes arrive. Every byte goes through feed(), headers and
// delimiters alike, so whoever feeds it counts the whole body; a part's content is handed on as it
// comes, and nothing is held but one part's header block (bounded) and the tail of a piece that
// may begin a delimiter.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace devserver {

class MultipartReader {
public:
    struct Part {
        std::string name;
        std::string fileName;  // empty: a text field
        std::string contentType;
    };
    // Each answers false to stop the reading.
    struct Receiver {
        std::function<bool(const Part&)> partBegins;
        std::function<bool(const char* data, size_t size)> content;  // of the part begun last
    };
    // The longest header block of one part.
    static constexpr size_t kMaxPartHeaderBytes = 16 << 10;

    // The boundary a multipart Content-Type names; nullopt when it names none a body may use.
    static std::optional<std::string> boundaryOf(const std::string& contentType);

    explicit MultipartReader(const std::string& boundary);
    // False when the body is not a multipart body, or the receiver stopped; then for good.
    bool feed(const char* data, size_t size, const Receiver& receiver);
    // The closing delimiter has arrived.
    bool complete() const { return state_ == State::Epilogue; }

private:
    enum class State { Preamble, AfterDelimiter, Headers, Content, Epilogue, Failed };
    bool step(const Receiver& receiver, bool& needMore);

    std::string delimiter_;  // CRLF "--" boundary
    std::string pending_;    // arrived and not yet passed on
    size_t headerSearched_ = 0;  // of a header block in `pending_`, how much holds no end
    State state_ = State::Preamble;
};

}  // namespace devserver
