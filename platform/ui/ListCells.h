#pragma once
// The cells of a scrolling list (the table's rows, the collection's items): the ones showing, by
// index path, and the ones waiting to be handed out again, by key. A cell is in one place at a
// time: showing for one index path, or in the pool. Whatever takes a cell off the list goes
// through `enqueue`, so a cell never comes back still pressed, and a press never outlives its
// cell's stay on the list.
//
// `Cell` is what shows for an index path; `Reusable` is what the pool holds (the collection keeps
// its headers and footers there beside its cells).

#include "ui/Animation.h"
#include "ui/IndexPath.h"
#include "ui/Touch.h"
#include "ui/View.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace ui {

template <class Cell, class Reusable = Cell>
class ListCells {
    static_assert(std::is_base_of_v<Reusable, Cell>);

public:
    using Factory = std::function<std::shared_ptr<Reusable>()>;
    using Shown = std::map<IndexPath, std::shared_ptr<Cell>>;

    // --- the pool ---------------------------------------------------------------------------

    void registerClass(const std::string& key, Factory factory) { factories_[key] = std::move(factory); }

    // A view given back under `key`, cleared for its next use; else a new one of the class
    // registered under `key`; null when there is neither.
    std::shared_ptr<Reusable> dequeue(const std::string& key) {
        if (auto pool = pool_.find(key); pool != pool_.end() && !pool->second.empty()) {
            auto view = std::move(pool->second.back());
            pool->second.pop_back();
            view->prepareForReuse();
            return view;
        }
        auto factory = factories_.find(key);
        return factory == factories_.end() ? nullptr : factory->second();
    }

    // Takes a view off the list; one with a reuse identifier waits under `key` for its next use.
    void enqueue(const std::shared_ptr<Reusable>& view, const std::string& key) {
        view->removeFromSuperview();
        resetLook(*view);
        if (auto* cell = dynamic_cast<Cell*>(view.get())) {
            cell->setHighlighted(false);
            // The touch that pressed it cannot select whatever row the cell shows next.
            if (pressed_.lock().get() == cell) pressed_.reset();
        }
        if (!view->reuseIdentifier().empty()) pool_[key].push_back(view);
    }
    void enqueue(const std::shared_ptr<Cell>& cell) { enqueue(cell, cell->reuseIdentifier()); }

    // A reused or moved view must not carry a half-run animation or a faded look into its next use.
    static void resetLook(View& view) {
        view.removeAllAnimations();
        Animation::performWithoutAnimation([&] { view.setAlpha(1); });
    }

    // --- the cells showing ------------------------------------------------------------------

    const Shown& shown() const { return shown_; }
    std::shared_ptr<Cell> at(IndexPath ip) const {
        auto it = shown_.find(ip);
        return it == shown_.end() ? nullptr : it->second;
    }
    bool contains(IndexPath ip) const { return shown_.count(ip) != 0; }
    std::vector<std::shared_ptr<Cell>> cells() const {
        std::vector<std::shared_ptr<Cell>> out;
        for (auto& [ip, cell] : shown_) out.push_back(cell);
        return out;
    }
    std::vector<IndexPath> indexPaths() const {
        std::vector<IndexPath> out;
        for (auto& [ip, cell] : shown_) out.push_back(ip);
        return out;
    }
    std::vector<std::shared_ptr<Cell>> inSection(int section) const {
        std::vector<std::shared_ptr<Cell>> out;
        for (auto it = shown_.lower_bound({section, 0}); it != shown_.end() && it->first.section == section; ++it)
            out.push_back(it->second);
        return out;
    }
    // The index path a cell shows (none for a cell in the pool or on its way out).
    std::optional<IndexPath> indexPathOf(const View& cell) const {
        for (auto& [ip, c] : shown_)
            if (c.get() == &cell) return ip;
        return std::nullopt;
    }
    // The showing cell the touch began in, on the list `list`.
    std::shared_ptr<Cell> cellUnder(const Touch& touch, const View& list) const {
        for (View* v = touch.view.lock().get(); v && v != &list; v = v->superview())
            if (v->superview() == &list)
                for (auto& [ip, cell] : shown_)
                    if (cell.get() == v) return cell;
        return nullptr;
    }

    void show(IndexPath ip, std::shared_ptr<Cell> cell) { shown_[ip] = std::move(cell); }
    // The cells showing, handed over to be renumbered or sent off by the caller, who shows again
    // the ones that stay.
    Shown takeShown() { return std::exchange(shown_, {}); }

    // Every showing cell goes back to the pool, and any press with it.
    void clear() {
        for (auto& [ip, cell] : shown_) enqueue(cell);
        shown_.clear();
        pressing_ = false;
        pressed_.reset();
    }

    // One tiling pass at a time: a data source that looks at the list while it makes a cell must
    // not start a second pass, which would make that cell twice. A pass that finds another one
    // running is empty (false) and should do nothing.
    class TilingPass {
    public:
        explicit TilingPass(bool* flag) : flag_(flag && !*flag ? flag : nullptr) {
            if (flag_) *flag_ = true;
        }
        TilingPass(const TilingPass&) = delete;
        TilingPass& operator=(const TilingPass&) = delete;
        ~TilingPass() {
            if (flag_) *flag_ = false;
        }
        explicit operator bool() const { return flag_ != nullptr; }

    private:
        bool* flag_;
    };
    [[nodiscard]] TilingPass beginTiling() { return TilingPass(&tiling_); }

    // Shows a cell for each wanted index path: the cells no longer wanted go back to the pool first
    // (so the new rows may reuse them), a cell that stays is `refresh`ed, a new one comes from `make`.
    template <class Refresh, class Make>
    void retile(const std::set<IndexPath>& wanted, Refresh&& refresh, Make&& make) {
        for (auto it = shown_.begin(); it != shown_.end();) {
            if (wanted.count(it->first)) {
                ++it;
                continue;
            }
            enqueue(it->second);
            it = shown_.erase(it);
        }
        for (const IndexPath& ip : wanted) {
            if (auto it = shown_.find(ip); it != shown_.end())
                refresh(*it->second, ip);
            else
                shown_[ip] = make(ip);
        }
    }

    // --- the press --------------------------------------------------------------------------
    // A touch that begins in a cell presses it (highlighted) until the touch ends or is cancelled;
    // meanwhile the touch is the list's, not the scroll view's. The press follows the cell, not
    // its index path: rows inserted or deleted around it renumber it, and it ends with no row
    // when the cell leaves the list.

    // False when the touch is in no cell.
    bool press(const Touch& touch, const View& list) {
        auto cell = cellUnder(touch, list);
        if (!cell) return false;
        pressing_ = true;
        pressed_ = cell;
        cell->setHighlighted(true);
        return true;
    }
    bool isPressing() const { return pressing_; }
    // The index path to select: the pressed cell's, when the touch ended in it and it still shows.
    std::optional<IndexPath> release(const Touch& touch, const View& list) {
        auto cell = endPress();
        if (!cell) return std::nullopt;
        cell->setHighlighted(false);
        if (cellUnder(touch, list) != cell) return std::nullopt;
        return indexPathOf(*cell);
    }
    void cancelPress() {
        if (auto cell = endPress()) cell->setHighlighted(false);
    }

private:
    std::shared_ptr<Cell> endPress() {
        pressing_ = false;
        return std::exchange(pressed_, {}).lock();
    }

    std::map<std::string, Factory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<Reusable>>> pool_;
    Shown shown_;
    bool tiling_ = false;
    bool pressing_ = false;
    std::weak_ptr<Cell> pressed_;
};

}  // namespace ui
