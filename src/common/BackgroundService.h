#pragma once
// Sending the app to the background, as the home button would: a recording has started and the
// user goes on to the game. The app's shell does it, and says when the window cannot go (it then
// shows in the recording).

#include "common/ShellService.h"

class AppBackgrounder {
public:
    virtual ~AppBackgrounder() = default;
    virtual void exitApplication() = 0;
};

class BackgroundService : public ShellService<AppBackgrounder> {
public:
    static BackgroundService& instance();

    void exitApplication() const;

private:
    BackgroundService() = default;
};
