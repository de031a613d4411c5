/*
 * Builds one table row as a stack of subviews and keeps their look in step with four flags:
 * selected_, highlighted_, editing_ and showsEditMarks_. Each setter that changes a flag calls
 * updateSelectedLook and/or updateEditMark, which derive the selected background's alpha and the
 * edit mark from all four flags together. layoutSubviews places the edit mark and accessory first,
 * fits the content view between them, lays out the standard labels inside it by style, and puts
 * the separator last. dumpedSubviews uses isOwnPart to list only the views the cell did not build.
 */
#include "ui/TableViewCell.h"

#include "ui/SystemImages.h"

#include <algorithm>

namespace ui {

namespace {
// Gap between the cell's edges and the image, the text and the accessory.
constexpr double kMargin = 15;
// Width kept free at the left for the edit mark while marks show; the 22-point mark sits at x =
// (38 - 22) / 2 + 1 = 9.
constexpr double kEditIndent = 38;
constexpr double kSeparatorHeight = 0.5;
const Color kSelectedGray = Color::rgb(217, 217, 217);
const Color kEditTint = Color::rgb(0, 122, 255);
}  // namespace

// The order of addSubview calls sets stacking: the selected background goes under the content
// view, and setSelectedBackgroundView later relies on contentView_ existing to insert below it.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), reuseIdentifier_(std::move(reuseIdentifier)), style_(style) {
    setBackgroundColor(Color::whiteColor());
    selectedBackgroundView_ = std::make_shared<View>();
    selectedBackgroundView_->setBackgroundColor(kSelectedGray);
    // Hidden until updateSelectedLook finds the row selected or pressed.
    selectedBackgroundView_->setAlpha(0);
    addSubview(selectedBackgroundView_);

    contentView_ = std::make_shared<View>(bounds());
    addSubview(contentView_);
    imageView_ = std::make_shared<ImageView>();
    contentView_->addSubview(imageView_);
    textLabel_ = std::make_shared<Label>();
    textLabel_->setFont(Font::systemFont(18));
    contentView_->addSubview(textLabel_);
    // Only Value1 and Subtitle get a detail label; in Default it stays null, so code that is not
    // style-specific checks it before use.
    if (style_ != TableViewCellStyle::Default) {
        detailTextLabel_ = std::make_shared<Label>();
        if (style_ == TableViewCellStyle::Value1) {
            detailTextLabel_->setFont(Font::systemFont(17));
            detailTextLabel_->setTextColor(Color::rgb(142, 142, 147));
            detailTextLabel_->setTextAlignment(TextAlignment::Right);
        } else {
            detailTextLabel_->setFont(Font::systemFont(12));
        }
        contentView_->addSubview(detailTextLabel_);
    }
    separator_ = std::make_shared<View>();
    separator_->setBackgroundColor(Color::rgb(200, 199, 204));
    separator_->setUserInteractionEnabled(false);
    addSubview(separator_);
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    // Same type: nothing is rebuilt and no layout is requested.
    if (type == accessoryType_) return;
    accessoryType_ = type;
    if (standardAccessory_) standardAccessory_->removeFromSuperview();
    standardAccessory_.reset();
    if (type != TableViewCellAccessoryType::None) {
        // Any type other than DisclosureIndicator reaching here gets the checkmark, tinted like
        // the edit mark.
        standardAccessory_ = std::make_shared<ImageView>(type == TableViewCellAccessoryType::DisclosureIndicator
                                                             ? SystemImages::disclosureIndicator()
                                                             : SystemImages::checkmark(kEditTint));
        standardAccessory_->setUserInteractionEnabled(false);
        addSubview(standardAccessory_);
    }
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    if (accessoryView_) addSubview(accessoryView_);
    setNeedsLayout();
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
    selectionStyle_ = style;
    updateSelectedLook(false);
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    // Index 0 puts the background below the selected background, so the selected look covers it.
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    // A null argument becomes a blank view, so selectedBackgroundView_ is never null; the old
    // view's alpha carries over so a selected row stays showing as selected.
    if (!view) view = std::make_shared<View>();
    double alpha = selectedBackgroundView_->alpha();
    selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    selectedBackgroundView_->setAlpha(alpha);
    insertSubviewBelow(selectedBackgroundView_, contentView_);
    setNeedsLayout();
}

// The edit mark's image depends on selected_, so both the look and the mark are refreshed.
void TableViewCell::setSelected(bool selected, bool animated) {
    selected_ = selected;
    updateSelectedLook(animated);
    updateEditMark();
}

