#pragma once
// The app's home folder (its sandbox): Documents/, Library/ (Preferences/, Caches/) and tmp/.

#include <string>

namespace base {

class Sandbox {
public:
    // Chooses the home: `explicitHome` if not empty, else the one the identity's home variable
    // names, else ${XDG_DATA_HOME:-~/.local/share}/<the identity's home folder>. Creates the
    // folders. Returns false if it cannot.
    static bool setUp(const std::string& explicitHome = {});
    static std::string defaultHome();

    // A copy: the home may be moved by setUp on another thread while the caller still uses it.
    static std::string home();
    static std::string documents();    // <home>/Documents
    static std::string library();      // <home>/Library
    static std::string preferences();  // <home>/Library/Preferences
    static std::string caches();       // <home>/Library/Caches
    static std::string tmp();          // <home>/tmp
};

}  // namespace base
