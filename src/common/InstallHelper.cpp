/*
 * Tells whether a URL can be opened and opens the viewer app or its store page, both addresses
 * read from base::Settings.
 */
#include "common/InstallHelper.h"

#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "ui/Application.h"

bool InstallHelper::checkAppInstalled(const std::string& url) {
    if (ui::Application::shared().canOpenURL(url)) return true;
    auto& defaults = base::UserDefaults::standard();
    // Every failed check writes false under this key and synchronizes at once.
    defaults.setBool("com.tamsel.Vistrel", false);
    defaults.synchronize();
    return false;
}

void InstallHelper::openViewerApp() {
    const std::string scheme = base::Settings::shared().get("ViewerAppURLScheme");
    auto& application = ui::Application::shared();
    if (checkAppInstalled(scheme))
        application.openURL(scheme);
    else
        application.openURL(base::Settings::shared().get("ViewerAppStoreURL"));
}
