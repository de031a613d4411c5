#pragma once
// A view that a collection view hands out again under its reuse identifier: a supplementary view
// (a section header or footer) as it stands, and the base of a cell.

#include "ui/View.h"

#include <string>

namespace ui {

class CollectionReusableView : public View {
public:
    CollectionReusableView() : CollectionReusableView(Rect{}) {}
    explicit CollectionReusableView(const Rect& frame) : View(frame) {}
    std::string className() const override { return "CollectionReusableView"; }

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Called before the view is handed out again; subclasses clear what they showed and call this.
    virtual void prepareForReuse() {}

private:
    friend class CollectionView;
    std::string reuseIdentifier_;
};

}  // namespace ui
