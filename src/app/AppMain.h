#pragma once
// Starts the app the way the phone's application main would: the delegate, the launch, then the
// run loop in a desktop window, a script of UI steps, or a headless run.

#include "app/LaunchOptions.h"
#include "base/AppIdentity.h"

#include <functional>
#include <iosfwd>

// The app's name, home folder and environment variables, as the platform layer writes and reads them.
base::AppIdentity productIdentity();

// Installs the shell's factories (the tab bar controller, the feedback screen).
void installAppControllers();

// What closing the main window does: the app ends through `quit`, at once, or, while a recording
// runs or is being stored, once it has been stopped and stored (the window says so meanwhile).
void closeMainWindow(const std::function<void()>& quit);

namespace automation {
class ScriptRunner;
}

// The demo's own script verbs, beside the driver's.
void registerDemoVerbs(automation::ScriptRunner& runner);

// Runs the whole app for the given options (its identity handed to the platform layer first);
// returns the process's exit status.
int runApplication(const LaunchOptions& options, std::ostream& out, std::ostream& err);
