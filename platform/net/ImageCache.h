#pragma once
// Pictures fetched by address, kept twice: decoded in memory (bounded by their pixel bytes, least
// recently used out first) and encoded on disk in one folder (bounded by bytes, least recently
// used out first), one file per address named by a hash of it. A file also carries its address,
// so two addresses that hash alike can never hand one's picture to the other.

#include "ui/Image.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace net {

class ImageCache {
public:
    static constexpr size_t kDefaultMemoryLimit = size_t(48) << 20;
    static constexpr uint64_t kDefaultDiskLimit = uint64_t(100) << 20;

    // `folder` is asked each time the disk is used: the app's home may move.
    ImageCache(std::function<std::string()> folder, size_t memoryLimitBytes = kDefaultMemoryLimit,
               uint64_t diskLimitBytes = kDefaultDiskLimit);

    // Main thread.
    std::shared_ptr<ui::Image> memoryImage(const std::string& url);
    void storeInMemory(const std::string& url, std::shared_ptr<ui::Image> image);
    void clearMemory();
    size_t memoryCost() const { return memoryCost_; }

    // Any thread.
    std::optional<std::string> diskData(const std::string& url) const;
    // Written whole or not at all; the oldest files then go until the folder is within its limit.
    bool storeOnDisk(const std::string& url, const std::string& data);
    void clearDisk();
    uint64_t diskUsage() const;
    std::string folder() const { return folder_(); }
    std::string pathForURL(const std::string& url) const;
    static std::string fileNameForURL(const std::string& url);

private:
    void trimDisk();

    struct Entry {
        std::shared_ptr<ui::Image> image;
        size_t cost = 0;
        std::list<std::string>::iterator order;
    };

    std::function<std::string()> folder_;
    size_t memoryLimit_;
    uint64_t diskLimit_;
    std::unordered_map<std::string, Entry> memory_;
    std::list<std::string> recent_;  // most recently used first
    size_t memoryCost_ = 0;
    mutable std::mutex diskMutex_;
};

}  // namespace net
