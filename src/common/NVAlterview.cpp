/*
 * Builds an alert card at fixed points: a red title button, three image columns each with a
 * caption and a clear button over both, and a close button. show picks the front-most screen and
 * adds a dimming cover, a clear backing that takes taps beside the card, and the card centred on
 * top. Every column button, the title button, the close button and a tap beside end in
 * dismissAlert, which acts only once. It removes the backing at once, fades card and cover, and
 * removes them and any window of its own when the fade ends. show calls shared_from_this, so the
 * card must already be held by a shared_ptr.
 */
#include "common/NVAlterview.h"

#include "base/WeakBind.h"
#include "ui/Animation.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"

namespace {

// The cover and backing follow the host's size.
constexpr unsigned kFlexibleSize = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
// Flexible margins on every side keep the card centred when the host resizes.
constexpr unsigned kFlexibleMargins = ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin |
                                      ui::AutoresizingFlexibleTopMargin | ui::AutoresizingFlexibleBottomMargin;

}  // namespace

NVAlterview::NVAlterview(const std::string& title, const std::string&, const std::string& leftButtonTitle,
                         const std::string& middleButtonTitle, const std::string& rightButtonTitle,
                         const std::string& leftImageName, const std::string& middleImageName,
                         const std::string& rightImageName)
    : ui::View(ui::Rect{0, 0, alertWidth(), alertHeight()}) {
    // The card starts at its own size at the origin; show centres it.
    setBackgroundColor(ui::Color::whiteColor());
    layer().setCornerRadius(5);
    setAutoresizingMask(kFlexibleMargins);

    topbtn_ = std::make_shared<ui::Button>(ui::Rect{35, 30, 180, 30});
    topbtn_->setTitle(title, ui::ControlStateNormal);
    topbtn_->setBackgroundColor(ui::Color::rgb(252, 68, 56));
    topbtn_->titleLabel()->setFont(ui::Font::boldSystemFont(14));
    topbtn_->setTitleColor(ui::Color::rgb(254, 254, 254), ui::ControlStateNormal);
    topbtn_->layer().setCornerRadius(3);
    addSubview(topbtn_);

    // Holds references to the arguments and members, so the loop below fills leftbtn_, middlebtn_,
    // rightbtn_ and their labels in place; it lives only while the constructor runs.
    const struct {
        double x;
        const std::string& image;
        const std::string& caption;
        std::shared_ptr<ui::Button>& button;
        std::shared_ptr<ui::Label>& label;
    } columns[] = {{34, leftImageName, leftButtonTitle, leftbtn_, leftLabel_},
                   {100, middleImageName, middleButtonTitle, middlebtn_, middleLabel_},
                   {166, rightImageName, rightButtonTitle, rightbtn_, rightLabel_}};
    for (const auto& column : columns) {
        auto image = std::make_shared<ui::ImageView>(ui::Image::named(column.image));
        // Columns at x 34, 100 and 166, each 50 wide, leave 16 points between them.
        image->setFrame({column.x, 74, 50, 50});
        image->setContentMode(ui::ContentMode::ScaleAspectFit);
        addSubview(image);
        column.label = std::make_shared<ui::Label>(ui::Rect{column.x, 134, 50, 20});
        column.label->setText(column.caption);
        column.label->setFont(ui::Font::systemFont(12));
        column.label->setTextColor(ui::Color::gray());
        column.label->setTextAlignment(ui::TextAlignment::Center);
        addSubview(column.label);
        // 80 high from y 74, the button covers the image (74 to 124) and the label (134 to 154),
        // so a tap on either reaches it.
        column.button = std::make_shared<ui::Button>(ui::Rect{column.x, 74, 50, 80});
        // The caption doubles as the button's accessibility identifier.
        column.button->setAccessibilityIdentifier(column.caption);
        addSubview(column.button);
    }

    closebtn_ = std::make_shared<ui::Button>(ui::Rect{225, 0, 25, 25});
    closebtn_->setImage(ui::Image::named("btn_close_normal.png"), ui::ControlStateNormal);
    closebtn_->setAccessibilityIdentifier("alertCloseButton");
    addSubview(closebtn_);

    // The card is not yet owned while it is built: its buttons reach it as their superview.
    for (auto [button, block] : {std::pair{topbtn_.get(), &NVAlterview::topBlock_},
                                 std::pair{leftbtn_.get(), &NVAlterview::leftBlock_},
                                 std::pair{middlebtn_.get(), &NVAlterview::middleBlock_},
                                 std::pair{rightbtn_.get(), &NVAlterview::rightBlock_}}) {
        // The lambda captures only the member pointer, not the card; it finds the card through its
        // superview at tap time, so a button outside a card does nothing and the block read is
        // whatever is set when the tap comes.
        button->addTarget(
            [block](ui::Control& sender) {
                if (auto* card = dynamic_cast<NVAlterview*>(sender.superview())) card->buttonTapped(card->*block);
            },
            ui::ControlEventTouchUpInside);
    }
    closebtn_->addTarget(
        [](ui::Control& sender) {
            if (auto* card = dynamic_cast<NVAlterview*>(sender.superview())) card->dismissAlert();
        },
        ui::ControlEventTouchUpInside);
}

