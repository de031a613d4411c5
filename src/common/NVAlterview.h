#pragma once
// The card that asks how to sign in: a wide red button (by phone) and three picture buttons with
// captions (QQ, WeChat, Sina Weibo), a close button, over a dimmed screen. It shows centred on the
// front-most screen (a modal one included) and dismisses itself after any of its buttons, after
// the close button and after a tap beside it; a tap on the card itself does nothing. Main thread only.

#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <functional>
#include <memory>
#include <string>

class NVAlterview : public ui::View {
public:
    using Block = std::function<void()>;

    static constexpr double alertWidth() { return 250; }
    static constexpr double alertHeight() { return 180; }
    static constexpr double kFadeDuration = 0.3;

    // The content text is not shown.
    NVAlterview(const std::string& title, const std::string& contentText, const std::string& leftButtonTitle,
                const std::string& middleButtonTitle, const std::string& rightButtonTitle,
                const std::string& leftImageName, const std::string& middleImageName,
                const std::string& rightImageName);
    std::string className() const override { return "NVAlterview"; }

    void setTopBlock(Block block) { topBlock_ = std::move(block); }
    void setLeftBlock(Block block) { leftBlock_ = std::move(block); }
    void setMiddleBlock(Block block) { middleBlock_ = std::move(block); }
    void setRightBlock(Block block) { rightBlock_ = std::move(block); }
    void setDismissBlock(Block block) { dismissBlock_ = std::move(block); }

    void show();
    void dismissAlert();

    const std::shared_ptr<ui::Button>& topbtn() const { return topbtn_; }
    const std::shared_ptr<ui::Button>& leftbtn() const { return leftbtn_; }
    const std::shared_ptr<ui::Button>& middlebtn() const { return middlebtn_; }
    const std::shared_ptr<ui::Button>& rightbtn() const { return rightbtn_; }
    const std::shared_ptr<ui::Button>& closebtn() const { return closebtn_; }
    const std::shared_ptr<ui::View>& coverView() const { return coverView_; }
    const std::shared_ptr<ui::View>& backimageView() const { return backimageView_; }

private:
    // The view of the front-most screen: the key window's root followed through what it presents;
    // without one, the key window (or any shown window) itself.
    std::shared_ptr<ui::View> presentingView();
    void buttonTapped(const Block& block);
    void tapBeside(ui::GestureRecognizer& recognizer);
    void removeCard();

    Block topBlock_, leftBlock_, middleBlock_, rightBlock_, dismissBlock_;
    std::shared_ptr<ui::Button> topbtn_, leftbtn_, middlebtn_, rightbtn_, closebtn_;
    std::shared_ptr<ui::Label> leftLabel_, middleLabel_, rightLabel_;
    std::shared_ptr<ui::View> backimageView_;
    std::shared_ptr<ui::View> coverView_;
    std::shared_ptr<ui::TapGestureRecognizer> tapGesture_;
    // A window of the card's own, made only when the app shows none to put it in.
    std::shared_ptr<ui::Window> ownWindow_;
    bool dismissed_ = false;
};
