#include "app/AppMain.h"

#include "app/AppDelegate.h"
#include "app/MainViewController.h"
#include "base/DeviceProfile.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"
#include "base/Settings.h"
#include "feedback/ZLFeedbackViewController.h"
#include "render/DesktopWindow.h"
#include "ui/Application.h"
#include "ui/testing/Driver.h"
#include "ui/testing/ScriptRunner.h"

#include <cstdlib>
#include <ostream>

void installAppControllers() {
    AppDelegate::setRootControllerFactory([] { return std::make_shared<MainViewController>(); });
    AppDelegate::setFeedbackControllerFactory([] { return std::make_shared<ZLFeedbackViewController>(); });
}

int runApplication(const LaunchOptions& options, std::ostream& out, std::ostream& err) {
    if (!options.device.empty()) base::DeviceProfile::setCurrent(*base::DeviceProfile::named(options.device));
    const bool hasDisplay = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
    const bool headless = options.headless || !hasDisplay;
    if (headless) {
        // Without a screen or a microphone to record, the built-in scene and tone stand in.
        base::DeviceProfile profile = base::DeviceProfile::current();
        profile.frameSource = "scene";
        profile.audioSource = "tone";
        base::DeviceProfile::setCurrent(profile);
    }
    if (!base::Sandbox::setUp(options.home)) {
        err << "vistrel: cannot create the home folder '"
            << (options.home.empty() ? base::Sandbox::defaultHome() : options.home) << "'\n";
        return 1;
    }
    base::Settings::shared().reload();

    installAppControllers();
    auto& app = ui::Application::shared();
    app.setDelegate(std::make_shared<AppDelegate>());

    render::DesktopWindow window;
    if (!headless && !window.open("Vistrel")) {
        err << "vistrel: no window could be opened; run with --headless\n";
        return 1;
    }
    if (!app.launch()) return 1;

    if (!options.script.empty()) {
        ui::testing::Driver driver;
        ui::testing::ScriptRunner runner(driver, out, err);
        return runner.runFile(options.script);
    }
    if (headless) {
        ui::testing::Driver driver;
        driver.settle();
        out << driver.dump();
        return 0;
    }
    return app.run();
}
