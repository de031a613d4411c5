/*
 * Builds the player page in three steps: loadView makes the back button and the title label,
 * viewDidLoad sets the title and adds a web view only when pageAddress forms an address, and
 * viewDidLayoutSubviews sizes them to the page's bounds. The web view's load is stopped both when
 * the page disappears and when it is destroyed.
 */
#include "library/player/VideoPlayerViewController.h"

#include "base/WeakBind.h"
#include "common/VideoAddress.h"
#include "ui/ImageView.h"
#include "ui/Screen.h"

namespace {

// Top offset of the back button and the title in points, used in loadView and again in every
// layout pass.
constexpr double kStatusBarHeight = 20;

}  // namespace

VideoPlayerViewController::VideoPlayerViewController() = default;

VideoPlayerViewController::~VideoPlayerViewController() {
    // Stops the load here too, for a page released without viewWillDisappear having run.
    if (webViewPlayer_) webViewPlayer_->stopLoading();
}

void VideoPlayerViewController::loadView() {
    ui::ViewController::loadView();
    view()->setBackgroundColor(ui::Color::black());
    const double width = ui::Screen::bounds().size.width;

    // These frames only hold until viewDidLayoutSubviews sets them again against the page's
    // bounds.
    backBtn_ = std::make_shared<ui::Button>(ui::Rect{0, kStatusBarHeight, 30, 30});
    backBtn_->setAccessibilityIdentifier("turnBack");
    auto arrow = std::make_shared<ui::ImageView>(ui::Rect{10, 6, 18, 18});
    arrow->setImage(ui::Image::named("turn_back.png"));
    backBtn_->addSubview(arrow);
    backBtn_->addTarget(base::weakBind(this, &VideoPlayerViewController::turnBack), ui::ControlEventTouchUpInside);

    // Width comes from the screen here and from the page's bounds once laid out. It is 40 points
    // less, so on a 320-point screen the title spans 30 to 310.
    titleLable_ = std::make_shared<ui::Label>(ui::Rect{30, kStatusBarHeight, width - 40, 30});
    titleLable_->setTextAlignment(ui::TextAlignment::Left);
    titleLable_->setTextColor(ui::Color::whiteColor());
}

void VideoPlayerViewController::viewDidLoad() {
    titleLable_->setText(mytitle_);
    const std::string address = pageAddress();
    // An empty address leaves the page without a web view. The second test keeps a repeated
    // viewDidLoad from making a second one.
    if (!address.empty() && !webViewPlayer_) {
        webViewPlayer_ = std::make_shared<web::WebView>(view()->bounds());
        auto self = base::sharedSelf(this);
        // The web view holds this page only weakly, so it does not keep the page alive.
        webViewPlayer_->setDelegate(std::weak_ptr<web::WebViewDelegate>(self));
        webViewPlayer_->loadRequest(address);
        view()->addSubview(webViewPlayer_);
    }
    // Added after the web view so that the button and the title sit above it.
    view()->addSubview(backBtn_);
    view()->addSubview(titleLable_);
}

// The web view fills the page whatever its orientation; the back button and the title stay at its
// top left.
void VideoPlayerViewController::viewDidLayoutSubviews() {
    const ui::Rect bounds = view()->bounds();
    if (webViewPlayer_) webViewPlayer_->setFrame({{0, 0}, bounds.size});
    backBtn_->setFrame({0, kStatusBarHeight, 30, 30});
    // Clamped at zero, so a view narrower than 40 points gives an empty title rather than a
    // negative width.
    titleLable_->setFrame({30, kStatusBarHeight, std::max(0.0, bounds.size.width - 40), 30});
}

void VideoPlayerViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // Leaving ends the load and the sound at once, not when the page is finally released.
    if (webViewPlayer_) webViewPlayer_->stopLoading();
}

void VideoPlayerViewController::turnBack(ui::Button&) { dismissViewController(true); }

void VideoPlayerViewController::webViewDidFinishLoad(web::WebView& webView) {
    // Stops the loaded page from bouncing past its edges when scrolled.
    webView.scrollView()->setBounces(false);
}

std::string VideoPlayerViewController::pageAddress() const { return VideoAddress::pageURLForVideo(videoUrl_, qnKey_); }
