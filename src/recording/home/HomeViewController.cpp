#include "recording/home/HomeViewController.h"

#include "account/LoginViewController.h"
#include "account/UserInfoViewController.h"
#include "common/OutOfSpace.h"
#include "common/TipService.h"
#include "av/Asset.h"
#include "av/MovieFragments.h"
#include "base/DeviceProfile.h"
#include "base/FileManager.h"
#include "base/Log.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"
#include "base/UserDefaults.h"
#include "base/WeakBind.h"
#include "common/BackgroundService.h"
#include "common/DiskSpaceTool.h"
#include "common/ToolKit.h"
#include "db/DBManager.h"
#include "kits/Analytics.h"
#include "recording/engine/THCaptureUtilities.h"
#include "ui/Application.h"
#include "ui/BarItems.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

constexpr double kNavigationBarHeight = 64;
constexpr double kTabBarHeight = 49;
constexpr float kLandscapeAngle = 1.5707964f;
constexpr float kPortraitAngle = 0;
constexpr double kMergeDelay = 0.3;
constexpr int kShortestTicks = 5;
const ui::Color kPanelBlue = ui::Color::rgb(64, 167, 255);

std::string homePath(const std::string& relative) { return base::files::join(base::Sandbox::home(), relative); }

void setRecordImages(ui::Button& button, const std::string& normal, const std::string& selected) {
    button.setImage(ui::Image::named(normal), ui::ControlStateNormal);
    button.setImage(ui::Image::named(selected), ui::ControlStateSelected);
    button.setImage(ui::Image::named(selected), ui::ControlStateHighlighted);
}

void setStartImages(ui::Button& button, bool landscape) {
    if (landscape)
        setRecordImages(button, "start_landscape_normal", "start_landscape_selected");
    else
        setRecordImages(button, "start_portrait_normal", "start_portrait_selected");
}

}  // namespace

HomeViewController::HomeViewController()
    : _screenRecorder(std::make_shared<CSScreenRecorder>()),
      _dateFormatter("HH:mm:ss", base::TimeZone::gmt()),
      _dateFormatter2("yyyy-MM-dd_HH_mm_ss") {}

HomeViewController::~HomeViewController() {
    if (_holedView) _holedView->removeFromSuperview();
}

bool HomeViewController::shouldAutorotateToInterfaceOrientation(unsigned orientation) const {
    // Tablets turn every way; the phone stays upright.
    return base::DeviceProfile::current().isPad() || orientation == ui::InterfaceOrientationMaskPortrait;
}

// --- screen ---

double HomeViewController::availableHeight() const {
    return ui::Screen::bounds().size.height - kNavigationBarHeight - kTabBarHeight;
}

