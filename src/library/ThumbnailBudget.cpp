/*
 * Counts thumbnail bytes in a list ordered most recent first. shown moves an item to the front and
 * counts its current picture again. trim first drops entries whose items are gone, then takes
 * pictures from the oldest entries until the total fits the budget. bytesHeld and setBudget both
 * trim before they answer.
 */
#include "library/ThumbnailBudget.h"

#include <algorithm>

// Counts one 32-bit value for each entry of pixels().
size_t ThumbnailBudget::bytesOf(const ui::Image& image) { return image.pixels().size() * sizeof(uint32_t); }

void ThumbnailBudget::shown(const std::shared_ptr<VideoItem>& item) {
    // An item without a picture is not entered at all.
    if (!item || !item->videoCover) return;
    // An item already listed is taken out first, so it is listed once and only its current
    // picture's size counts.
    auto same = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.item.lock() == item; });
    if (same != entries_.end()) {
        held_ -= same->bytes;
        entries_.erase(same);
    }
    const size_t bytes = bytesOf(*item->videoCover);
    entries_.push_front({item, item->videoCover, bytes});
    held_ += bytes;
    trim();
}

size_t ThumbnailBudget::bytesHeld() {
    trim();
    return held_;
}

void ThumbnailBudget::setBudget(size_t bytes) {
    budget_ = bytes;
    trim();
}

void ThumbnailBudget::trim() {
    // A list rebuilt makes new items: the old ones' pictures went with them.
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->item.expired()) {
            held_ -= it->bytes;
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    // The most recent stays whatever its size: it is on the screen.
    while (held_ > budget_ && entries_.size() > 1) {
        Entry& oldest = entries_.back();
        // The cover is cleared only while the item still holds the counted image; if it holds
        // another picture, only the count goes.
        if (auto item = oldest.item.lock(); item && item->videoCover == oldest.image) item->videoCover.reset();
        held_ -= oldest.bytes;
        entries_.pop_back();
    }
}
