#include "app/AppMain.h"
#include "app/LaunchOptions.h"
#include "base/TerminationSignals.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = LaunchOptions::parse(args, error);
    if (!options) {
        std::cerr << "vistrel: " << error << "\n" << LaunchOptions::usage();
        return 2;
    }
    if (options->help) {
        std::cout << LaunchOptions::usage();
        return 0;
    }
    const int status = runApplication(*options, std::cout, std::cerr);
    // Ended on a termination signal (after storing what it was recording): whoever sent it sees
    // the process end by that signal, as a shell expects of a program it interrupted.
    if (const int signal = base::TerminationSignals::received()) {
        std::cout.flush();
        std::cerr.flush();
        base::TerminationSignals::endProcessBy(signal);
    }
    return status;
}