void HomeViewController::loadView() {
    const double W = ui::Screen::bounds().size.width;
    const double A = availableHeight();
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, W, A});
    root->setBackgroundColor(ui::Color::whiteColor());
    setView(root);

    auto title = std::make_shared<ui::Label>(ui::Rect{0, 0, 200, 44});
    title->setBackgroundColor(ui::Color::clear());
    title->setFont(ui::Font::boldSystemFont(20));
    title->setTextColor(ui::Color::whiteColor());
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setText("Vistrel");
    navigationItem().setTitleView(title);

    auto user = std::make_shared<ui::Button>(ui::Rect{0, 10, 25, 25});
    user->setBackgroundImage(ui::Image::named("bt_user.png"), ui::ControlStateNormal);
    user->setAccessibilityIdentifier("userButton");
    user->addTarget(base::weakBind(this, &HomeViewController::userCenter), ui::ControlEventTouchUpInside);
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(user));

    _topView = std::make_shared<HomeView>(ui::Rect{0, 0, W, A / 2}, ui::Color::whiteColor(), "横屏录制");
    _topView->setBackgroundColor(kPanelBlue);
    _bottomView = std::make_shared<HomeView>(ui::Rect{0, _topView->bottom(), W, A / 2}, kPanelBlue, "竖屏录制");
    _bottomView->setBackgroundColor(ui::Color::whiteColor());

    setStartImages(*_topView->recorderBtn(), true);
    _topView->recorderBtn()->setAccessibilityIdentifier("landscapeRecordButton");
    _topView->recorderBtn()->addTarget(base::weakBind(this, &HomeViewController::landscapeRecordAction),
                                       ui::ControlEventTouchUpInside);
    setStartImages(*_bottomView->recorderBtn(), false);
    _bottomView->recorderBtn()->setAccessibilityIdentifier("portraitRecordButton");
    _bottomView->recorderBtn()->addTarget(base::weakBind(this, &HomeViewController::verticalRecordAction),
                                          ui::ControlEventTouchUpInside);

    _topView->footerBtn()->setImage(ui::Image::named("home_up_arrow_default"), ui::ControlStateNormal);
    _topView->footerBtn()->setAccessibilityIdentifier("upArrow");
    _topView->footerBtn()->addTarget(base::weakBind(this, &HomeViewController::handleArrowButtonAction),
                                     ui::ControlEventTouchUpInside);
    _bottomView->headerBtn()->setImage(ui::Image::named("home_down_arrow_default"), ui::ControlStateNormal);
    _bottomView->headerBtn()->setAccessibilityIdentifier("downArrow");
    _bottomView->headerBtn()->addTarget(base::weakBind(this, &HomeViewController::handleArrowButtonAction),
                                        ui::ControlEventTouchUpInside);

    root->addSubview(_topView);
    root->addSubview(_bottomView);
    root->bringSubviewToFront(_topView);

    root->addGestureRecognizer(
        std::make_shared<ui::PanGestureRecognizer>(base::weakBind(this, &HomeViewController::dragContentView)));
}

void HomeViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    _screenRecorder->setDelegate(base::weakSelf(this));

    auto& center = base::NotificationCenter::defaultCenter();
    resignActive_ = center.addObserver(base::kApplicationWillResignActiveNotification, nullptr,
                                       base::weakCall(this, [](HomeViewController& self, const base::Notification&) {
                                           self.enterForeground_ = true;
                                       }));
    willEnterForeground_ = center.addObserver(
        base::kApplicationWillEnterForegroundNotification, nullptr,
        base::weakCall(this, [](HomeViewController& self, const base::Notification&) {
            self.enterForeground_ = false;
            if (self.pendingTip_.empty()) return;
            TipService::instance().show(self.pendingTip_);
            self.pendingTip_.clear();
        }));
    for (const char* folder : {"Documents/video/", "Documents/uploadVideo/", "Documents/uploadRecorder/",
                               "Documents/Cover/", "Documents/posters/"})
        ToolKit::createFolder(homePath(folder));
    // An edit or an import cut short by the app's end leaves its hidden temporary beside the
    // recordings; at start nothing can be writing one yet.
    base::files::removeStaleTemporaries(homePath("Documents/video/"));
    // On the next turn: the start-up that loads this tab lists the movies of the folder that
    // have no row first, and must not meet the recovered movie before its own row is written.
    finishing_ = true;
    base::dispatchMain(base::weakCall(this, [](HomeViewController& self) {
        self.finishing_ = false;
        self.storeLeftRecording();
        if (!self.finishing_ && self.pendingStart_) self.beginRecording();
    }));

    auto& defaults = base::UserDefaults::standard();
    if (defaults.boolForKey("kShowGuideUser")) {
        defaults.setBool("kShowGuideUser", false);
        defaults.synchronize();
        addHoledView();
    }
}

void HomeViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, false);
    kits::Analytics::shared().beginLogPageView("HomePage");
}

void HomeViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    kits::Analytics::shared().endLogPageView("HomePage");
}

// --- panels ---

void HomeViewController::placeTallerPanelInFront() {
    auto front = _bottomView->height() > _topView->height() ? _bottomView : _topView;
    view()->bringSubviewToFront(front);
}

