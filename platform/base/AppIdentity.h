#pragma once
// The running program as it names itself. The platform layer writes that name where a program
// shows it (the User-Agent of its requests, the prefix of its log lines) and finds its files by
// it (the home's folder, the environment variables that point at the home and the resources).
// The program hands it in once at start, before it sets up its home.

#include <string>

namespace base {

struct AppIdentity {
    std::string name = "app";                         // the User-Agent and the log prefix
    std::string homeFolder = "app";                   // under ${XDG_DATA_HOME:-~/.local/share}
    std::string homeVariable = "APP_HOME";            // names the home, ahead of the default
    std::string resourcesVariable = "APP_RESOURCES";  // names the resources folder
    std::string netLogVariable = "APP_NET_LOG";       // set: the network writes diagnostics
    std::string serverPortVariable = "APP_DEVSERVER_PORT";  // moves the stand-in server's defaults
};

void setAppIdentity(AppIdentity identity);
// A copy: it may be set on another thread while a request or a log line reads it.
AppIdentity appIdentity();

}  // namespace base
