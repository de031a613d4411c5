#pragma once
// One row of a table: a content view holding the standard title, detail and image in one of the
// standard styles (or a subclass's own views), an accessory at the right end, the selected look,
// the separator along the bottom edge and, while the table edits, a selection mark at the left.
// Cells are reused by their identifier: prepareForReuse clears what one row showed before the
// next row is configured.

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <optional>

namespace ui {

enum class TableViewCellStyle {
    Default,   // image, title
    Value1,    // image, title on the left, grey detail on the right
    Subtitle,  // image, title over a smaller detail
};

enum class TableViewCellAccessoryType { None, DisclosureIndicator, Checkmark };
enum class TableViewCellSelectionStyle { None, Default };

class TableView;

class TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});
    std::string className() const override { return "TableViewCell"; }

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    TableViewCellStyle style() const { return style_; }

    // Subclasses and pages put their views here; it leaves room for the accessory and edit mark.
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    const std::shared_ptr<Label>& textLabel() const { return textLabel_; }
    // Null in the default style.
    const std::shared_ptr<Label>& detailTextLabel() const { return detailTextLabel_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type);
    // A view of the page's own in place of the standard accessory.
    const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> view);

    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    // Shown while the row is selected or pressed (unless the selection style is none).
    const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated = false);

    // The separator's inset from the cell's edges; the table's own until set here.
    EdgeInsets separatorInset() const { return separatorInset_.value_or(tableSeparatorInset_); }
    void setSeparatorInset(const EdgeInsets& inset);

    // Called before the table hands the cell out again: clears the texts, the image, the selected
    // and pressed states, so nothing of the row it showed before can show in its next row.
    // Subclasses clear their own content and call this.
    virtual void prepareForReuse();

    void layoutSubviews() override;
    std::string displayedText() const override { return textLabel_->text(); }
    std::string dumpAttributes() const override;
    std::vector<std::shared_ptr<View>> dumpedSubviews() const override;

private:
    friend class TableView;
    // The table's look for its cells: separator colour, inset and whether separators show, and
    // whether edit mode shows the selection marks.
    void applyTableLook(const Color& separatorColor, const EdgeInsets& inset, bool separators, bool showsEditMarks);
    void updateSelectedLook(bool animated);
    void updateEditMark();
    bool isOwnPart(const View* view) const;
    double accessoryWidth() const;

    std::string reuseIdentifier_;
    TableViewCellStyle style_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    std::shared_ptr<View> accessoryView_;
    std::shared_ptr<ImageView> standardAccessory_;
    std::shared_ptr<ImageView> editMark_;
    std::shared_ptr<View> separator_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    std::optional<EdgeInsets> separatorInset_;
    EdgeInsets tableSeparatorInset_{0, 15, 0, 0};
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    bool showsEditMarks_ = false;
};

}  // namespace ui
