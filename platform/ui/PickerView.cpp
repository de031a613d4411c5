/*
 * Builds the picker's columns and keeps them in step with the data source, the delegate and the
 * view's size. Each PickerColumn is a scroll view holding one centred label per row. Its content
 * is inset by half the leftover height, so any row can rest under the middle band, and it snaps to
 * a whole row when scrolling stops. PickerView fetches counts and titles on reload, gives each
 * column an equal share of its width in layoutSubviews, and draws two thin lines around the band.
 * A column's Rest delegate calls cameToRest when motion stops; only a changed row reaches
 * columnCameToRest, which finds the column's index and tells the delegate.
 */
#include "ui/PickerView.h"

#include "ui/Font.h"

#include <algorithm>
#include <cmath>

namespace ui {

// One wheel: a scroll view whose content is the rows, inset so that the first and the last row
// can come to rest under the band.
class PickerColumn : public ScrollView {
public:
    // picker_ is a plain back pointer; the picker holds the column in columns_.
    explicit PickerColumn(PickerView& picker) : picker_(&picker) {
        setShowsVerticalScrollIndicator(false);
        setShowsHorizontalScrollIndicator(false);
        setScrollsToTop(false);
    }
    std::string className() const override { return "PickerColumn"; }

    // Must run once after construction, as reloadAllComponents does. rest_ keeps the delegate
    // alive as long as the column, and Rest points back at this column.
    void wire() {
        rest_ = std::make_shared<Rest>(*this);
        setDelegate(rest_);
    }

    // Replaces every label. The selection is kept but clamped to the new rows, and the labels
    // ignore touches so drags reach the scroll view.
    void setTitles(std::vector<std::string> titles) {
        for (auto& label : labels_) label->removeFromSuperview();
        labels_.clear();
        titles_ = std::move(titles);
        for (const auto& title : titles_) {
            auto label = std::make_shared<Label>();
            label->setText(title);
            label->setFont(Font::systemFont(15));
            label->setTextAlignment(TextAlignment::Center);
            label->setUserInteractionEnabled(false);
            labels_.push_back(label);
            addSubview(label);
        }
        // Clamps the kept selection to the new last row: with 8 old rows, selected 7 and 5 new
        // titles, it becomes 4. With no titles it becomes -1.
        if (selected_ >= int(titles_.size())) selected_ = int(titles_.size()) - 1;
        // A column that was empty (-1) starts at row 0 once titles return.
        if (selected_ < 0 && !titles_.empty()) selected_ = 0;
        arrange();
    }

    // Lays the rows out for the current size and puts the selected row under the band.
    void arrange() {
        const double w = bounds().width(), h = bounds().height();
        // With the default height 216 and rows of 36, the inset is (216 - 36) / 2 = 90. Row 0 can
        // then sit at y 90, exactly under the band, and the last row can rise to the same place.
        const double inset = std::max(0.0, (h - PickerView::kRowHeight) / 2);
        setContentInset({inset, 0, inset, 0});
        setContentSize({w, PickerView::kRowHeight * double(titles_.size())});
        for (size_t i = 0; i < labels_.size(); ++i)
            labels_[i]->setFrame({4, PickerView::kRowHeight * double(i), std::max(0.0, w - 8), PickerView::kRowHeight});
        // selected_ is -1 while there are no rows; max keeps the offset at row 0's.
        setContentOffset({0, offsetFor(std::max(selected_, 0))});
    }

    // Row 3 with an inset of 90 gives 3 * 36 - 90 = 18.
    double offsetFor(int row) const { return PickerView::kRowHeight * row - contentInset().top; }

    void select(int row, bool animated) {
        if (titles_.empty()) return;
        // selected_ is set before scrolling. The cameToRest that follows an animated scroll
        // therefore finds the row unchanged and tells nobody, so a selection made in code is not
        // reported.
        selected_ = std::clamp(row, 0, int(titles_.size()) - 1);
        setContentOffset({0, offsetFor(selected_)}, animated);
    }

    // The row under the band now; the offset goes there and the picker hears of a change.
    void cameToRest() {
        if (titles_.empty()) return;
        // Rounds to the nearest row and clamps for overscroll. An offset of 30 with inset 90 gives
        // (30 + 90) / 36 = 3.33, which rounds to row 3.
        const int row = std::clamp(int(std::lround((contentOffset().y + contentInset().top) / PickerView::kRowHeight)),
                                   0, int(titles_.size()) - 1);
        // Snaps only when more than half a point off. The animated snap ends in another
        // cameToRest, which then finds the offset in place and the row unchanged.
        if (std::fabs(contentOffset().y - offsetFor(row)) > 0.5) setContentOffset({0, offsetFor(row)}, true);
        if (row == selected_) return;
        selected_ = row;
        picker_->columnCameToRest(*this);
    }

