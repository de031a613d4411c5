#pragma once
// Keeps the decoded thumbnails of the local list within a byte budget. Each row made or shown
// counts as used now; past the budget the least recently shown rows give their pictures up, and
// make them again when they are shown next. So memory follows what the user looks at, not the
// size of the library.

#include "library/VideoItem.h"

#include <cstddef>
#include <list>
#include <memory>

class ThumbnailBudget {
public:
    // Enough for every row of a tablet's screen many times over.
    static constexpr size_t kDefaultBytes = size_t(16) << 20;

    explicit ThumbnailBudget(size_t bytes = kDefaultBytes) : budget_(bytes) {}

    // The item's thumbnail was made or shown: it is the most recent. Main thread.
    void shown(const std::shared_ptr<VideoItem>& item);
    // The bytes of the thumbnails kept (items that are gone no longer count).
    size_t bytesHeld();
    size_t budget() const { return budget_; }
    void setBudget(size_t bytes);

    static size_t bytesOf(const ui::Image& image);

private:
    struct Entry {
        std::weak_ptr<VideoItem> item;
        std::shared_ptr<ui::Image> image;  // the one counted; only that one is given up
        size_t bytes = 0;
    };
    void trim();

    size_t budget_;
    size_t held_ = 0;
    std::list<Entry> entries_;  // most recent first
};
