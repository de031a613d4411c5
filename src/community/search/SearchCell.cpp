/*
 * A search suggestion row: its label shows a name with the part matching the typed text coloured.
 * A thin line under it is greyed or cleared by show, depending on whether the row is the last. The
 * title and line are made once in the constructor and held weakly, since the content view owns
 * them. layoutSubviews fits both to the content view's size.
 */
#include "community/search/SearchCell.h"

#include "base/Regex.h"
#include "ui/Font.h"
#include "ui/Screen.h"

namespace {
const ui::Color kPageGrey = ui::Color::rgb(245, 245, 245);
const ui::Color kTypedBlue = ui::Color::rgb(75, 136, 248);
constexpr double kTextInset = 15;
}  // namespace

SearchCell::SearchCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kIdentifier) {
    setBackgroundColor(ui::Color::clear());
    const double w = ui::Screen::bounds().size.width;
    // A 10-point inset on a 320-wide screen, scaled with the width: on 375 it is about 11.7 each
    // side of the grey selection fill.
    const double inset = w * 10 / 320;
    auto selected = std::make_shared<ui::View>(ui::Rect{0, 0, w, kRowHeight});
    auto fill = std::make_shared<ui::View>(ui::Rect{inset, 0, w - 2 * inset, kRowHeight});
    fill->setBackgroundColor(kPageGrey);
    selected->addSubview(fill);
    setSelectedBackgroundView(selected);

    auto title = std::make_shared<ui::Label>(ui::Rect{kTextInset, 0, w - 2 * kTextInset, kRowHeight});
    title->setFont(ui::Font::systemFont(14));
    title->setTextColor(ui::Color::rgb(100, 100, 100));
    // Half a point high at the bottom of the row; show sets its colour per row.
    auto line = std::make_shared<ui::View>(ui::Rect{kTextInset, kRowHeight - 0.5, w - 2 * kTextInset, 0.5});
    contentView()->addSubview(title);
    contentView()->addSubview(line);
    title_ = title;
    line_ = line;
}

std::shared_ptr<SearchCell> SearchCell::dequeue(ui::TableView& table) {
    // A reused cell that is not a SearchCell is dropped and a new one is made.
    auto cell = std::dynamic_pointer_cast<SearchCell>(table.dequeueReusableCellWithIdentifier(kIdentifier));
    return cell ? cell : std::make_shared<SearchCell>();
}

std::optional<ui::TextRange> SearchCell::typedPart(const std::string& name, const std::string& typed) {
    if (typed.empty()) return std::nullopt;
    // Byte offset of the first match only; later matches are not coloured. For "Minecraft" with
    // "craft" typed, the range is {4, 5}.
    const size_t at = name.find(typed);
    if (at == std::string::npos) return std::nullopt;
    // A whole UTF-8 text can only match at a character boundary, so byte offsets convert cleanly.
    return ui::TextRange{base::utf8::length(name.substr(0, at)), base::utf8::length(typed)};
}

void SearchCell::show(const std::string& name, const std::string& typed, bool lastRow) {
    if (auto title = title_.lock()) {
        title->setText(name);
        if (auto part = typedPart(name, typed)) title->setColoredRanges({{part->location, part->length, kTypedBlue}});
    }
    // Every row but the last gets the grey line.
    if (auto line = line_.lock()) line->setBackgroundColor(lastRow ? ui::Color::clear() : kPageGrey);
}

void SearchCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    // Clamped at 0, so a content view narrower than both insets never gives a negative width.
    const double width = std::max(0.0, bounds.size.width - 2 * kTextInset);
    if (auto title = title_.lock()) title->setFrame({kTextInset, 0, width, bounds.size.height});
    if (auto line = line_.lock()) line->setFrame({kTextInset, bounds.size.height - 0.5, width, 0.5});
}