void HomeViewController::arrangePanels(HomeView::Arrangement arrangement) {
    const auto frames = HomeView::framesFor(arrangement, ui::Screen::bounds().size.width, availableHeight());
    _topView->setFrame(frames.top);
    _bottomView->setFrame(frames.bottom);
    _topView->fitHoldView();
    _bottomView->fitHoldView();
    _topView->placeFooterArrow(20);
    placeTallerPanelInFront();
    setArrowImages(arrangement != HomeView::Arrangement::Halves);
}

void HomeViewController::setArrowImages(bool full) {
    _topView->footerBtn()->setImage(ui::Image::named(full ? "home_up_arrow" : "home_up_arrow_default"),
                                    ui::ControlStateNormal);
    _bottomView->headerBtn()->setImage(ui::Image::named(full ? "home_down_arrow" : "home_down_arrow_default"),
                                       ui::ControlStateNormal);
}

void HomeViewController::handleArrowButtonAction(ui::Button& sender) {
    _topView->clickButtonAction = true;
    _bottomView->clickButtonAction = true;
    placeTallerPanelInFront();
    const auto arrangement = HomeView::arrangementAfterArrow(&sender == _topView->footerBtn().get(), _topView->height(),
                                                             _bottomView->height());
    ui::Animation::animate(1.0, [&] { arrangePanels(arrangement); });
}

void HomeViewController::dragContentView(ui::PanGestureRecognizer& pan) {
    const double A = availableHeight();
    translationY_ = pan.translationInView(view().get()).y;
    switch (pan.state()) {
        case ui::GestureState::Began:
            _topViewOriginH = _topView->height();
            _bottomOriginH = _bottomView->height();
            break;
        case ui::GestureState::Changed: {
            placeTallerPanelInFront();
            const auto frames = HomeView::framesDuringDrag(_topViewOriginH, _bottomOriginH, translationY_,
                                                           ui::Screen::bounds().size.width, A);
            _topView->setFrame(frames.top);
            _bottomView->setFrame(frames.bottom);
            _bottomView->fitHoldView();
            _topView->placeFooterArrow(12);
            break;
        }
        case ui::GestureState::Ended:
        case ui::GestureState::Cancelled: {
            _topView->drag = true;
            _bottomView->drag = true;
            ui::Animation::animateWithSpring(
                1.0, 0.2, 0.45, 10,
                [this, A] {
                    arrangePanels(HomeView::arrangementAfterDrag(_topView->height(), _bottomView->height(), A));
                },
                base::weakCall(this, [](HomeViewController& self, bool) { self.translationY_ = 0; }));
            break;
        }
        default:
            break;
    }
}

void HomeViewController::userCenter(ui::Button&) {
    std::shared_ptr<ui::ViewController> page;
    if (base::UserDefaults::standard().boolForKey("user_islogin"))
        page = std::make_shared<UserInfoViewController>();
    else
        page = std::make_shared<LoginViewController>();
    page->setHidesBottomBarWhenPushed(true);
    if (auto* nav = navigationController()) nav->pushViewController(page, true);
}

// --- guide ---

void HomeViewController::addHoledView() {
    const ui::Rect screen{0, 0, ui::Screen::bounds().size.width, ui::Screen::bounds().size.height};
    _holedView = std::make_shared<ui::HoleOverlayView>(screen);
    _holedView->setDelegate(base::weakSelf(this));
    // Over the window's root controller, so that the bars are covered too.
    const auto app = ui::Application::shared().delegate();
    std::shared_ptr<ui::Window> window = app ? app->window() : nullptr;
    if (!window) window = ui::Window::keyWindow();
    std::shared_ptr<ui::View> host;
    if (window && window->rootViewController()) host = window->rootViewController()->view();
    if (!host) host = window;
    if (!host) host = view();
    host->addSubview(_holedView);
    _setpView = setpViewForHoled(screen);
    _holedView->addHoleCustomView(_setpView, screen);
}

