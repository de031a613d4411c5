/*
 * Builds the tutorial page once, in viewDidLoad: a scroll view filling the screen below the header
 * and tab strip, then a warning, a hint and six illustrated steps stacked from the top. Each
 * element is placed at a running y. The scroll view's content size is set to the final y, so
 * anything added must also advance y.
 */
#include "help/FAQFirstViewController.h"

#include "base/WeakBind.h"
#include "help/FAQImgItem.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Screen.h"

#include <cstdio>

namespace {
// What the tab strip and the header above it take from the screen.
constexpr double kChromeHeight = 114;

// Step texts, in the order of the pictures course_iphone_01.jpg to course_iphone_06.jpg.
const char* const kSteps[] = {
    "点击横屏录制按钮或者竖屏录制按钮开始录制。",
    "点击按钮后返回桌面，选择您想要录制的应用或游戏。",
    "如果想结束录制，则点击屏幕顶部红条返回Vistrel，点击STOP键结束录制。",
    "录制完成的视频保存在Vistrel的“视频管理”页面的“本地视频”中。",
    "点击分享可以选择多种方式分享给好友。填写视频名称，选择游戏，点击分享平台即可。",
    "如果你需要对视频做编辑，可以点击画面中心的“编辑”按钮,进入编辑页面。完成后继续分享。",
};
}  // namespace

void FAQFirstViewController::viewDidLoad() {
    // The scroll view must exist before initSubview adds to it.
    initScrollView();
    initSubview();
}

void FAQFirstViewController::initScrollView() {
    ui::Rect screen = ui::Screen::bounds();
    scrollView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, screen.size.width, screen.size.height - kChromeHeight});
    scrollView_->setBackgroundColor(ui::Color::whiteColor());
    scrollView_->setDelegate(base::sharedSelf(this));
    scrollView_->setScrollsToTop(true);
    view()->addSubview(scrollView_);
}

double FAQFirstViewController::addHeading(double y, const std::string& icon, const std::string& title) {
    auto image = std::make_shared<ui::ImageView>(ui::Rect{8, y, 25, 25});
    image->setImage(ui::Image::named(icon));
    scrollView_->addSubview(image);
    auto label = std::make_shared<ui::Label>(ui::Rect{image->right() + 5, y, ui::Screen::bounds().size.width, 25});
    label->setFont(ui::Font::systemFont(16));
    label->setText(title);
    scrollView_->addSubview(label);
    // The next element starts 10 below the 25-tall heading.
    return y + 25 + 10;
}

void FAQFirstViewController::initSubview() {
    const double width = ui::Screen::bounds().size.width;
    const std::string warningText = "注意：在使用Vistrel之前，请确保Assistive Touch开启。";
    auto warning = std::make_shared<ui::Label>();
    warning->setFont(ui::Font::systemFont(13));
    warning->setNumberOfLines(0);
    warning->setText(warningText);
    // Colours the first three characters, "注意：", red.
    warning->setColoredRanges({{0, 3, ui::Color::red()}});
    double warningHeight = ui::measureText(warningText, warning->style(), {310, 0}).height;
    warning->setFrame({10, 10, width - 20, warningHeight});
    scrollView_->addSubview(warning);

    auto hint = std::make_shared<ui::Label>(ui::Rect{10, warning->bottom(), width, 21});
    hint->setFont(ui::Font::systemFont(11));
    hint->setNumberOfLines(0);
    hint->setText("iPhone手机中点击设置->通用->辅助功能->Assitive Touch。");
    scrollView_->addSubview(hint);

    double y = hint->bottom() + 30;
    // Headings go before step 0 and step 3, so the steps fall three under each.
    for (int i = 0; i < 6; ++i) {
        if (i == 0) y = addHeading(y, "1.png", "启动录屏");
        if (i == 3) y = addHeading(y, "2.png", "视频管理");
        char picture[32];
        // i + 1 gives the picture names 01 to 06.
        std::snprintf(picture, sizeof picture, "course_iphone_0%d.jpg", i + 1);
        auto item = std::make_shared<FAQImgItem>(ui::Rect{0, y, width, 300}, kSteps[i], picture);
        scrollView_->addSubview(item);
        // The picture may reach below the item's frame: the next step follows the picture.
        y += item->image()->bottom() + 20;
    }
    // The scroll height is the final y, which lies past the last picture and its 20 gap.
    scrollView_->setContentSize({width, y});
}
