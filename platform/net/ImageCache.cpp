/*
 * Caches fetched images by address in two layers. In memory, decoded images are evicted least
 * recently used first, by pixel cost. On disk, the fetched bytes sit in files named by a hash of
 * the address. Each file starts with kMagic and the full address, which diskData compares before
 * returning anything, so a hash collision or a foreign file reads as a miss. Reading a file
 * refreshes its modification time, and trimDisk removes the oldest files after each store until
 * the folder fits diskLimit_.
 */
#include "net/ImageCache.h"

#include "base/FileManager.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace net {

namespace {

// Identifies the file layout: this line, the address, a newline, then the bytes as fetched.
const std::string kMagic = "image-cache-1\n";

// Only a stable result matters here: the address stored in each file guards against collisions.
uint64_t fnv1a64(const std::string& text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

double modificationTime(const std::string& path) {
    struct stat info {};
    // A file whose time cannot be read counts as 0, the oldest, so trimDisk removes it first.
    if (::stat(path.c_str(), &info) != 0) return 0;
    return double(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
}

}  // namespace

ImageCache::ImageCache(std::function<std::string()> folder, size_t memoryLimitBytes, uint64_t diskLimitBytes)
    : folder_(std::move(folder)), memoryLimit_(memoryLimitBytes), diskLimit_(diskLimitBytes) {}

std::shared_ptr<ui::Image> ImageCache::memoryImage(const std::string& url) {
    auto it = memory_.find(url);
    if (it == memory_.end()) return nullptr;
    // splice moves the entry to the front without invalidating the iterator stored in it.
    recent_.splice(recent_.begin(), recent_, it->second.order);
    return it->second.image;
}

void ImageCache::storeInMemory(const std::string& url, std::shared_ptr<ui::Image> image) {
    if (!image) return;
    // Cost is four bytes a pixel: a 100 by 100 image costs 40,000.
    const size_t cost = image->pixels().size() * sizeof(uint32_t);
    // The old entry goes first, so an image too large for the whole limit still evicts the older
    // image of its address and is not kept itself.
    if (auto it = memory_.find(url); it != memory_.end()) {
        memoryCost_ -= it->second.cost;
        recent_.erase(it->second.order);
        memory_.erase(it);
    }
    if (cost > memoryLimit_) return;
    recent_.push_front(url);
    memory_[url] = {std::move(image), cost, recent_.begin()};
    memoryCost_ += cost;
    // The new entry is at the front and fits within the limit alone, so eviction from the back
    // stops before reaching it.
    while (memoryCost_ > memoryLimit_ && !recent_.empty()) {
        auto last = memory_.find(recent_.back());
        memoryCost_ -= last->second.cost;
        memory_.erase(last);
        recent_.pop_back();
    }
}

void ImageCache::clearMemory() {
    memory_.clear();
    recent_.clear();
    memoryCost_ = 0;
}

std::string ImageCache::fileNameForURL(const std::string& url) {
    // Sixteen hex digits plus the terminator.
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(fnv1a64(url)));
    return name;
}

std::string ImageCache::pathForURL(const std::string& url) const {
    return base::files::join(folder_(), fileNameForURL(url));
}

std::optional<std::string> ImageCache::diskData(const std::string& url) const {
    const std::string path = pathForURL(url);
    auto contents = base::files::readFile(path);
    const std::string header = kMagic + url + "\n";
    // A missing file, a shorter one, or one whose header names another address is a miss.
    if (!contents || contents->compare(0, header.size(), header) != 0) return std::nullopt;
    // Used now: it is the last to go when the folder is trimmed.
    ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
    return contents->substr(header.size());
}

bool ImageCache::storeOnDisk(const std::string& url, const std::string& data) {
    std::lock_guard lock(diskMutex_);
    const std::string dir = folder_();
    if (!base::files::createDirectory(dir)) return false;
    // Two addresses with the same hash share one file, and the later store replaces the earlier
    // one.
    if (!base::files::writeAtomically(base::files::join(dir, fileNameForURL(url)), kMagic + url + "\n" + data)) {
        return false;
    }
    // trimDisk runs with diskMutex_ held.
    trimDisk();
    return true;
}

void ImageCache::trimDisk() {
    const std::string dir = folder_();
    struct File {
        std::string path;
        uint64_t size;
        double used;
    };
    std::vector<File> files;
    uint64_t total = 0;
    for (const auto& name : base::files::list(dir)) {
        const std::string path = base::files::join(dir, name);
        const uint64_t size = base::files::fileSize(path).value_or(0);
        files.push_back({path, size, modificationTime(path)});
        total += size;
    }
    if (total <= diskLimit_) return;
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.used < b.used; });
    for (const auto& file : files) {
        if (total <= diskLimit_) break;
        // A file that cannot be removed keeps counting toward the total, so trimming moves on to
        // the next oldest.
        if (base::files::remove(file.path)) total -= file.size;
    }
}

void ImageCache::clearDisk() {
    std::lock_guard lock(diskMutex_);
    // The whole folder goes; storeOnDisk creates it again on the next store.
    base::files::remove(folder_());
}

uint64_t ImageCache::diskUsage() const {
    std::lock_guard lock(diskMutex_);
    uint64_t total = 0;
    const std::string dir = folder_();
    for (const auto& name : base::files::list(dir)) total += base::files::fileSize(base::files::join(dir, name)).value_or(0);
    return total;
}

}  // namespace net
