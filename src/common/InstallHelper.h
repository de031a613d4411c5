#pragma once
// Whether another app (by its URL scheme) can be opened from here.

#include <string>

class InstallHelper {
public:
    // Asks the application object; on NO also records NO under "com.tamsel.Vistrel".
    static bool checkAppInstalled(const std::string& url);
    // The sibling viewer app by its scheme when it can be opened, else its store page
    // (`ViewerAppStoreURL`): where the settings row and the community banner lead.
    static void openViewerApp();
};
