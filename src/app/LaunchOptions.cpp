/*
 * Parses command-line arguments into LaunchOptions, accepting each valued flag as either
 * --flag=VALUE or --flag VALUE. It also builds the usage text from the known device profiles.
 * Parsing stops at the first problem, sets error and returns nothing.
 */
#include "app/LaunchOptions.h"

#include "base/DeviceProfile.h"

std::optional<LaunchOptions> LaunchOptions::parse(const std::vector<std::string>& args, std::string& error) {
    LaunchOptions opts;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The = form is taken as is, so --home= yields an empty home. Otherwise the next argument
        // is consumed by advancing i, and a missing or empty next argument is an error.
        auto value = [&](const char* flag) -> std::optional<std::string> {
            std::string prefix = std::string(flag) + "=";
            if (arg.rfind(prefix, 0) == 0) return arg.substr(prefix.size());
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = std::string(flag) + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        // Matches only the bare flag or its = form, so --homework is rejected as unknown rather
        // than read as --home.
        auto is = [&](const char* flag) { return arg == flag || arg.rfind(std::string(flag) + "=", 0) == 0; };
        if (arg == "--help" || arg == "-h") {
            opts.help = true;
        } else if (arg == "--headless") {
            opts.headless = true;
        } else if (is("--home")) {
            auto v = value("--home");
            if (!v) return std::nullopt;
            opts.home = *v;
        } else if (is("--device")) {
            auto v = value("--device");
            if (!v) return std::nullopt;
            // Device names are checked here, so runApplication can dereference the profile lookup
            // without checking it.
            if (!base::DeviceProfile::named(*v)) {
                error = "unknown device '" + *v + "'";
                return std::nullopt;
            }
            opts.device = *v;
        } else if (is("--script")) {
            auto v = value("--script");
            if (!v) return std::nullopt;
            opts.script = *v;
        } else {
            // Anything else, positional arguments included, fails the whole parse.
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
    }
    return opts;
}

std::string LaunchOptions::usage() {
    std::string devices;
    // Joins the profile names with a comma and a space, with no separator before the first.
    for (const auto& n : base::DeviceProfile::names()) devices += (devices.empty() ? "" : ", ") + n;
    return "usage: vistrel [options]\n"
           "  --help            show this help\n"
           "  --home DIR        the app's home folder (default: $VISTREL_HOME, else\n"
           "                    ${XDG_DATA_HOME:-~/.local/share}/vistrel)\n"
           "  --headless        play the script without a window\n"
           "  --device NAME     device profile: " + devices + "\n"
           "  --script FILE     run the UI steps in FILE\n";
}