std::shared_ptr<ui::View> NVAlterview::presentingView() {
    // The key window first, else the last listed window, else a window of the card's own.
    auto window = ui::Window::keyWindow();
    if (!window) {
        const auto shown = ui::Window::windows();
        if (!shown.empty()) window = shown.back();
    }
    if (!window) {
        // Nothing shows at all: the card brings a window of its own rather than vanish.
        ownWindow_ = std::make_shared<ui::Window>(ui::Screen::bounds());
        ownWindow_->setWindowLevel(ui::WindowLevelAlert);
        ownWindow_->makeKeyAndVisible();
        return ownWindow_;
    }
    auto controller = window->rootViewController();
    // A window with no root controller takes the card itself.
    if (!controller) return window;
    while (controller->presentedViewController()) controller = controller->presentedViewController();
    return controller->view();
}

void NVAlterview::show() {
    auto host = presentingView();
    const ui::Rect bounds = host->bounds();

    // The cover, the backing and the card share the front-most screen, so that over a modal
    // screen the dimming and the tap beside the card are where the card is.
    coverView_ = std::make_shared<ui::View>(bounds);
    coverView_->setBackgroundColor(ui::Color::black());
    coverView_->setAlpha(0.5);
    coverView_->setAutoresizingMask(kFlexibleSize);
    host->addSubview(coverView_);

    backimageView_ = std::make_shared<ui::View>(bounds);
    backimageView_->setBackgroundColor(ui::Color::clear());
    backimageView_->setAlpha(0.6);
    backimageView_->setAutoresizingMask(kFlexibleSize);
    // Only the area beside the card takes this tap: the card lies above the backing.
    tapGesture_ = std::make_shared<ui::TapGestureRecognizer>(base::weakBind(this, &NVAlterview::tapBeside));
    backimageView_->addGestureRecognizer(tapGesture_);
    host->addSubview(backimageView_);

    // Centred: the origin is half of what the host's width and height leave beside the card.
    setFrame({(bounds.size.width - alertWidth()) / 2, (bounds.size.height - alertHeight()) / 2, alertWidth(),
              alertHeight()});
    setAlpha(1);
    // The host then holds the card by shared pointer.
    host->addSubview(shared_from_this());
    ui::AnimationOptions options;
    options.duration = kFadeDuration;
    options.curve = ui::AnimationCurve::EaseIn;
    const ui::Rect frame = this->frame();
    ui::Animation::animate(options, [this, frame] {
        setFrame(frame);
        setAlpha(1);
    });
}

void NVAlterview::tapBeside(ui::GestureRecognizer&) { dismissAlert(); }

void NVAlterview::buttonTapped(const Block& block) {
    // After a dismissal, further taps do nothing.
    if (dismissed_) return;
    // The card may be released by the block's own work; keep it to the end of the dismissal.
    auto keep = shared_from_this();
    // A copy, so the block survives if its own work replaces or clears the member it came from.
    Block run = block;
    if (run) run();
    // If the block already dismissed the card, dismissed_ makes this call return at once.
    dismissAlert();
}

void NVAlterview::dismissAlert() {
    if (dismissed_) return;
    // Set before anything else, so a dismissal reached again from the dismiss block or the fade
    // returns at once.
    dismissed_ = true;
    auto keep = shared_from_this();
    // The backing cannot call tapBeside again while the card fades.
    if (tapGesture_ && backimageView_) backimageView_->removeGestureRecognizer(tapGesture_);
    removeCard();
    if (dismissBlock_) {
        // Copied for the same reason as in buttonTapped.
        Block run = dismissBlock_;
        run();
    }
}

void NVAlterview::removeCard() {
    // The backing leaves at once, so during the fade taps reach what lies underneath.
    if (backimageView_) backimageView_->removeFromSuperview();
    ui::AnimationOptions options;
    options.duration = kFadeDuration;
    options.curve = ui::AnimationCurve::EaseOut;
    // The cover of this showing is held here, so the completion removes that cover even if
    // coverView_ changes meanwhile.
    auto cover = coverView_;
    ui::Animation::animate(
        options,
        [this, cover] {
            setAlpha(0);
            if (cover) cover->setAlpha(0);
        },
        [self = base::sharedSelf(this), cover](bool) {
            // The cover goes with the card: a transparent one left behind would pile up at each showing.
            self->removeFromSuperview();
            // Card and cover leave their host only after the fade has finished.
            if (cover) cover->removeFromSuperview();
            // Only a card whose show made its own window hides and releases it.
            if (self->ownWindow_) {
                self->ownWindow_->resignKeyWindow();
                self->ownWindow_->setHidden(true);
            }
            self->ownWindow_.reset();
        });
}
