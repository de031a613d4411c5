#pragma once
// The selection of the video manager's edit mode: the selected entries themselves (local items, or
// the cloud page's), in the order they were selected, never their row numbers, so a list that
// changes under the selection can never make it name another entry. Every change is announced to
// the observer, which keeps the title counting and the marks showing it. Each list reaches its own
// entries through a ListSelection.

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class SelectArray {
public:
    using Entry = std::shared_ptr<const void>;
    using Observer = std::function<void(const SelectArray&)>;

    void setObserver(Observer observer) { observer_ = std::move(observer); }

    const std::vector<Entry>& selectArray() const { return entries_; }
    size_t count() const { return entries_.size(); }
    bool contains(const Entry& entry) const { return std::find(entries_.begin(), entries_.end(), entry) != entries_.end(); }

    void add(const Entry& entry) {
        if (!entry || contains(entry)) return;
        entries_.push_back(entry);
        changed();
    }
    void remove(const Entry& entry) {
        auto it = std::find(entries_.begin(), entries_.end(), entry);
        if (it == entries_.end()) return;
        entries_.erase(it);
        changed();
    }
    // Emptying an empty selection changes nothing and announces nothing.
    void removeAll() {
        if (entries_.empty()) return;
        entries_.clear();
        changed();
    }

private:
    void changed() {
        if (observer_) observer_(*this);
    }
    std::vector<Entry> entries_;
    Observer observer_;
};
