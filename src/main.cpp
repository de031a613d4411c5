#include "app/LaunchOptions.h"

#include "base/DeviceProfile.h"
#include "base/Sandbox.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto opts = LaunchOptions::parse(args, error);
    if (!opts) {
        std::fprintf(stderr, "vistrel: %s\n%s", error.c_str(), LaunchOptions::usage().c_str());
        return 2;
    }
    if (opts->help) {
        std::fputs(LaunchOptions::usage().c_str(), stdout);
        return 0;
    }
    if (!opts->device.empty()) base::DeviceProfile::setCurrent(*base::DeviceProfile::named(opts->device));
    if (!base::Sandbox::setUp(opts->home)) {
        std::fprintf(stderr, "vistrel: cannot create the home folder '%s'\n",
                     (opts->home.empty() ? base::Sandbox::defaultHome() : opts->home).c_str());
        return 1;
    }
    std::printf("vistrel: home %s\n", base::Sandbox::home().c_str());
    std::fputs(LaunchOptions::usage().c_str(), stdout);
    return 0;
}
