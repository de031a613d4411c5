#include "app/AppMain.h"
#include "app/LaunchOptions.h"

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
    return runApplication(*options, std::cout, std::cerr);
}
