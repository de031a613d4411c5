/*
 * Builds and lays out the action sheet inside the modal view: two rounded groups, one holding the
 * title and the ordinary buttons and the other holding only the cancel button, pinned to the
 * bottom of the screen with a margin. The constructor adds buttons in the order destructive,
 * others, cancel, so their indices follow that order. layoutInWindow stacks the buttons, moves
 * each into its group, and records hairline positions that the group draws. The animations slide
 * the whole sheet in from below the screen and back out.
 */
#include "ui/ActionSheet.h"

#include "ui/Animation.h"
#include "ui/Drawing.h"

namespace ui {

namespace {

constexpr double kMargin = 8;
constexpr double kButtonHeight = 50;
const Color kSeparator = Color::rgb(200, 200, 205);
const Color kButtonBlue = Color::rgb(0, 122, 255);

// A rounded group of buttons with hairlines between them.
class ButtonGroup : public View {
public:
    std::string className() const override { return "ButtonGroup"; }
    // The y positions of the hairlines, set by layoutInWindow; each line is drawn half a point
    // tall across the group's width.
    std::vector<double> lines;
    void drawRect(GraphicsContext& context, const Rect& rect) const override {
        for (double y : lines) context.fillRect({0, y, rect.width(), 0.5}, kSeparator);
    }
};

std::shared_ptr<View> makeGroup() {
    auto group = std::make_shared<ButtonGroup>();
    group->setBackgroundColor(Color::rgb(248, 248, 248));
    group->layer().setCornerRadius(8);
    // Clipping makes the buttons follow the group's rounded corners.
    group->setClipsToBounds(true);
    return group;
}

}  // namespace

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                         const std::string& cancelButtonTitle, const std::string& destructiveButtonTitle,
                         const std::vector<std::string>& otherButtonTitles)
    : delegate_(std::move(delegate)) {
    group_ = makeGroup();
    cancelGroup_ = makeGroup();
    addSubview(group_);
    addSubview(cancelGroup_);
    title_ = std::make_shared<Label>();
    title_->setText(std::move(title));
    title_->setFont(Font::systemFont(13));
    title_->setTextColor(Color::rgb(143, 143, 143));
    title_->setTextAlignment(TextAlignment::Center);
    title_->setNumberOfLines(0);
    title_->setLineBreakMode(LineBreakMode::WordWrap);
    group_->addSubview(title_);
    // With no destructive title the index stays -1, so no button is colored red.
    if (!destructiveButtonTitle.empty()) destructiveIndex_ = addButtonWithTitle(destructiveButtonTitle);
    for (const auto& other : otherButtonTitles) addButtonWithTitle(other);
    // Added last, so the cancel index comes after every other button's.
    if (!cancelButtonTitle.empty()) setCancelButtonIndex(addButtonWithTitle(cancelButtonTitle));
}

void ActionSheet::showInView(View&) { present(); }

void ActionSheet::layoutInWindow(const Rect& screen) {
    screen_ = screen;
    double width = screen.width() - 2 * kMargin;
    double y = 0;
    title_->setHidden(title_->text().empty());
    if (!title_->text().empty()) {
        double h = title_->sizeThatFits({width - 32, 0}).height;
        title_->setFrame({16, 14, width - 32, h});
        // The title takes 14 points above and below it; e.g. a 40-point title puts the first
        // button at y = 68.
        y = h + 28;
    }
    const auto& all = buttons();
    auto& lines = static_cast<ButtonGroup&>(*group_).lines;
    lines.clear();
    for (int i = 0; i < int(all.size()); ++i) {
        auto& button = all[size_t(i)];
        bool cancel = i == cancelButtonIndex();
        button->titleLabel()->setFont(cancel ? Font::boldSystemFont(20) : Font::systemFont(20));
        Color color = i == destructiveIndex_ ? Color::rgb(255, 59, 48) : kButtonBlue;
        button->setTitleColor(color, ControlStateNormal);
        button->setTitleColor(color.withAlpha(0.4), ControlStateHighlighted);
        if (cancel) {
            button->setFrame({0, 0, width, kButtonHeight});
            if (button->superview() != cancelGroup_.get()) cancelGroup_->addSubview(button);
            continue;
        }
        button->setFrame({0, y, width, kButtonHeight});
        // A hairline goes above every button except one sitting at the very top of the group,
        // which also separates the first button from the title.
        if (y > 0) lines.push_back(y);
        if (button->superview() != group_.get()) group_->addSubview(button);
        y += kButtonHeight;
    }
    bool hasCancel = cancelButtonIndex() >= 0 && cancelButtonIndex() < int(all.size());
    group_->setFrame({0, 0, width, y});
    group_->setHidden(y == 0);
    double height = y;
    if (hasCancel) {
        // Example: two buttons and a cancel button make y = 100, so the cancel group sits at 108
        // and the sheet is 158 points tall.
        if (y > 0) height += kMargin;
        cancelGroup_->setFrame({0, height, width, kButtonHeight});
        height += kButtonHeight;
    }
    cancelGroup_->setHidden(!hasCancel);
    setFrame({kMargin, screen.height() - kMargin - height, width, height});
    setNeedsDisplay();
}

void ActionSheet::clicked(int index) {
    if (auto d = delegate()) d->actionSheetClickedButtonAtIndex(*this, index);
}

void ActionSheet::animateIn() {
    Point shown = center();
    // Half the height below the screen's bottom edge puts the sheet's top at that edge, fully out
    // of sight, before it slides back to its laid-out center.
    setCenter({shown.x, screen_.height() + bounds().height() / 2});
    Animation::animate(0.3, [&] { setCenter(shown); });
}

void ActionSheet::animateOut() {
    Animation::animate(kFadeDuration, [&] { setCenter({center().x, screen_.height() + bounds().height() / 2}); });
}

void ActionSheet::shadeTapped() {
    // A tap on the shade counts as a press on the cancel button only when the sheet has one.
    if (cancelButtonIndex() >= 0) pressed(cancelButtonIndex());
}

}  // namespace ui
