#pragma once
// The command line of the `vistrel` binary.

#include <optional>
#include <string>
#include <vector>

struct LaunchOptions {
    bool help = false;
    bool headless = false;
    std::string home;    // empty: $VISTREL_HOME or the XDG default
    std::string device;  // empty: the default phone profile
    std::string script;  // a script of UI steps to run instead of the interactive loop

    // nullopt and a message naming the fault on a bad command line.
    static std::optional<LaunchOptions> parse(const std::vector<std::string>& args, std::string& error);
    static std::string usage();
};
