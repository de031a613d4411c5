#include "common/InstallHelper.h"

#include "base/UserDefaults.h"
#include "ui/Application.h"

bool InstallHelper::checkAppInstalled(const std::string& url) {
    if (ui::Application::shared().canOpenURL(url)) return true;
    auto& defaults = base::UserDefaults::standard();
    defaults.setBool("com.tamsel.Vistrel", false);
    defaults.synchronize();
    return false;
}