std::shared_ptr<ui::View> HomeViewController::setpViewForHoled(const ui::Rect& frame) {
    auto step = std::make_shared<ui::View>(frame);
    auto picture = std::make_shared<ui::ImageView>(ui::Image::named("guide_cover_step1.png"));
    picture->setFrame(frame);
    step->addSubview(picture);

    auto next = std::make_shared<ui::Button>(ui::Rect{0, 0, 120, 60});
    next->setBackgroundColor(ui::Color::clear());
    next->setCenter({frame.size.width * 0.5, frame.size.height * 0.65});
    next->setAccessibilityIdentifier("guideNextButton");
    next->addTarget(base::weakBind(this, &HomeViewController::lastStep), ui::ControlEventTouchUpInside);
    step->addSubview(next);
    return step;
}

void HomeViewController::lastStep(ui::Button&) {
    if (!_holedView) return;
    _holedView->removeHoles();
    _holedView->removeFromSuperview();
    _holedView.reset();
    _setpView.reset();
}

// --- recording session ---

void HomeViewController::landscapeRecordAction(ui::Button& sender) { recordAction(sender, true); }
void HomeViewController::verticalRecordAction(ui::Button& sender) { recordAction(sender, false); }

void HomeViewController::recordAction(ui::Button& sender, bool landscape) {
    if (sender.isSelected())
        stopRecording(landscape);
    else if (base::Sandbox::readOnly())
        TipService::instance().show(kReadOnlyTip);  // the movie could not be written anywhere
    else
        startRecording(landscape);
}

void HomeViewController::startRecording(bool landscape) {
    HomeView& panel = landscape ? *_topView : *_bottomView;
    HomeView& other = landscape ? *_bottomView : *_topView;
    recoderType_ = landscape ? 1 : 0;
    setRecordImages(*panel.recorderBtn(), "stop_btn_click", "stop_btn");
    panel.recorderBtn()->setSelected(true);
    other.recorderBtn()->setUserInteractionEnabled(false);
    other.holdView()->setHidden(false);
    // The temporary files, the stored orientation (which the merge reads) and the fields belong to
    // the recording being finished until it is stored or dropped: the new one starts after that.
    if (finishing_)
        pendingStart_ = true;
    else
        beginRecording();
}

void HomeViewController::beginRecording() {
    pendingStart_ = false;
    recording_ = true;
    auto& defaults = base::UserDefaults::standard();
    defaults.setFloat("vidorientation", recoderType_ ? kLandscapeAngle : kPortraitAngle);
    defaults.synchronize();
    prepareRecord();
}

void HomeViewController::prepareRecord() {
    auto& analytics = kits::Analytics::shared();
    analytics.event("record_count");
    analytics.event(recoderType_ ? "direction_home_left" : "direction_home_default");
    record();
}

void HomeViewController::record() {
    videoTime_ = 0;
    writeFailure_.reset();
    sourceFailure_.reset();
    recovering_ = false;
    _videoPath = homePath("Documents/video.mov");
    base::files::remove(_videoPath);  // the writer never writes over a file; a failed delete is fine
    _videoName = _dateFormatter2.format(base::now());
    _videoOutPath = homePath("Documents/video/" + _videoName + ".mov");
    _audioPath = homePath("Documents/audio.caf");
    // A recording whose microphone fails must not be merged with the previous recording's sound.
    base::files::remove(_audioPath);
    _screenRecorder->setDelegate(base::weakSelf(this));
    _screenRecorder->videoOutPath = _videoPath;
    _screenRecorder->audioOutPath = _audioPath;
    _screenRecorder->startRecordingScreen();
    // Off to the game: the shell sends the app to the background and says when it cannot go.
    BackgroundService::instance().exitApplication();
}

