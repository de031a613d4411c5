#pragma once
// What a page asks of the app's shell (a tip said, the app sent away) without reaching up to it:
// the shell installs itself when it starts, and a page shown without one (on its own, in a test)
// asks no one. Held weakly: a shell that has gone (its app ended) is never reached through a
// dangling handle. Main thread only.

#include <memory>
#include <utility>

template <class Shell>
class ShellService {
public:
    void install(std::weak_ptr<Shell> shell) { shell_ = std::move(shell); }

protected:
    ShellService() = default;
    std::shared_ptr<Shell> shell() const { return shell_.lock(); }

private:
    std::weak_ptr<Shell> shell_;
};