    // One notch turns one row, as a phone's wheel clicks from row to row.
    void scrollWheel(double, double dy) override {
        if (titles_.empty() || dy == 0) return;
        // Each notch moves exactly one row, down for positive dy. At either end the clamp keeps
        // the row, so cameToRest reports nothing.
        const int row = std::clamp(selected_ + (dy > 0 ? 1 : -1), 0, int(titles_.size()) - 1);
        setContentOffset({0, offsetFor(row)});
        cameToRest();
    }

    // Gives -1 for an empty column, whatever selected_ holds.
    int selected() const { return titles_.empty() ? -1 : selected_; }
    int rows() const { return int(titles_.size()); }

private:
    struct Rest : ScrollViewDelegate {
        explicit Rest(PickerColumn& column) : column(&column) {}
        // When willMove is true, deceleration follows and scrollViewDidEndDecelerating settles the
        // column instead.
        void scrollViewDidEndDragging(ScrollView&, bool willMove) override {
            if (!willMove) column->cameToRest();
        }
        void scrollViewDidEndDecelerating(ScrollView&) override { column->cameToRest(); }
        void scrollViewDidEndScrollingAnimation(ScrollView&) override { column->cameToRest(); }
        PickerColumn* column;
    };

    PickerView* picker_;
    std::shared_ptr<Rest> rest_;
    std::vector<std::string> titles_;
    std::vector<std::shared_ptr<Label>> labels_;
    int selected_ = 0;
};

PickerView::PickerView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::whiteColor());
    setClipsToBounds(true);
    bandTop_ = std::make_shared<View>();
    bandBottom_ = std::make_shared<View>();
    for (auto& line : {bandTop_, bandBottom_}) {
        line->setBackgroundColor(Color::rgb(200, 200, 200));
        line->setUserInteractionEnabled(false);
        addSubview(line);
    }
}

int PickerView::numberOfRowsInComponent(int component) const {
    // Like the calls below, an out-of-range component gives a neutral answer (0, -1, nothing or
    // nullptr).
    return component >= 0 && component < numberOfComponents() ? columns_[size_t(component)]->rows() : 0;
}

int PickerView::selectedRowInComponent(int component) const {
    return component >= 0 && component < numberOfComponents() ? columns_[size_t(component)]->selected() : -1;
}

void PickerView::selectRow(int row, int component, bool animated) {
    if (component >= 0 && component < numberOfComponents()) columns_[size_t(component)]->select(row, animated);
}

std::shared_ptr<ScrollView> PickerView::columnView(int component) const {
    return component >= 0 && component < numberOfComponents() ? columns_[size_t(component)] : nullptr;
}

// With no data source there are no columns, and a negative count is taken as 0. Columns are
// dropped or added only at the end, so the columns that remain keep their selections.
void PickerView::reloadAllComponents() {
    auto source = dataSource_.lock();
    const int count = source ? std::max(0, source->numberOfComponentsInPickerView(*this)) : 0;
    while (int(columns_.size()) > count) {
        columns_.back()->removeFromSuperview();
        columns_.pop_back();
    }
    while (int(columns_.size()) < count) {
        auto column = std::make_shared<PickerColumn>(*this);
        column->wire();
        // Inserting at index 0 keeps the band lines drawn above every column.
        insertSubview(column, 0);
        columns_.push_back(column);
    }
    setNeedsLayout();
    // Lays out first so each column has its final bounds when setTitles calls arrange.
    layoutIfNeeded();
    for (int c = 0; c < count; ++c) reloadComponent(c);
}

void PickerView::reloadComponent(int component) {
    if (component < 0 || component >= numberOfComponents()) return;
    auto source = dataSource_.lock();
    auto delegate = delegate_.lock();
    // Without a delegate, every row gets an empty title.
    const int rows = source ? std::max(0, source->pickerViewNumberOfRowsInComponent(*this, component)) : 0;
    std::vector<std::string> titles;
    titles.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r)
        titles.push_back(delegate ? delegate->pickerViewTitleForRow(*this, r, component) : "");
    columns_[size_t(component)]->setTitles(std::move(titles));
}

void PickerView::layoutSubviews() {
    const double w = bounds().width(), h = bounds().height();
    // Splits the width evenly: 320 across 3 columns gives each one 106.67.
    const double each = columns_.empty() ? 0 : w / double(columns_.size());
    for (size_t i = 0; i < columns_.size(); ++i) {
        columns_[i]->setFrame({each * double(i), 0, each, h});
        columns_[i]->arrange();
    }
    // With h 216 the band spans 90 to 126, with a half-point line at each edge.
    const double top = std::round((h - kRowHeight) / 2);
    bandTop_->setFrame({0, top, w, 0.5});
    bandBottom_->setFrame({0, top + kRowHeight, w, 0.5});
}

void PickerView::columnCameToRest(PickerColumn& column) {
    // A column no longer in columns_ is ignored; otherwise its position is the component index.
    auto it = std::find_if(columns_.begin(), columns_.end(), [&](const auto& c) { return c.get() == &column; });
    if (it == columns_.end()) return;
    const int component = int(it - columns_.begin());
    if (auto delegate = delegate_.lock()) delegate->pickerViewDidSelectRow(*this, column.selected(), component);
}

}  // namespace ui
