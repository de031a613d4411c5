#pragma once
// The action sheet: a title and a column of buttons sliding up from the bottom of the screen,
// the cancel button apart below them. The destructive button (red) comes first, then the other
// buttons in order, then the cancel button; a press, or a tap on the shade (the cancel button),
// tells the delegate the index and closes the sheet.

#include "ui/Label.h"
#include "ui/ModalView.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class ActionSheet;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet&, int /*buttonIndex*/) {}
};

class ActionSheet : public ModalView {
public:
    ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate, const std::string& cancelButtonTitle,
                const std::string& destructiveButtonTitle, const std::vector<std::string>& otherButtonTitles);
    std::string className() const override { return "ActionSheet"; }

    const std::string& title() const { return title_->text(); }
    void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
    int destructiveButtonIndex() const { return destructiveIndex_; }

    // The sheet covers the screen whatever the view; the view only says where it was asked from.
    void showInView(View& view);

protected:
    void layoutInWindow(const Rect& screen) override;
    void clicked(int index) override;
    void animateIn() override;
    void animateOut() override;
    void shadeTapped() override;

private:
    std::shared_ptr<Label> title_;
    std::shared_ptr<View> group_;
    std::shared_ptr<View> cancelGroup_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    int destructiveIndex_ = -1;
    Rect screen_;
};

}  // namespace ui