void HomeViewController::stopRecording(bool landscape) {
    HomeView& panel = landscape ? *_topView : *_bottomView;
    HomeView& other = landscape ? *_bottomView : *_topView;
    setStartImages(*panel.recorderBtn(), landscape);
    panel.recorderBtn()->setSelected(false);
    panel.recorderView()->label()->setText(landscape ? "横屏录制" : "竖屏录制");
    panel.recorderView()->redPoint()->setHidden(true);
    other.holdView()->setHidden(true);
    if (pendingStart_) {
        // It never started: the previous recording is still being finished.
        pendingStart_ = false;
        _topView->recorderBtn()->setUserInteractionEnabled(true);
        _bottomView->recorderBtn()->setUserInteractionEnabled(true);
        return;
    }
    stop();
}

void HomeViewController::stopForExit() {
    if (recording_ || pendingStart_) stopRecording(recoderType_ != 0);
}

void HomeViewController::stop() {
    _topView->recorderBtn()->setUserInteractionEnabled(true);
    _bottomView->recorderBtn()->setUserInteractionEnabled(true);
    recording_ = false;
    finishing_ = true;
    _screenRecorder->stopRecordingScreen();
}

void HomeViewController::screenRecorderRecordingTimeChanged(CSScreenRecorder*, double seconds) {
    ++videoTime_;
    if (enterForeground_) return;  // away: only counted
    HomeView& panel = recoderType_ != 0 ? *_topView : *_bottomView;
    // The seconds read as a moment after 1970-01-01 00:00 GMT give the elapsed time of day.
    panel.recorderView()->setUpAnimationsWithRedPoint(_dateFormatter.format(seconds));
}

void HomeViewController::screenRecorderVideoWritingFailedWithError(CSScreenRecorder*, const av::Error& error) {
    if (!recording_ && !finishing_) return;
    writeFailure_ = error;
    // Nothing more can reach the movie: the recording ends here rather than run on unrecorded.
    if (recording_) stopRecording(recoderType_ != 0);
}

void HomeViewController::screenRecorderFrameSourceFailedWithError(CSScreenRecorder*, const av::Error& error) {
    if (!recording_ && !finishing_) return;
    sourceFailure_ = error;
    base::log::warning("the screen gives no picture: " + error.message);
    if (recording_) stopRecording(recoderType_ != 0);
}

void HomeViewController::screenRecorderDidStopRecording(CSScreenRecorder*) {
    base::dispatchAfter(kMergeDelay, base::weakBind(this, &HomeViewController::mergeVideoAndAudio));
}

void HomeViewController::showSessionTip(const std::string& text) {
    // A recording stopped by a full disk ends while the player is in the game: the tip waits for
    // the return, or it would come and go unseen.
    if (ui::Application::shared().applicationState() == ui::ApplicationState::Background) {
        pendingTip_ = text;
        return;
    }
    pendingTip_.clear();
    TipService::instance().show(text);
}

namespace {

std::string currentDesktop() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    return desktop ? desktop : "";
}

// The portal backend that gives a desktop its screen sharing.
std::string portalBackend(const std::string& desktop) {
    std::string lower;
    for (char c : desktop) lower += char(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("gnome") != std::string::npos || lower.find("unity") != std::string::npos)
        return "xdg-desktop-portal-gnome";
    if (lower.find("kde") != std::string::npos) return "xdg-desktop-portal-kde";
    for (const char* wlroots : {"sway", "wlroots", "hyprland", "river", "wayfire", "labwc"})
        if (lower.find(wlroots) != std::string::npos) return "xdg-desktop-portal-wlr";
    return "";
}

}  // namespace

