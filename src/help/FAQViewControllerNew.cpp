/*
 * Builds the help page: a hand-drawn header made in loadView, then a tab strip and a two-page
 * horizontal content scroll view made in viewDidLoad, with the child pages laid side by side
 * inside it. A tap on a tab and a scroll coming to rest both end in navAction, which selects the
 * tab, moves the content and slides the indicator. Scrolls reach it through selectBtn_, whose tag
 * carries the page number. The page also switches the status bar style while it is on screen.
 */
#include "help/FAQViewControllerNew.h"

#include "base/WeakBind.h"
#include "help/FAQFirstViewController.h"
#include "help/FAQSecondViewController.h"
#include "kits/Feedback.h"
#include "ui/Application.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace {
const ui::Color kBlue = ui::Color::rgb(76, 165, 251);
const ui::Color kHeaderGrey = ui::Color::rgb(245, 245, 245);
constexpr double kStripTop = 64;
constexpr double kStripHeight = 50;
// 114, the same height the child pages subtract from the screen for themselves.
constexpr double kContentTop = kStripTop + kStripHeight;
constexpr int kPageCount = 2;

// The back arrow is drawn white for dark pages; over this light header it shows in dark grey.
std::shared_ptr<ui::Image> inDarkGrey(const std::shared_ptr<ui::Image>& image) {
    if (!image) return image;
    std::vector<uint32_t> pixels = image->pixels();
    for (auto& p : pixels) {
        // At full alpha each colour channel becomes 0x33; at alpha 0x80 it becomes 0x80 * 0x33 /
        // 0xFF = 25. The alpha channel is kept.
        uint32_t grey = (p >> 24) * 0x33 / 0xFF;  // premultiplied by the pixel's alpha
        p = (p & 0xFF000000u) | grey << 16 | grey << 8 | grey;
    }
    return ui::Image::withPixels(image->pixelWidth(), image->pixelHeight(), std::move(pixels), image->scale());
}

double screenWidth() { return ui::Screen::bounds().size.width; }
double screenHeight() { return ui::Screen::bounds().size.height; }
}  // namespace

// The header is placed by hand: a 20-tall status strip, a 44-tall title centred at y 42 (spanning
// 20 to 64), and a rule at 63, just above the tab strip at 64.
void FAQViewControllerNew::loadView() {
    const double w = screenWidth();
    auto root = std::make_shared<ui::View>(ui::Screen::bounds());
    root->setBackgroundColor(ui::Color::whiteColor());

    auto statusStrip = std::make_shared<ui::View>(ui::Rect{0, 0, w, 20});
    statusStrip->setBackgroundColor(kHeaderGrey);
    root->addSubview(statusStrip);

    auto title = std::make_shared<ui::Label>(ui::Rect{0, 0, w, 44});
    title->setCenter({w / 2, 42});
    title->setFont(ui::Font::boldSystemFont(20));
    title->setTextColor(ui::Color::black());
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setBackgroundColor(kHeaderGrey);
    title->setText("FAQ");
    root->addSubview(title);

    auto back = std::make_shared<ui::Button>(ui::Rect{10, 20, 60, 44});
    back->addTarget(base::weakBind(this, &FAQViewControllerNew::turnBack), ui::ControlEventTouchUpInside);
    root->addSubview(back);
    auto arrow = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 18, 18});
    arrow->setImage(inDarkGrey(ui::Image::named("turn_back.png")));
    arrow->setCenter({19, 42});
    // The arrow lies over the back button; taking no touches lets taps reach the button below it.
    arrow->setUserInteractionEnabled(false);
    root->addSubview(arrow);

    auto rule = std::make_shared<ui::View>(ui::Rect{0, 63, w, 0.5});
    rule->setBackgroundColor(ui::Color::rgb(200, 200, 200));
    root->addSubview(rule);

    auto feedback = std::make_shared<ui::Button>(ui::Rect{w - 52, 29, 42, 26});
    feedback->setTitle("反馈", ui::ControlStateNormal);
    feedback->titleLabel()->setFont(ui::Font::systemFont(14));
    feedback->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    feedback->setTitleColor(ui::Color::black(), ui::ControlStateHighlighted);
    feedback->setBackgroundColor(kBlue);
    feedback->layer().setCornerRadius(4);
    feedback->addTarget(base::weakBind(this, &FAQViewControllerNew::rightItemAction), ui::ControlEventTouchUpInside);
    root->addSubview(feedback);

    setView(root);
}

void FAQViewControllerNew::viewDidLoad() {
    // Created first, since scrollViewChange hands it to navAction.
    selectBtn_ = std::make_shared<ui::Button>();
    initNavScrollView();
    // Content comes before the pages, because creatViewControllers adds their views to
    // contentScrollView_.
    initContentScrollView();
    creatViewControllers();
}

