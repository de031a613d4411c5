/*
 * Runs the life of an alert or sheet: present makes an alert-level window over the screen with a
 * dimming shade and one button per title, records the key window it displaces and listens for the
 * keyboard. A module-wide list holds each presented modal strongly until finishDismissal removes
 * it, which may drop its last owner. Dismissal has two steps: dismissWithClickedButtonIndex marks
 * it hidden and hands back the key status at once, while the window goes in finishDismissal,
 * immediately or after the fade-out. Button and shade targets hold the modal weakly, so no closure
 * keeps it alive.
 */
#include "ui/ModalView.h"

#include "base/WeakBind.h"
#include "ui/Animation.h"
#include "ui/Keyboard.h"
#include "ui/Screen.h"

#include <algorithm>

namespace ui {

namespace {

// Shown alerts and sheets belong to nobody else: the list holds them until they are gone.
std::vector<std::shared_ptr<ModalView>>& showing() {
    static std::vector<std::shared_ptr<ModalView>> list;
    return list;
}

// The shade takes every touch that misses the panel, so nothing behind it reacts.
class Shade : public Control {
public:
    using Control::Control;
    std::string className() const override { return "Shade"; }
};

}  // namespace

ModalView::ModalView() = default;

ModalView::~ModalView() = default;

std::string ModalView::buttonTitleAtIndex(int index) const {
    // Out-of-range indexes, -1 included, give an empty title.
    return index >= 0 && index < numberOfButtons() ? buttonTitles_[size_t(index)] : std::string();
}

int ModalView::addButtonWithTitle(const std::string& title) {
    buttonTitles_.push_back(title);
    return numberOfButtons() - 1;
}

void ModalView::setCancelButtonIndex(int index) { cancelIndex_ = index; }

std::shared_ptr<Button> ModalView::buttonWithTitle(const std::string& title) const {
    if (!shown_) return nullptr;
    for (auto& button : buttons_)
        if (button->currentTitle() == title) return button;
    return nullptr;
}

void ModalView::reset() {
    // The list is moved out and emptied first, because finishDismissal erases from showing() and
    // must not change the vector being iterated.
    auto list = std::move(showing());
    showing().clear();
    for (auto& modal : list) {
        modal->shown_ = false;
        modal->finishDismissal();
    }
}

std::vector<std::shared_ptr<ModalView>> ModalView::visibleModals() {
    std::vector<std::shared_ptr<ModalView>> out;
    for (auto& modal : showing())
        if (modal->shown_) out.push_back(modal);
    return out;
}

void ModalView::present() {
    if (shown_) return;
    // The old window is dropped at once before a new one is built.
    if (window_) finishDismissal();  // shown again while still fading out
    shown_ = true;
    auto self = base::sharedSelf(this);
    // Keys must not reach a field behind a modal panel.
    if (auto responder = View::currentFirstResponder())
        if (auto* host = responder->window()) host->endEditing(true);
    showing().push_back(self);
    // Kept weakly, so dismissal can make it key again only if it still exists and is visible.
    previousKey_ = Window::keyWindow();

    Rect screen = Screen::bounds();
    window_ = std::make_shared<Window>(screen);
    window_->setWindowLevel(WindowLevelAlert);
    auto shade = std::make_shared<Shade>(Rect{0, 0, screen.width(), screen.height()});
    shade->setBackgroundColor(Color::black().withAlpha(0.4));
    // Weak, so the window's targets do not keep the modal alive once the list lets it go.
    std::weak_ptr<ModalView> weak = self;
    shade->addTarget(
        [weak](Control&) {
            if (auto s = weak.lock()) s->shadeTapped();
        },
        ControlEventTouchUpInside);
    shade_ = shade;
    window_->addSubview(shade_);

    buttons_.clear();
    // Buttons are rebuilt from the titles on every present, each target capturing its index;
    // layoutInWindow places them.
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto button = std::make_shared<Button>();
        button->setTitle(buttonTitles_[size_t(i)], ControlStateNormal);
        button->addTarget(
            [weak, i](Control&) {
                if (auto s = weak.lock()) s->pressed(i);
            },
            ControlEventTouchUpInside);
        buttons_.push_back(button);
    }
    window_->addSubview(self);
    // Layout runs once the panel is in the window, before the window becomes key and visible.
    layoutInWindow(screen);
    window_->makeKeyAndVisible();

    // An input in the panel raises the keyboard; the panel moves out of its way and back.
    auto relayout = [weak](const base::Notification&) {
        if (auto s = weak.lock(); s && s->window_)
            Animation::animate(Keyboard::kAnimationDuration, [&] { s->layoutInWindow(s->window_->bounds()); });
    };
    auto& center = base::NotificationCenter::defaultCenter();
    // Both tokens are kept for as long as the modal shows; dismissal clears them.
    keyboardObservers_ = {center.addObserver(kKeyboardWillShowNotification, nullptr, relayout),
                          center.addObserver(kKeyboardWillHideNotification, nullptr, relayout)};

    shade_->setAlpha(0);
    Animation::animate(kFadeDuration, [&] { shade_->setAlpha(1); });
    animateIn();
}

void ModalView::pressed(int index) {
    // keep holds the modal through clicked and dismissal, since finishDismissal may remove its
    // last owner from the list.
    auto keep = shared_from_this();
    // A press during the fade-out does nothing; otherwise the delegate hears the press before the
    // modal leaves.
    if (!shown_) return;
    clicked(index);
    dismissWithClickedButtonIndex(index, true);
}

void ModalView::dismissWithClickedButtonIndex(int, bool animated) {
    auto keep = shared_from_this();
    if (!shown_) return;
    // Cleared first, so a second dismissal or a press during the fade returns early.
    shown_ = false;
    keyboardObservers_.clear();
    endEditing(true);
    // Key status goes back to the window that had it if that one is still visible; otherwise this
    // window only resigns.
    if (window_->isKeyWindow()) {
        auto previous = previousKey_.lock();
        if (previous && previous->isVisible()) previous->makeKeyWindow();
        else window_->resignKeyWindow();
    }
    if (!animated) {
        finishDismissal();
        return;
    }
    // No touch reaches the panel or the shade while they fade.
    window_->setUserInteractionEnabled(false);
    animateOut();
    std::weak_ptr<View> weak = keep;
    Animation::animate(kFadeDuration, [&] { shade_->setAlpha(0); },
                       [weak](bool) {
                           // The completion holds the modal weakly; finishDismissal then hides and
                           // releases the window.
                           if (auto s = weak.lock()) std::static_pointer_cast<ModalView>(s)->finishDismissal();
                       });
}

void ModalView::finishDismissal() {
    auto keep = shared_from_this();
    // window_ is null once dismissal has already finished, and then only the list entry is
    // removed.
    if (window_) {
        window_->setHidden(true);
        removeFromSuperview();
        window_.reset();
        shade_.reset();
    }
    auto& list = showing();
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
}

}  // namespace ui