std::string HomeViewController::frameSourceTip(const av::Error& error, bool stored, const std::string& desktop) {
    using av::FrameSourceFailure;
    switch (error.domain == av::kFrameSourceErrorDomain ? FrameSourceFailure(error.code) : FrameSourceFailure{}) {
        case FrameSourceFailure::NoSessionBus:
            return "缺少D-Bus会话总线，请从桌面启动";
        case FrameSourceFailure::NoPortal:
            return "请安装xdg-desktop-portal以录屏";
        case FrameSourceFailure::NoScreenCast: {
            const std::string backend = portalBackend(desktop);
            return backend.empty() ? "桌面不支持录屏，请安装其portal后端" : "请安装" + backend;
        }
        case FrameSourceFailure::NoPipeWire:
            return "PipeWire未运行，请安装并启动";
        case FrameSourceFailure::Declined:
            return "未允许共享屏幕，录制未开始";
        case FrameSourceFailure::PortalFailed:
            return "桌面未能共享屏幕，请重试";
        case FrameSourceFailure::NoAnswer:
            return "录屏服务无响应，请重新登录后重试";
        case FrameSourceFailure::NoFrames:
            return "屏幕共享没有画面，请重试";
        case FrameSourceFailure::StreamEnded:
            return stored ? "屏幕共享已结束，录制已停止并保存" : "屏幕共享已结束，录制不足5秒";
        default:
            return "无法读取屏幕画面，录制未开始";
    }
}

void HomeViewController::mergeVideoAndAudio() {
    if (videoTime_ < kShortestTicks) {
        if (writeFailure_)
            showSessionTip(isOutOfSpace(*writeFailure_) ? std::string(kOutOfSpaceWords) + "录制已停止"
                                                         : "视频写入失败，录制已停止");
        else if (sourceFailure_)
            showSessionTip(frameSourceTip(*sourceFailure_, false, currentDesktop()));
        else
            showSessionTip("视频录制时间长度不能少于5秒");
        base::files::remove(homePath("Documents/video.mov"));
        finishSession(sourceFailure_ ? Outcome::Failed : Outcome::Dropped);
        return;
    }
    THCaptureUtilities::mergeVideoAndAudio(_videoPath, _audioPath, _videoOutPath,
                                           base::sharedSelf(this),
                                           &HomeViewController::mergedidFinish);
}

bool HomeViewController::keepPictureAlone(const std::string& outputPath) {
    auto asset = av::Asset::open(_videoPath);
    if (!asset || asset->tracksWithMediaType(av::MediaType::Video).empty() || asset->duration().seconds() <= 0)
        return false;
    // The engine wrote it turned as recorded, and cut after its last whole fragment if it failed.
    return base::files::move(_videoPath, outputPath);
}

void HomeViewController::mergedidFinish(const std::string& outputPath, const std::optional<av::Error>& error) {
    const bool failed = error.has_value();
    base::dispatchMain(base::weakCall(this, [failed, outputPath](HomeViewController& self) {
        // A merge that failed (the sound unreadable, the disk too full for a second copy) still
        // leaves the picture the engine wrote: that is kept rather than lost.
        self.pictureAlone_ = failed && self.keepPictureAlone(outputPath);
        if (failed && !self.pictureAlone_) {
            self.showSessionTip("视频保存失败");
            self.finishSession(Outcome::Failed);
            return;
        }
        // The movie is in the library's folder: left behind, the temporary files would pass at
        // the next start for a recording never stored. They go before the row is written, so
        // an end in between leaves a movie without a row, which the next start lists, never two.
        base::files::remove(self._videoPath);
        base::files::remove(self._audioPath);
        self.insertLoalVideos(outputPath);
    }));
}

void HomeViewController::rowWritten(bool stored, bool waited) {
    if (stored) {
        // Said only now: the movie exists and is listed.
        if (writeFailure_)
            showSessionTip(isOutOfSpace(*writeFailure_) ? std::string(kOutOfSpaceWords) + "录制已停止并保存"
                                                         : "视频写入失败，录制已停止并保存");
        else if (sourceFailure_)
            showSessionTip(frameSourceTip(*sourceFailure_, true, currentDesktop()));
        else if (recovering_)
            showSessionTip(pendingStart_ ? kRecoveredAsideTip : "已恢复上次未保存的录像");
        else if (pictureAlone_)
            showSessionTip("声音合成失败，已保存无声视频");
        else
            showSessionTip("录制成功");
        base::NotificationCenter::defaultCenter().post("kRecordFinshedNotification");
        kits::Analytics::shared().event("record_success");
        if (!waited) finishSession(Outcome::Stored);
        return;
    }
    // The movie is whole in the library's folder; only its row is missing, and the next start
    // lists a movie that has none.
    showSessionTip(kUnlistedTip);
    if (!waited) finishSession(Outcome::Unlisted);
}

