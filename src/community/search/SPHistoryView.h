#pragma once
// A white panel of search words under a title, two words to a line, with an optional button at
// the top right (the history's "clear all"). A tapped word reports its place in the list given.

#include "base/Json.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SPHistoryView;

class SPHistoryViewDelegate {
public:
    virtual ~SPHistoryViewDelegate() = default;
    virtual void SPHistoryViewClickWithTag(SPHistoryView& view, int32_t tag) { (void)view, (void)tag; }
    virtual void SPHistoryViewClearAll(SPHistoryView& view, int32_t tag) { (void)view, (void)tag; }
};

class SPHistoryView : public ui::View {
public:
    // Below the divider each pair of words takes one line.
    static constexpr double kFirstWordTop = 45.5;
    static constexpr double kLineStep = 27;
    static constexpr double kWordHeight = 20;

    // The panel with its fixed parts, its buttons reporting to the panel.
    static std::shared_ptr<SPHistoryView> initWithFrame(const ui::Rect& frame);

    explicit SPHistoryView(const ui::Rect& frame);
    std::string className() const override { return "SPHistoryView"; }

    // The height of a panel of `count` words whose lines are `lineHeight` apart, the title line
    // counted as one more.
    static double heightFor(size_t count, double lineHeight);
    // How many words a panel can show when `height` of it, from its top, is on the screen: those
    // of every line that begins within it.
    static size_t wordsShownWithin(double height);

    // Puts one button per entry ("name" of each object) under `title`; the right button shows
    // only when `rightItemName` is not empty.
    void setUpView(const std::vector<base::Json>& items, const std::string& title, const std::string& rightItemName);

    const std::shared_ptr<ui::Label>& title() const { return title_; }
    const std::shared_ptr<ui::Button>& rightBtn() const { return rightBtn_; }
    const std::shared_ptr<ui::ImageView>& divider() const { return divider_; }
    const std::vector<std::shared_ptr<ui::Button>>& wordButtons() const { return words_; }
    void setDelegate(std::weak_ptr<SPHistoryViewDelegate> delegate) { delegate_ = std::move(delegate); }

private:
    void wordTapped(ui::Control& sender);
    void rightTapped(ui::Control& sender);

    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::Button> rightBtn_;
    std::shared_ptr<ui::ImageView> divider_;
    std::vector<std::shared_ptr<ui::Button>> words_;
    std::weak_ptr<SPHistoryViewDelegate> delegate_;
};
