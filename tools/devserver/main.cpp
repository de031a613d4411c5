// vistrel-devserver: the local stand-in of the maker's server, for running the app on a desktop.
//   vistrel-devserver [--port N] [--host ADDRESS] [--data DIR] [--store DIR] [--admin]
//                     [--fault PATH=KIND[:SECONDS]]... [--store-fault KIND[:PARTS]]
//                     [--store-min-part BYTES] [--version-offer none|optional|forced]
// Prints the address it serves on, then serves until interrupted. With --admin, faults can also be
// changed while it runs, through its admin path (see DevServer.h).

#include "base/AppIdentity.h"
#include "devserver/DevServer.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
    base::AppIdentity identity;
    identity.name = "vistrel-devserver";
    base::setAppIdentity(identity);
    int port = devserver::DevServer::kDefaultPort;
    std::string host = "127.0.0.1";
    std::string data;
    std::string store = std::getenv("HOME") ? std::string(std::getenv("HOME")) + "/.local/share/vistrel-devserver/store" : "";
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) store = std::string(xdg) + "/vistrel-devserver/store";
    std::vector<std::pair<std::string, std::string>> faults;  // path, kind[:seconds]
    std::string storeFault;
    bool admin = false;
    uint64_t storeMinPart = 0;  // the store's own
    auto versionOffer = devserver::VersionOffer::None;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 0 || value > 65535) {
                std::fprintf(stderr, "vistrel-devserver: bad port %s\n", argv[i]);
                return 2;
            }
            port = int(value);
        } else if (arg == "--host" && hasValue) {
            host = argv[++i];
        } else if (arg == "--data" && hasValue) {
            data = argv[++i];
        } else if (arg == "--store" && hasValue) {
            store = argv[++i];
        } else if (arg == "--fault" && hasValue) {
            const std::string spec = argv[++i];
            const auto equals = spec.find('=');
            if (equals == std::string::npos) {
                std::fprintf(stderr, "vistrel-devserver: --fault wants PATH=KIND[:SECONDS]\n");
                return 2;
            }
            faults.emplace_back(spec.substr(0, equals), spec.substr(equals + 1));
        } else if (arg == "--store-fault" && hasValue) {
            storeFault = argv[++i];
        } else if (arg == "--version-offer" && hasValue) {
            auto offer = devserver::DevServer::versionOfferNamed(argv[++i]);
            if (!offer) {
                std::fprintf(stderr, "vistrel-devserver: --version-offer wants none, optional or forced\n");
                return 2;
            }
            versionOffer = *offer;
        } else if (arg == "--admin") {
            admin = true;
        } else if (arg == "--store-min-part" && hasValue) {
            char* end = nullptr;
            const long long value = std::strtoll(argv[++i], &end, 10);
            if (*end != '\0' || value < 1) {
                std::fprintf(stderr, "vistrel-devserver: bad part size %s\n", argv[i]);
                return 2;
            }
            storeMinPart = uint64_t(value);
        } else {
            std::fprintf(stderr,
                         "usage: vistrel-devserver [--port N] [--host ADDRESS] [--data DIR] [--store DIR] [--admin]\n"
                         "                         [--fault PATH=KIND[:SECONDS]]... [--store-fault KIND[:PARTS]]\n"
                         "                         [--store-min-part BYTES] [--version-offer none|optional|forced]\n");
            return arg == "--help" ? 0 : 2;
        }
    }

    // Each connection still arriving holds a descriptor: take all the system grants this process
    // rather than the usual 1024, so the server's own bound on them is what gives way first.
    if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    // Block the stop signals before any thread starts, then wait for one on this thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // "kind[:number]" split in two.
    auto kindAndNumber = [](const std::string& spec) {
        const auto colon = spec.find(':');
        return std::make_pair(spec.substr(0, colon),
                              colon == std::string::npos ? std::string() : spec.substr(colon + 1));
    };
    devserver::DevServer server(data, store);
    // Nothing reads the request log of the program: it would only grow with every request.
    server.setRequestLogLimits(0, 0);
    server.setAdminEnabled(admin);
    for (const auto& [path, spec] : faults) {
        const auto [kind, seconds] = kindAndNumber(spec);
        auto fault = devserver::DevServer::faultNamed(kind);
        if (!fault) {
            std::fprintf(stderr, "vistrel-devserver: unknown fault %s\n", kind.c_str());
            return 2;
        }
        server.setFault(path, *fault, seconds.empty() ? 11 : std::strtod(seconds.c_str(), nullptr));
    }
    if (!storeFault.empty()) {
        const auto [kind, parts] = kindAndNumber(storeFault);
        auto fault = devserver::DevServer::storeFaultNamed(kind);
        if (!fault) {
            std::fprintf(stderr, "vistrel-devserver: unknown store fault %s\n", kind.c_str());
            return 2;
        }
        server.setStoreFault(*fault, std::atoi(parts.c_str()));
    }
    server.setStoreMinPartSize(storeMinPart);
    server.setVersionOffer(versionOffer);
    if (!server.start(port, host)) {
        std::fprintf(stderr, "vistrel-devserver: cannot serve on %s:%d with the data in %s\n", host.c_str(), port,
                     (data.empty() ? devserver::DevServer::defaultDataDir() : data).c_str());
        return 1;
    }
    std::printf("%s\n", server.baseURL().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    return 0;
}
