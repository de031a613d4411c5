#pragma once
// The app's home folder (its sandbox): Documents/, Library/ (Preferences/, Caches/) and tmp/.

#include <string>

namespace base {

class Sandbox {
public:
    // What the set-up found wrong with the home: `problem` when it cannot be used (which path
    // stands in the way and why), `warning` when it can but the user should know.
    struct Report {
        std::string problem;
        std::string warning;
    };

    // Chooses the home: `explicitHome` if not empty, else the one the identity's home variable
    // names, else ${XDG_DATA_HOME:-~/.local/share}/<the identity's home folder>. Creates the
    // folders it lacks, private to the user; a folder that was there keeps its own mode. Returns
    // false if the home cannot be used. A home on a file system mounted read-only is used as it
    // is: see readOnly().
    static bool setUp(const std::string& explicitHome = {}, Report* report = nullptr);
    static std::string defaultHome();
    // Whether the home lies on a file system mounted read-only: what it holds can be shown,
    // nothing can be written.
    static bool readOnly();
    // Tests stand in a read-only mount with this; the next setUp finds the truth again.
    static void setReadOnlyForTesting(bool readOnly);

    // A copy: the home may be moved by setUp on another thread while the caller still uses it.
    static std::string home();
    static std::string documents();    // <home>/Documents
    static std::string library();      // <home>/Library
    static std::string preferences();  // <home>/Library/Preferences
    static std::string caches();       // <home>/Library/Caches
    static std::string tmp();          // <home>/tmp
};

}  // namespace base