void TableViewCell::setHighlighted(bool highlighted, bool animated) {
    highlighted_ = highlighted;
    updateSelectedLook(animated);
}

void TableViewCell::updateSelectedLook(bool animated) {
    // In edit mode the mark shows the selection; the row itself stays plain.
    bool shows = selectionStyle_ != TableViewCellSelectionStyle::None && (highlighted_ || selected_) &&
                 !(editing_ && showsEditMarks_ && !highlighted_);
    double alpha = shows ? 1 : 0;
    // Non-animated changes run through performWithoutAnimation, so the alpha change itself is not
    // animated.
    if (animated)
        Animation::animate(0.3, [&] { selectedBackgroundView_->setAlpha(alpha); });
    else
        Animation::performWithoutAnimation([&] { selectedBackgroundView_->setAlpha(alpha); });
}

void TableViewCell::setEditing(bool editing, bool animated) {
    if (editing == editing_) return;
    editing_ = editing;
    updateEditMark();
    updateSelectedLook(false);
    setNeedsLayout();
    if (animated) {
        // Layout runs inside the animation so the content's shift and the mark's arrival animate
        // over 0.3 seconds.
        Animation::animate(0.3, [&] { layoutIfNeeded(); });
    }
}

// The mark exists only while both editing and the table's marks are on; its image is rebuilt on
// every call from selected_.
void TableViewCell::updateEditMark() {
    bool shows = editing_ && showsEditMarks_;
    if (!shows) {
        if (editMark_) editMark_->removeFromSuperview();
        editMark_.reset();
        return;
    }
    if (!editMark_) {
        editMark_ = std::make_shared<ImageView>();
        editMark_->setUserInteractionEnabled(false);
        addSubview(editMark_);
        setNeedsLayout();
    }
    editMark_->setImage(SystemImages::selectionMark(selected_, kEditTint));
}

void TableViewCell::setSeparatorInset(const EdgeInsets& inset) {
    separatorInset_ = inset;
    setNeedsLayout();
}

// Called by the table; layout is requested only when the inset really changes, and a change in
// marks refreshes both the mark and the selected look.
void TableViewCell::applyTableLook(const Color& color, const EdgeInsets& inset, bool separators, bool showsEditMarks) {
    separator_->setBackgroundColor(color);
    separator_->setHidden(!separators);
    if (!(tableSeparatorInset_ == inset)) {
        tableSeparatorInset_ = inset;
        setNeedsLayout();
    }
    if (showsEditMarks != showsEditMarks_) {
        showsEditMarks_ = showsEditMarks;
        updateEditMark();
        updateSelectedLook(false);
    }
}

// Leaves the accessory, background views, selection style and editing state as they are; only the
// shown content and the pressed and selected states reset.
void TableViewCell::prepareForReuse() {
    textLabel_->setText({});
    if (detailTextLabel_) detailTextLabel_->setText({});
    imageView_->setImage(nullptr);
    highlighted_ = false;
    selected_ = false;
    updateSelectedLook(false);
    updateEditMark();
}

// The page's accessory view wins over the standard one, matching the choice layoutSubviews makes.
double TableViewCell::accessoryWidth() const {
    if (accessoryView_) return accessoryView_->width();
    if (standardAccessory_) return standardAccessory_->sizeThatFits({}).width;
    return 0;
}

