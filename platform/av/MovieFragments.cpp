#include "av/MovieFragments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>

namespace av {
namespace {

bool readAt(int fd, uint64_t offset, void* into, size_t size) {
    auto* bytes = static_cast<uint8_t*>(into);
    while (size > 0) {
        const ssize_t n = ::pread(fd, bytes, size, off_t(offset));
        if (n <= 0) return false;
        bytes += n, offset += uint64_t(n), size -= size_t(n);
    }
    return true;
}

uint64_t bigEndian(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

// Whether the boxes from `from` to `to` hold one of `type` (the header of a movie that announces
// fragments holds "mvex").
bool holdsBox(int fd, uint64_t from, uint64_t to, const char* type) {
    while (from + 8 <= to) {
        uint8_t head[8];
        if (!readAt(fd, from, head, 8)) return false;
        const uint64_t size = bigEndian(head, 4);
        if (std::memcmp(head + 4, type, 4) == 0) return true;
        if (size < 8 || size > to - from) return false;  // a large or open-ended child: not the header's
        from += size;
    }
    return false;
}

bool isKnownTopLevelBox(const char* type) {
    for (const char* known : {"ftyp", "styp", "free", "skip", "wide", "sidx", "mfra", "uuid", "meta", "prft", "emsg"})
        if (std::memcmp(type, known, 4) == 0) return true;
    return false;
}

}  // namespace

bool trimToWholeFragments(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    const uint64_t fileSize = uint64_t(st.st_size);
    uint64_t offset = 0;
    uint64_t keep = 0;         // the end of the last box worth keeping
    bool header = false;       // the movie header came
    bool fragmented = false;   // and it announces fragments
    bool sense = true;
    std::optional<uint64_t> fragmentStart;  // a fragment's index came, its samples not yet
    while (offset + 8 <= fileSize) {
        uint8_t head[16];
        if (!readAt(fd, offset, head, 8)) break;
        uint64_t size = bigEndian(head, 4);
        uint64_t headSize = 8;
        if (size == 1) {
            if (offset + 16 > fileSize || !readAt(fd, offset + 8, head + 8, 8)) break;
            size = bigEndian(head + 8, 8);
            headSize = 16;
        } else if (size == 0) {
            size = fileSize - offset;  // to the end of the file
        }
        if (size < headSize) {
            sense = false;
            break;
        }
        if (size > fileSize - offset) break;  // cut short
        const char* type = reinterpret_cast<const char*>(head + 4);
        const uint64_t end = offset + size;
        if (std::memcmp(type, "moov", 4) == 0) {
            header = true;
            fragmented = holdsBox(fd, offset + headSize, end, "mvex");
            keep = end;
        } else if (std::memcmp(type, "moof", 4) == 0) {
            if (!header) {
                sense = false;
                break;
            }
            fragmentStart = offset;
        } else if (std::memcmp(type, "mdat", 4) == 0) {
            fragmentStart.reset();
            keep = end;
        } else if (header && !isKnownTopLevelBox(type)) {
            break;  // what a crash leaves past the end of the writing (zeros, say): no box
        } else if (!fragmentStart) {
            keep = end;
        }
        offset = end;
    }
    bool ok = sense && header && fragmented;
    if (ok && keep < fileSize) ok = ::ftruncate(fd, off_t(keep)) == 0;
    ::close(fd);
    return ok;
}

}  // namespace av