void HomeViewController::storeLeftRecording() {
    // On a read-only home it stays where it is, for a start that can store it.
    if (base::Sandbox::readOnly()) return;
    const std::string video = homePath("Documents/video.mov");
    if (!base::files::exists(video) || base::files::isDirectory(video)) return;
    // A recording cut short mid-fragment reads only up to its last whole one.
    av::trimToWholeFragments(video);
    auto asset = av::Asset::open(video);
    // Only a movie this recorder stamped: an earlier version of the app left its last recording's
    // movie here once it had stored it. One without a picture holds nothing to keep.
    if (!asset || !asset->creationDate() || asset->tracksWithMediaType(av::MediaType::Video).empty() ||
        asset->duration().seconds() <= 0)
        return;
    // Named by the moment it began, as it would have been; a name taken moves on a second.
    double moment = *asset->creationDate();
    std::string name = _dateFormatter2.format(moment);
    while (base::files::exists(homePath("Documents/video/" + name + ".mov"))) name = _dateFormatter2.format(++moment);
    _videoName = name;
    _videoPath = video;
    _audioPath = homePath("Documents/audio.caf");
    _videoOutPath = homePath("Documents/video/" + _videoName + ".mov");
    writeFailure_.reset();
    sourceFailure_.reset();
    recovering_ = true;
    finishing_ = true;
    // The orientation stored at its start is still the last one written. Its sound is joined when
    // it was finished; a killed microphone file has no packet table and is left out.
    THCaptureUtilities::mergeVideoAndAudio(_videoPath, _audioPath, _videoOutPath,
                                           base::sharedSelf(this),
                                           &HomeViewController::mergedidFinish);
}

std::string HomeViewController::lengthString(int s) { return ToolKit::lengthString(s); }

void HomeViewController::getVideoInfo(const std::string& path) {
    auto asset = av::Asset::open(path);
    const double duration = asset ? asset->duration().seconds() : 0;
    _length = int(std::floor(duration));
    _lengthString = lengthString(_length);
}

void HomeViewController::insertLoalVideos(const std::string& path) {
    DBManager& db = DBManager::instance().initWithDBName("myDATABASE");
    getVideoInfo(path);
    const long long size = DiskSpaceTool::fileSizeAtPath(path);
    // Named after the movie the merge made: its file name, and its stem (the start time) as the date.
    const std::string fileName = base::files::lastPathComponent(path);
    auto answered = std::make_shared<bool>(false);
    db.insertWithTable("localVideos",
                       {
                           {"name", fileName},
                           {"originPath", path},
                           {"lengthString", _lengthString},
                           {"length", std::to_string(_length)},
                           {"size", std::to_string(size)},
                           {"coverPath", ""},
                           {"coverTime", "0"},
                           {"createDate", base::files::deletingPathExtension(fileName)},
                           {"uploadSeccuss", "0"},
                       },
                       base::weakCall(this, [answered](HomeViewController& self, bool stored) {
                           const bool waited = std::exchange(*answered, true);
                           self.rowWritten(stored, waited);
                       }));
    if (std::exchange(*answered, true)) return;
    // Another program holds the library: the row follows when it lets go. The session ends now,
    // so the next recording need not wait for it.
    showSessionTip(kWaitingTip);
    finishSession(Outcome::Unlisted);
}

void HomeViewController::finishSession(Outcome outcome) {
    finishing_ = false;
    lastOutcome_ = outcome;
    if (pendingStart_) beginRecording();
}