void TableViewCell::layoutSubviews() {
    double w = width(), h = height();
    if (backgroundView_) backgroundView_->setFrame({0, 0, w, h});
    selectedBackgroundView_->setFrame({0, 0, w, h});

    double left = editing_ && showsEditMarks_ ? kEditIndent : 0;
    if (editMark_) editMark_->setFrame({(kEditIndent - 22) / 2 + 1, (h - 22) / 2, 22, 22});

    // Example: w = 320, a 14-wide accessory: x = 320 - 15 - 14 = 291, so the content view ends at
    // 286.
    double right = w;
    if (View* accessory = accessoryView_ ? accessoryView_.get() : standardAccessory_.get()) {
        Size s = accessoryView_ ? accessoryView_->size() : standardAccessory_->sizeThatFits({});
        accessory->setFrame({w - kMargin - s.width, (h - s.height) / 2, s.width, s.height});
        right = accessory->left() - 5;
    }
    // Clamped so a very narrow cell gets a zero-width content view, not a negative one.
    contentView_->setFrame({left, 0, std::max(0.0, right - left), h});

    double cw = contentView_->width();
    double x = kMargin;
    if (auto image = imageView_->image()) {
        Size s = image->size();
        // A too-tall image shrinks keeping its aspect: 60×88 in a 44-high row becomes 30×44.
        if (s.height > h) s = {s.width * h / s.height, h};
        imageView_->setFrame({kMargin, (h - s.height) / 2, s.width, s.height});
        x = imageView_->right() + kMargin;
    } else {
        // With no image the text starts at kMargin.
        imageView_->setFrame({kMargin, 0, 0, 0});
    }
    // The trailing margin applies only without an accessory; with one, the 5-point gap before it
    // already separates them.
    double textRight = cw - (standardAccessory_ || accessoryView_ ? 0 : kMargin);
    switch (style_) {
        case TableViewCellStyle::Default:
            textLabel_->setFrame({x, 0, std::max(0.0, textRight - x), h});
            break;
        case TableViewCellStyle::Value1: {
            // The title keeps its room; a long detail is what gets cut short.
            double room = std::max(0.0, textRight - x);
            // Example: room 200, title 120, detail 100: the detail gets min(100, 200 - 120 - 5) =
            // 75, right-aligned at textRight - 75.
            double tw = std::min(textLabel_->sizeThatFits({}).width, room);
            textLabel_->setFrame({x, 0, tw, h});
            double dw = std::min(detailTextLabel_->sizeThatFits({}).width, std::max(0.0, room - tw - 5));
            detailTextLabel_->setFrame({textRight - dw, 0, dw, h});
            break;
        }
        case TableViewCellStyle::Subtitle: {
            // A title of several lines wraps at the width it gets.
            double th = textLabel_->text().empty() ? 0 : textLabel_->sizeThatFits({std::max(0.0, textRight - x), 0}).height;
            double dh = detailTextLabel_->text().empty() ? 0 : detailTextLabel_->sizeThatFits({}).height;
            double y = (h - th - dh) / 2;
            textLabel_->setFrame({x, y, std::max(0.0, textRight - x), th});
            detailTextLabel_->setFrame({x, y + th, std::max(0.0, textRight - x), dh});
            break;
        }
    }

    // An indented separator moves with the content in edit mode; a full-width one stays full.
    EdgeInsets inset = separatorInset();
    // Example: left inset 15 while marks show (left 38): the separator starts at 53; a left inset
    // of 0 always starts at 0.
    double sx = inset.left > 0 ? inset.left + left : 0;
    separator_->setFrame({sx, h - kSeparatorHeight, std::max(0.0, w - sx - inset.right), kSeparatorHeight});
    // Keeps the separator above any views added after it, such as an accessory.
    bringSubviewToFront(separator_);
}

// Lists only views the cell creates; backgroundView_ and accessoryView_ come from outside and so
// are not own parts.
bool TableViewCell::isOwnPart(const View* v) const {
    return v == contentView_.get() || v == textLabel_.get() || v == detailTextLabel_.get() || v == imageView_.get() ||
           v == selectedBackgroundView_.get() || v == standardAccessory_.get() || v == editMark_.get() ||
           v == separator_.get();
}

std::string TableViewCell::dumpAttributes() const {
    std::string out;
    // Only the state that differs from a plain row is written, each as a space-led attribute.
    if (detailTextLabel_ && !detailTextLabel_->text().empty()) out += " detail=" + dumpQuoted(detailTextLabel_->text());
    if (imageView_->image()) out += " image";
    if (accessoryType_ == TableViewCellAccessoryType::DisclosureIndicator) out += " accessory=disclosure";
    if (accessoryType_ == TableViewCellAccessoryType::Checkmark) out += " accessory=checkmark";
    if (selected_) out += " selected";
    if (editing_ && showsEditMarks_) out += " editing";
    return out;
}

// The standard parts are on the cell's own line; the page's views in the content view are listed
// under the cell directly, with its background and accessory views.
std::vector<std::shared_ptr<View>> TableViewCell::dumpedSubviews() const {
    // Walks both the cell's own children and the content view's, keeping only views that are not
    // own parts.
    std::vector<std::shared_ptr<View>> out;
    for (const auto& child : subviews())
        if (!isOwnPart(child.get())) out.push_back(child);
    for (const auto& child : contentView_->subviews())
        if (!isOwnPart(child.get())) out.push_back(child);
    return out;
}

}  // namespace ui
