// vistrel-devserver: the local stand-in of the maker's server, for running the app on a desktop.
//   vistrel-devserver [--port N] [--host ADDRESS] [--data DIR]
// Prints the address it serves on, then serves until interrupted.

#include "base/AppIdentity.h"
#include "devserver/DevServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    base::AppIdentity identity;
    identity.name = "vistrel-devserver";
    base::setAppIdentity(identity);
    int port = devserver::DevServer::kDefaultPort;
    std::string host = "127.0.0.1";
    std::string data;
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
        } else {
            std::fprintf(stderr, "usage: vistrel-devserver [--port N] [--host ADDRESS] [--data DIR]\n");
            return arg == "--help" ? 0 : 2;
        }
    }

    // Block the stop signals before any thread starts, then wait for one on this thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    devserver::DevServer server(data);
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
