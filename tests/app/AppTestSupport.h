#pragma once
// Launches the whole app headless in a real home folder against an in-process stand-in server.

#include "app/AppDelegate.h"
#include "app/AppMain.h"
#include "app/MainViewController.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "devserver/DevServer.h"
#include "net/HttpClient.h"
#include "ui/Application.h"

#include "TestSupport.h"

class AppLaunchTest : public testsupport::VirtualTimeTest {
protected:
    void SetUp() override {
        testsupport::VirtualTimeTest::SetUp();
        ASSERT_TRUE(server.start());
        installAppControllers();
    }
    void TearDown() override {
        waitForNetworkIdle();
        ui::Application::reset();
        testsupport::VirtualTimeTest::TearDown();
        server.stop();
    }

    // A start of the app as a new process would see it: fresh defaults, application and settings.
    AppDelegate& launch() {
        ui::Application::reset();
        base::UserDefaults::resetStandard();
        base::Settings::shared().reload();
        base::Settings::shared().set("ServiceBaseURL", server.baseURL());
        auto& app = ui::Application::shared();
        appDelegate = std::make_shared<AppDelegate>();
        app.setDelegate(appDelegate);
        EXPECT_TRUE(app.launch());
        return *AppDelegate::shared();
    }
    MainViewController& mainController() {
        return dynamic_cast<MainViewController&>(*AppDelegate::shared()->window()->rootViewController());
    }
    bool waitFor(const std::function<bool()>& done, double seconds = 5) {
        return base::RunLoop::main().runUntil(done, seconds);
    }
    void waitForNetworkIdle() {
        waitFor([] { return HttpClient::instance().requestsInFlight() == 0; });
    }

    devserver::DevServer server;
    std::shared_ptr<AppDelegate> appDelegate;  // the application only points at it
};
