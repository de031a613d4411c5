#pragma once
// The names the stand-in server is reached by: the host it was started on and the addresses that
// name resolves to, localhost and the loopback addresses; listening on every address, also the
// machine's own addresses and name. A request that names any other host was sent to some other
// name that happens to resolve here (a web page's own name rebound to this machine), and is not
// answered; the addresses replies carry are the server's own, never the request's.

#include <set>
#include <string>

namespace devserver {

class ServerNames {
public:
    ServerNames() = default;
    ServerNames(const std::string& host, int port);

    // A Host header ("name", "name:port", "[v6]:port"): true when it names this server.
    bool isOwnHost(const std::string& hostHeader) const;
    // An Origin header ("http://name[:port]"): true when it is a page of this server.
    bool isOwnOrigin(const std::string& origin) const;
    // "http://host:port/". A server listening on every address has no one host: it takes the
    // name of `hostHeader` when that is one of its own, else the loopback address.
    std::string baseURL(const std::string& hostHeader = {}) const;

private:
    // The name and port a Host header gives (port 0 when it gives none); empty when malformed.
    static std::pair<std::string, int> split(const std::string& hostAndPort);
    bool isOwnName(const std::string& name) const;

    std::set<std::string> names_;  // lower case; IPv6 addresses in brackets
    std::string host_;             // as it goes into an address
    int port_ = 0;
    bool everyAddress_ = false;
};

}  // namespace devserver
