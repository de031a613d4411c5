#pragma once
// Sending the app to the background, as the home button would: a recording has started and the
// user goes on to the game. The app's shell does it, and says when the window cannot go (it then
// shows in the recording). The shell installs itself when it starts, so a page never reaches up
// to the shell; a page shown without one (on its own, in a test) stays where it is.

#include <memory>

class AppBackgrounder {
public:
    virtual ~AppBackgrounder() = default;
    virtual void exitApplication() = 0;
};

class BackgroundService {
public:
    static BackgroundService& instance();

    // Held weakly: a shell that has gone (its app ended) sends nothing away.
    void install(std::weak_ptr<AppBackgrounder> backgrounder) { backgrounder_ = std::move(backgrounder); }

    void exitApplication() const;

private:
    BackgroundService() = default;
    std::weak_ptr<AppBackgrounder> backgrounder_;
};
