/*
 * Parses a multipart body incrementally: boundaryOf() checks the Content-Type and extracts the
 * boundary, and the reader is then fed the body in arbitrary chunks. Unconsumed bytes wait in
 * pending_ while step() moves through preamble, delimiter, part headers and content, and finally
 * the epilogue. For each part the receiver gets partBegins() with its name, file name and type,
 * then its content in pieces, never including the delimiter. A failed step, or a receiver
 * returning false, leaves the reader failed for good.
 */
#include "Multipart.h"

#include <algorithm>
#include <cctype>
#include <strings.h>
#include <utility>
#include <vector>

namespace devserver {

namespace {

const std::string kCrlf = "\r\n";

// Only spaces and tabs are trimmed; an all-blank text gives empty.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The parameters after a header value's first ';' ("a=b; c=\"d;e\""), names in lower case, quoted
// values unquoted.
std::vector<std::pair<std::string, std::string>> parameters(const std::string& value) {
    std::vector<std::pair<std::string, std::string>> found;
    size_t at = value.find(';');
    while (at != std::string::npos && at < value.size()) {
        ++at;  // past ';'
        const size_t equals = value.find_first_of("=;", at);
        // A parameter with no '=' before the next ';' is skipped: "form-data; x; name=a" yields
        // only name.
        if (equals == std::string::npos || value[equals] == ';') {
            at = equals;
            continue;
        }
        std::string name = lowerCase(trimmed(value.substr(at, equals - at)));
        at = value.find_first_not_of(" \t", equals + 1);
        std::string text;
        // Quoted values unescape backslashes, so name="a\"b" gives a"b. Anything after the closing
        // quote up to ';' is ignored.
        if (at != std::string::npos && value[at] == '"') {
            for (++at; at < value.size() && value[at] != '"'; ++at) {
                if (value[at] == '\\' && at + 1 < value.size()) ++at;
                text += value[at];
            }
            at = value.find(';', at);
        } else {
            // With nothing after '=', the value is empty and the scan ends.
            const size_t end = at == std::string::npos ? std::string::npos : value.find(';', at);
            if (at != std::string::npos) text = trimmed(value.substr(at, end == std::string::npos ? end : end - at));
            at = end;
        }
        found.emplace_back(std::move(name), std::move(text));
    }
    return found;
}

std::string parameter(const std::string& value, const std::string& name) {
    for (auto& [key, text] : parameters(value)) {
        // The first parameter of that name wins.
        if (key == name) return text;
    }
    return {};
}

}  // namespace

std::optional<std::string> MultipartReader::boundaryOf(const std::string& contentType) {
    // The "multipart/" prefix is matched case-insensitively.
    if (strncasecmp(contentType.c_str(), "multipart/", 10) != 0) return std::nullopt;
    const std::string boundary = parameter(contentType, "boundary");
    const bool plain = std::all_of(boundary.begin(), boundary.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
    // Boundaries must be 1 to 70 printable ASCII characters, the length limit of RFC 2046.
    if (boundary.empty() || boundary.size() > 70 || !plain) return std::nullopt;
    return boundary;
}

// The first delimiter may open the body itself, with no line break before it: read as if one were.
MultipartReader::MultipartReader(const std::string& boundary) : delimiter_(kCrlf + "--" + boundary), pending_(kCrlf) {}

bool MultipartReader::feed(const char* data, size_t size, const Receiver& receiver) {
    // Failure is sticky: later feeds do nothing and report false.
    if (state_ == State::Failed) return false;
    if (state_ == State::Epilogue) return true;  // what follows the close is not read
    pending_.append(data, size);
    // Steps run until one needs more bytes, so a single feed can complete several parts.
    for (bool needMore = false; !needMore;) {
        if (!step(receiver, needMore)) {
            state_ = State::Failed;
            pending_.clear();
            return false;
        }
    }
    return true;
}

bool MultipartReader::step(const Receiver& receiver, bool& needMore) {
    switch (state_) {
        case State::Preamble:
        case State::Content: {
            // Bytes that could still begin a split delimiter are held back: with a 7-byte
            // delimiter and 20 pending bytes without one, 14 go on and 6 wait.
            const size_t at = pending_.find(delimiter_);
            // Short of a delimiter, all but what may begin one goes on.
            const size_t sure = at != std::string::npos ? at
                                : pending_.size() >= delimiter_.size() ? pending_.size() - delimiter_.size() + 1
                                                                       : 0;
            // Preamble bytes are discarded, while content goes to the receiver, whose refusal
            // aborts the parse.
            if (state_ == State::Content && sure > 0 && !receiver.content(pending_.data(), sure)) return false;
            if (at == std::string::npos) {
                pending_.erase(0, sure);
                needMore = true;
                return true;
            }
            // The line break before "--boundary" belongs to the delimiter, not to the part's
            // content.
            pending_.erase(0, at + delimiter_.size());
            state_ = State::AfterDelimiter;
            return true;
        }
        case State::AfterDelimiter: {
            if (pending_.size() < 2) {
                needMore = true;
                return true;
            }
            // "--" right after a delimiter closes the body.
            if (pending_.compare(0, 2, "--") == 0) {
                pending_.clear();
                state_ = State::Epilogue;
                needMore = true;
                return true;
            }
            // Spaces may pad the delimiter's line (the last byte may begin its line break).
            const size_t end = pending_.find(kCrlf);
            // With no line break yet, a trailing '\r' is not treated as padding, since it may
            // begin the break.
            const size_t padding = end != std::string::npos ? end : pending_.size() - (pending_.back() == '\r' ? 1 : 0);
            if (pending_.find_first_not_of(" \t") < padding) return false;
            if (end == std::string::npos) {
                // A padding line longer than 256 bytes without its break fails.
                if (pending_.size() > 256) return false;
                needMore = true;
                return true;
            }
            pending_.erase(0, end + kCrlf.size());
            state_ = State::Headers;
            return true;
        }
        case State::Headers: {
            // An empty header block is the line break alone. A block arriving a byte at a time is
            // searched only where its end may have come.
            const size_t from = headerSearched_ > 3 ? headerSearched_ - 3 : 0;
            // A block that starts with the line break is empty (end 0); otherwise the search
            // resumes 3 bytes before the previous end, so a blank line split across feeds is still
            // found.
            const size_t end = pending_.compare(0, 2, kCrlf) == 0 ? 0 : pending_.find(kCrlf + kCrlf, from);
            if (end == std::string::npos) {
                if (pending_.size() > kMaxPartHeaderBytes) return false;
                headerSearched_ = pending_.size();
                needMore = true;
                return true;
            }
            headerSearched_ = 0;
            // Checked again here because a single feed may bring an oversized block complete with
            // its end.
            if (end > kMaxPartHeaderBytes) return false;
            Part part;
            // Lines without a colon and headers other than these two are ignored; a repeated
            // header keeps its last value.
            for (size_t line = 0; line < end;) {
                size_t next = pending_.find(kCrlf, line);
                next = next == std::string::npos || next > end ? end : next;
                const std::string header = pending_.substr(line, next - line);
                const size_t colon = header.find(':');
                if (colon != std::string::npos) {
                    const std::string name = lowerCase(trimmed(header.substr(0, colon)));
                    const std::string value = trimmed(header.substr(colon + 1));
                    if (name == "content-disposition") {
                        part.name = parameter(value, "name");
                        part.fileName = parameter(value, "filename");
                    } else if (name == "content-type") {
                        part.contentType = value;
                    }
                }
                line = next + kCrlf.size();
            }
            // Removes the headers and their terminator: 2 bytes for an empty block, otherwise end
            // plus 4.
            pending_.erase(0, end + (end == 0 ? kCrlf.size() : 2 * kCrlf.size()));
            if (!receiver.partBegins(part)) return false;
            state_ = State::Content;
            return true;
        }
        case State::Epilogue:
            // Epilogue bytes are dropped as they arrive.
            pending_.clear();
            needMore = true;
            return true;
        case State::Failed:
            return false;
    }
    // Reached only for a state value outside the enumeration, which then counts as failure.
    return false;
}

}  // namespace devserver