void FAQViewControllerNew::initNavScrollView() {
    const double w = screenWidth();
    navScrollView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, kStripTop, w, kStripHeight});
    navScrollView_->setBackgroundColor(ui::Color::whiteColor());
    navScrollView_->setShowsHorizontalScrollIndicator(false);
    view()->addSubview(navScrollView_);

    auto makeTab = [&](const std::string& text, int tag, double x) {
        // Two tabs each take half the width; their tags 0 and 1 are the page numbers navAction
        // reads.
        auto button = std::make_shared<ui::Button>(ui::Rect{x, 0, w / 2, 48});
        button->setTag(tag);
        button->setTitle(text, ui::ControlStateNormal);
        button->titleLabel()->setFont(ui::Font::systemFont(17));
        button->setTitleColor(ui::Color::black(), ui::ControlStateNormal);
        button->setTitleColor(kBlue, ui::ControlStateSelected);
        button->addTarget(base::weakBind(this, &FAQViewControllerNew::navAction), ui::ControlEventTouchUpInside);
        navScrollView_->addSubview(button);
        return button;
    };
    navBtnLeft_ = makeTab("录屏教程", 0, 0);
    navBtnRight_ = makeTab("问题解答", 1, w / 2);

    auto rule = std::make_shared<ui::View>(ui::Rect{0, 49.5, w, 0.5});
    rule->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    navScrollView_->addSubview(rule);

    // A 2-tall bar at the strip's foot, under the left tab until navAction moves it.
    indicatorImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 48, w / 2, 2});
    indicatorImageView_->setBackgroundColor(kBlue);
    navScrollView_->addSubview(indicatorImageView_);
}

void FAQViewControllerNew::initContentScrollView() {
    const double w = screenWidth(), h = screenHeight();
    contentScrollView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, kContentTop, w, h});
    contentScrollView_->setBackgroundColor(ui::Color::whiteColor());
    // The content is two screen widths wide and snaps through navAction instead of bouncing at the
    // ends.
    contentScrollView_->setBounces(false);
    contentScrollView_->setShowsHorizontalScrollIndicator(false);
    contentScrollView_->setContentSize({w * kPageCount, h});
    contentScrollView_->setDelegate(base::sharedSelf(this));
    view()->addSubview(contentScrollView_);
}

std::vector<std::shared_ptr<ui::ViewController>> FAQViewControllerNew::getViewControllers() const {
    return {std::make_shared<FAQFirstViewController>(), std::make_shared<FAQSecondViewController>()};
}

void FAQViewControllerNew::creatViewControllers() {
    const double w = screenWidth(), h = screenHeight();
    auto pages = getViewControllers();
    for (size_t i = 0; i < pages.size(); ++i) {
        auto& page = pages[i];
        // Page i sits at x = w * i, the offset navAction scrolls to for it.
        page->view()->setFrame({w * static_cast<double>(i), 0, w, h});
        contentScrollView_->addSubview(page->view());
        addChildViewController(page);
    }
}

void FAQViewControllerNew::navAction(ui::Control& sender) {
    // The tag is clamped, so a tag outside 0 to 1 shows the nearest end page.
    const int page = std::clamp(sender.tag(), 0, kPageCount - 1);
    navBtnLeft_->setSelected(page == 0);
    navBtnRight_->setSelected(page == 1);
    // The offset is set unanimated, which also snaps a scroll that stopped between pages.
    contentScrollView_->setContentOffset({page * contentScrollView_->frame().size.width, 0}, false);
    const double w = screenWidth();
    // The indicator moves under the chosen tab, at x 0 or w / 2.
    indicatorImageView_->setFrame({page * w / 2, 48, w / 2, 2});
}

void FAQViewControllerNew::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) { scrollViewChange(scrollView); }

void FAQViewControllerNew::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) {
    // A drag that will keep moving is settled later by scrollViewDidEndDecelerating.
    if (!willDecelerate) scrollViewChange(scrollView);
}

void FAQViewControllerNew::scrollViewChange(ui::ScrollView& scrollView) {
    // Only the content scroll view moves the tabs.
    if (&scrollView != contentScrollView_.get()) return;
    const double w = screenWidth();
    // The nearest page, kept to the two there are.
    int page = static_cast<int>(std::floor((scrollView.contentOffset().x - w / 2) / w + 1));
    selectBtn_->setTag(std::clamp(page, 0, kPageCount - 1));
    navAction(*selectBtn_);
}

void FAQViewControllerNew::rightItemAction(ui::Control&) {
    // Nothing to open until the kit has been given its screen.
    auto feedback = kits::Feedback::shared().feedbackViewController();
    // A controller that already has a parent or is already presented is not presented again.
    if (!feedback || feedback->parentViewController() || feedback->presentingViewController()) return;
    presentViewController(feedback, true);
}

void FAQViewControllerNew::turnBack(ui::Control&) { dismissViewController(true); }

void FAQViewControllerNew::viewDidAppear(bool) {
    // Dark status bar content over the light header, with the light style put back on leaving.
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::Default);
}

void FAQViewControllerNew::viewWillDisappear(bool) {
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent);
}
