/*
 * Helpers that areas share: building replies, moving uploaded files into kept storage, recognising
 * pictures by their first bytes, reading files and JSON with a size limit, keeping an area's state
 * in one JSON file, and putting a base URL into data. KeptState::open reads the state once at
 * start, and write replaces the whole file after each change.
 */
#include "Area.h"

#include "Digest.h"

#include "base/FileManager.h"
#include "base/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

namespace devserver {

// Keys are stored in lower case, so a mixed-case name never matches; a missing header gives an
// empty string.
std::string Exchange::header(const std::string& lowerCaseName) const {
    auto it = headers.find(lowerCaseName);
    return it == headers.end() ? std::string() : it->second;
}

Reply Reply::json(const base::Json& value, int status) {
    Reply reply;
    reply.status = status;
    // Compact output, and invalid UTF-8 is replaced instead of throwing, so a bad string cannot
    // abort a reply.
    reply.body = value.dump(-1, ' ', false, base::Json::error_handler_t::replace);
    return reply;
}

Reply Reply::notFound() {
    return {404, "text/html; charset=utf-8", "<html><body><h1>404 Not Found</h1></body></html>"};
}

Reply Reply::file(std::string path, std::string contentType) {
    Reply reply;
    reply.contentType = std::move(contentType);
    reply.filePath = std::move(path);
    return reply;
}

Reply Reply::dropped() {
    Reply reply;
    reply.dropConnection = true;
    return reply;
}

// An out-of-range index returns false without touching the disk.
bool keepFile(const Exchange& exchange, size_t index, const std::string& path) {
    if (index >= exchange.filePaths.size()) return false;
    const std::string& from = exchange.filePaths[index];
    // The parent folder is made first; if that fails, rename fails and the result is false.
    base::files::createDirectory(base::files::deletingLastPathComponent(path));
    if (std::rename(from.c_str(), path.c_str()) == 0) return true;
    // Kept files may live on another file system than the ones arriving (a store in the home).
    return errno == EXDEV &&
           base::files::replaceAtomically(path, [&](const std::string& temporary) { return base::files::copy(from, temporary); });
}

std::string pictureTypeOf(const std::string& path) {
    std::string head(8, '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(head.data(), std::streamsize(head.size()));
    // A short file shrinks `head` to what was read, so a 2-byte or empty file matches neither
    // prefix and gives an empty type.
    head.resize(size_t(in.gcount()));
    if (head.rfind("\xFF\xD8\xFF", 0) == 0) return "image/jpeg";
    if (head.rfind("\x89PNG\r\n\x1A\n", 0) == 0) return "image/png";
    return {};
}

std::optional<std::string> readFileAtMost(const std::string& path, size_t maxBytes) {
    // O_NOFOLLOW makes a symlink at `path` fail to open, giving nullopt.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> contents;
    // Size and type are checked before allocating, so an oversized or non-regular file costs no
    // memory.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) <= maxBytes) {
        // One byte more than it holds: a file that grows meanwhile is not taken.
        std::string text(size_t(info.st_size) + 1, '\0');
        size_t got = 0;
        bool failed = false;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed = n < 0;
                break;
            }
            got += size_t(n);
        }
        // If st_size is 10, `text` holds 11 bytes. Reading 10 and then EOF keeps 10 bytes. Reading
        // all 11 means the file grew, and nullopt is returned.
        if (!failed && got < text.size()) {
            text.resize(got);
            contents = std::move(text);
        }
    }
    ::close(fd);
    return contents;
}

std::optional<base::Json> readJsonAtMost(const std::string& path, size_t maxBytes) {
    auto text = readFileAtMost(path, maxBytes);
    return text ? base::json::parse(*text) : std::nullopt;
}

std::string KeptState::path() const { return base::files::join(folder_, "state.json"); }

std::optional<base::Json> KeptState::open() const {
    // Phone numbers, upload tokens, messages: for this user alone.
    if (!base::files::createDirectory(folder_) || ::chmod(folder_.c_str(), 0700) != 0) {
        base::log::error("devserver: cannot use " + folder_);
        return std::nullopt;
    }
    base::files::removeStaleTemporaries(folder_);
    // A missing file is a fresh start and is not an error.
    if (!base::files::exists(path())) return base::Json::object();
    auto state = readJsonAtMost(path(), maxBytes_);
    // Valid JSON that is not an object is treated as damaged too.
    if (state && state->is_object()) return state;
    // The random suffix keeps earlier damaged copies from being overwritten.
    const std::string aside = path() + ".damaged-" + randomHex(4);
    base::files::move(path(), aside);
    base::log::warning("devserver: " + path() + " cannot be read; put aside as " + aside + ", starting afresh");
    return base::Json::object();
}

bool KeptState::write(const base::Json& state) const {
    if (base::files::writeAtomically(path(), state.dump(-1, ' ', false, base::Json::error_handler_t::replace))) return true;
    base::log::error("devserver: cannot keep what requests changed in " + path());
    return false;
}

std::string KeptState::fileInside(const std::string& dir, const std::string& name) {
    const std::string file = base::files::join(dir, name);
    struct stat info {};
    // lstat does not follow links, so a symlink named `name` is rejected.
    const bool regular = ::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    // isInside rejects names that leave `dir`, such as "../x". An empty name gives an empty
    // result.
    return !name.empty() && regular && base::files::isInside(file, dir) ? file : std::string();
}

std::optional<base::Json> readDataFile(const std::string& path) {
    auto text = base::files::readFile(path);
    if (!text) {
        base::log::warning("devserver: missing data file " + path);
        return std::nullopt;
    }
    auto parsed = base::json::parse(*text);
    if (!parsed) base::log::warning("devserver: data file is not JSON: " + path);
    return parsed;
}

base::Json withBaseURL(base::Json value, const std::string& baseURL) {
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        const std::string marker = "{base}";
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + baseURL.size())) {
            text.replace(at, marker.size(), baseURL);
        }
        return text;
    }
    // Array elements and object values are rewritten recursively. Object keys, numbers and
    // booleans stay as they are.
    if (value.is_structured()) {
        for (auto& element : value) element = withBaseURL(std::move(element), baseURL);
    }
    return value;
}

}  // namespace devserver
