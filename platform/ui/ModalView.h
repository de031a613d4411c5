#pragma once
// What alerts and action sheets share: a window of their own above the app with a dimming
// shade, a panel of buttons, holding themselves alive while they show, taking the key status and
// handing it back when they go. Subclasses lay the panel out and say what a button press means.

#include "base/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class ModalView : public View {
public:
    ModalView();
    ~ModalView() override;

    int numberOfButtons() const { return int(buttonTitles_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    // The index of the new button.
    int addButtonWithTitle(const std::string& title);
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int index);

    bool isVisible() const { return shown_; }
    // Leaves the screen without telling the delegate which button was pressed.
    void dismissWithClickedButtonIndex(int index, bool animated);

    // The shown button with that title (null when none, or not showing).
    std::shared_ptr<Button> buttonWithTitle(const std::string& title) const;

    // Alerts and sheets showing now, bottom to top.
    static std::vector<std::shared_ptr<ModalView>> visibleModals();
    // Tests start with none showing.
    static void reset();

protected:
    // Puts the view into its own window over everything and starts the appearance.
    void present();
    // Lays out the view in the window (whose size is the screen's) and places the buttons.
    virtual void layoutInWindow(const Rect& screen) = 0;
    // A button was pressed: tells the delegate.
    virtual void clicked(int index) = 0;
    // The appearance and the disappearance of the panel; the shade fades by itself.
    virtual void animateIn() {}
    virtual void animateOut() {}
    // The shade was tapped.
    virtual void shadeTapped() {}
    // The buttons, made when the view is presented, in index order.
    const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }
    Window* hostWindow() const { return window_.get(); }
    // A press of the button at `index`: the delegate hears it, then the view goes.
    void pressed(int index);
    static constexpr double kFadeDuration = 0.2;

private:
    void finishDismissal();

    std::vector<std::string> buttonTitles_;
    std::vector<std::shared_ptr<Button>> buttons_;
    int cancelIndex_ = -1;
    bool shown_ = false;
    std::shared_ptr<Window> window_;
    std::shared_ptr<View> shade_;
    std::weak_ptr<Window> previousKey_;
    std::vector<base::NotificationCenter::Token> keyboardObservers_;
};

}  // namespace ui
