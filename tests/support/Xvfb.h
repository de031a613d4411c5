#pragma once
// A private X server for a test or a benchmark, on a display number it picks itself (so
// parallel runs never collide); stopped with the object.

#include <string>
#include <sys/types.h>

namespace testsupport {

class Xvfb {
public:
    Xvfb() = default;
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    static bool installed();
    // `screen` is Xvfb's "WIDTHxHEIGHTxDEPTH". False with `error` when the server did not come up.
    bool start(std::string& error, const std::string& screen = "800x1200x24");
    // ":N" once started.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

}  // namespace testsupport
