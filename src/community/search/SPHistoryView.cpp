/*
 * Builds a panel of tappable words in two columns under a title, a divider and an optional
 * right-hand button. Taps go to a weakly held delegate: a word's tap carries the word's index, and
 * the right button's tap asks to clear everything. Static helpers give the height a panel needs
 * for a word count, and how many words fit in a given visible height. Callers can use them to size
 * panels and trim lists before calling setUpView.
 */
#include "community/search/SPHistoryView.h"

#include "base/WeakBind.h"
#include "ui/Font.h"
#include "ui/Screen.h"

#include <cmath>

namespace {

const ui::Color kLineGrey = ui::Color::rgb(200, 200, 200);
const ui::Color kBlue = ui::Color::rgb(81, 147, 255);

// A button whose title takes its whole width, aligned to one side instead of centred.
class AlignedButton : public ui::Button {
public:
    AlignedButton(const ui::Rect& frame, ui::TextAlignment alignment) : ui::Button(frame) {
        titleLabel()->setTextAlignment(alignment);
    }
    // Returning the content rect unchanged makes the title fill the button. The label's alignment,
    // rather than centring, then decides where the text sits.
    ui::Rect titleRectForContentRect(const ui::Rect& contentRect) const override { return contentRect; }
};

}  // namespace

SPHistoryView::SPHistoryView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::whiteColor());
    layer().setCornerRadius(2);
    layer().setBorderWidth(0.5);
    layer().setBorderColor(kLineGrey.withAlpha(0.8));

    title_ = std::make_shared<ui::Label>(ui::Rect{10, 10, 100, 21});
    title_->setTextColor(kLineGrey);
    title_->setFont(ui::Font::systemFont(14));
    title_->setTextAlignment(ui::TextAlignment::Left);
    addSubview(title_);

    // Starts 120 points from the right edge and is 100 wide, leaving a 20-point margin. It stays
    // hidden until setUpView gives it a name.
    rightBtn_ =
        std::make_shared<AlignedButton>(ui::Rect{frame.size.width - 120, 10, 100, 24}, ui::TextAlignment::Right);
    rightBtn_->setAccessibilityIdentifier("clearHistory");
    rightBtn_->setTitleColor(kBlue, ui::ControlStateNormal);
    rightBtn_->setTitleColor(ui::Color::rgb(37, 37, 37), ui::ControlStateHighlighted);
    rightBtn_->titleLabel()->setFont(ui::Font::systemFont(14));
    rightBtn_->setHidden(true);
    addSubview(rightBtn_);

    // Its width follows the screen rather than the panel's frame.
    divider_ = std::make_shared<ui::ImageView>(ui::Rect{10, 38, ui::Screen::bounds().size.width - 40, 0.5});
    divider_->setBackgroundColor(kLineGrey);
    addSubview(divider_);
}

std::shared_ptr<SPHistoryView> SPHistoryView::initWithFrame(const ui::Rect& frame) {
    // Only panels made here report right-button taps, because the constructor never adds that
    // target.
    auto panel = std::make_shared<SPHistoryView>(frame);
    panel->rightBtn_->addTarget(base::weakBind(panel.get(), &SPHistoryView::rightTapped),
                                ui::ControlEventTouchUpInside);
    return panel;
}

double SPHistoryView::heightFor(size_t count, double lineHeight) {
    // For 5 words at 32 apart: ceil(2.5) = 3 word lines plus the title line, 128 points. A count
    // of 0 still leaves the title line.
    return (std::ceil(double(count) / 2) + 1) * lineHeight;
}

size_t SPHistoryView::wordsShownWithin(double height) {
    // Written as not-greater so a NaN height also gives 0. A height that does not pass the first
    // word's top shows no word.
    if (!(height > kFirstWordTop)) return 0;
    // For a height of 100: (100 − 45.5) / 27 = 2.02, floored to 2, plus the first line makes 3
    // lines and 6 words.
    const double lines = std::floor((height - kFirstWordTop) / kLineStep) + 1;
    // Caps a huge or infinite height before it is converted to size_t.
    return lines >= 1e6 ? size_t(2e6) : size_t(lines) * 2;
}

void SPHistoryView::setUpView(const std::vector<base::Json>& items, const std::string& title,
                              const std::string& rightItemName) {
    title_->setText(title);
    // An empty name leaves the button as it was, shown or hidden.
    if (!rightItemName.empty()) {
        rightBtn_->setTitle(rightItemName, ui::ControlStateNormal);
        rightBtn_->setTitle(rightItemName, ui::ControlStateHighlighted);
        rightBtn_->setHidden(false);
    }
    // Each call replaces the word buttons, removing the earlier ones from the panel.
    for (auto& word : words_) word->removeFromSuperview();
    words_.clear();
    const double w = bounds().size.width;
    for (size_t i = 0; i < items.size(); ++i) {
        // Even indices start 10 points from the left and odd ones at the middle. Each pair shares
        // one line, at kFirstWordTop plus the pair number times kLineStep.
        const double x = i % 2 == 0 ? 10 : w / 2;
        const double y = kFirstWordTop + double(i / 2) * kLineStep;
        auto word = std::make_shared<AlignedButton>(ui::Rect{x, y, w / 2 - 20, kWordHeight}, ui::TextAlignment::Left);
        const std::string name = base::json::text(items[i], "name");
        word->setTitle(name, ui::ControlStateNormal);
        word->setTitle(name, ui::ControlStateHighlighted);
        word->setTitleColor(ui::Color::rgb(100, 100, 100), ui::ControlStateNormal);
        word->setTitleColor(kBlue, ui::ControlStateHighlighted);
        word->titleLabel()->setFont(ui::Font::systemFont(14));
        // The tag is the item's index, which wordTapped passes to the delegate.
        word->setTag(int(i));
        word->addTarget(base::weakBind(this, &SPHistoryView::wordTapped), ui::ControlEventTouchUpInside);
        addSubview(word);
        words_.push_back(std::move(word));
    }
}

void SPHistoryView::wordTapped(ui::Control& sender) {
    if (auto delegate = delegate_.lock()) delegate->SPHistoryViewClickWithTag(*this, sender.tag());
}

void SPHistoryView::rightTapped(ui::Control& sender) {
    // The tag passed is the right button's own, which this panel never sets.
    if (auto delegate = delegate_.lock()) delegate->SPHistoryViewClearAll(*this, sender.tag());
}
