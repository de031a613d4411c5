#pragma once
// The application's delegate: builds the main window and its root, the tip banner every page uses
// for short messages, registers the outside kits, and sends the app to the background once a
// recording has started. Everything here runs on the main thread.

#include "app/GuideView.h"
#include "app/LaunchScreenView.h"
#include "base/Value.h"
#include "common/BackgroundService.h"
#include "common/TipService.h"
#include "db/DBManager.h"
#include "ui/Application.h"
#include "ui/Label.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AppDelegate : public ui::ApplicationDelegate,
                    public TipBanner,
                    public AppBackgrounder,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    using ControllerFactory = std::function<std::shared_ptr<ui::ViewController>()>;

    // The running application's delegate; null while another delegate (or none) is set.
    static AppDelegate* shared();

    // What the shell installs without knowing the pages: the tab bar controller that becomes the
    // main window's root, and the feedback screen handed to the feedback kit.
    static void setRootControllerFactory(ControllerFactory factory);
    static void setFeedbackControllerFactory(ControllerFactory factory);

    // application:didFinishLaunchingWithOptions:
    bool didFinishLaunching(ui::Application& application, const base::Dictionary& launchOptions) override;

    std::shared_ptr<ui::Window> window() const override { return window_; }
    const std::shared_ptr<ui::View>& tipView() const { return tipView_; }
    const std::shared_ptr<ui::Label>& label() const { return label_; }
    // The first-start guide and the launch poster while they show.
    const std::shared_ptr<GuideView>& guideView() const { return guideView_; }
    const std::shared_ptr<LaunchScreenView>& launchScreenView() const { return launchScreenView_; }

    void startApp();
    void showPosters();
    void showTip(const std::string& text) override;
    // A tip about the start itself, told once the start is done and no guide or launch poster
    // covers the banner any more.
    void showTipAfterStart(const std::string& text) override;
    std::string shownTip() const override;
    void hideTip();
    void animationEaseIn(ui::View& view);
    void animationEaseOut(ui::View& view);
    // Where the window cannot go to the background (no window manager to iconify it), a tip
    // says so a moment later: the window then shows in every frame of the recording.
    void exitApplication() override;
    void initSharvoConfig();
    void applicationDidEnterBackground(ui::Application& application) override;

    // Push: the device token and received payloads go to the push kit.
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token);
    void didReceiveRemoteNotification(const base::Dictionary& payload);

private:
    void showGuide();
    void showPosterFrom(const DBRows& rows);
    // The guide or the poster has gone: the main window is key again.
    void closeStartWindow(const std::shared_ptr<ui::Window>& window);
    void showTipsAfterStart();
    void setUpPush(const base::Dictionary& launchOptions);
    void buildTipBanner();
    void checkWentToBackground(uint64_t timesAwayBefore);

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::View> tipView_;
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::ViewController> feedbackController_;
    std::shared_ptr<GuideView> guideView_;
    std::shared_ptr<LaunchScreenView> launchScreenView_;
    // Said in turn once nothing the start shows covers the banner.
    std::deque<std::string> tipsAfterStart_;
    bool tellingAfterStart_ = false;
    uint64_t timesAway_ = 0;
};
