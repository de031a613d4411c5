#include "ServerNames.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace devserver {

namespace {

std::string lowerCase(std::string text) {
    // std::tolower takes values representable as unsigned char, hence the cast before the call.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// A host as an address holds it: an IPv6 address in brackets.
std::string inAddressForm(const std::string& host) {
    // Only an unbracketed text with a colon is wrapped: "::1" becomes "[::1]", while "[::1]" and
    // "example" pass unchanged; the constructor calls this only on a non-empty name.
    return host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
}

bool isLoopback(const std::string& name) {
    in_addr v4{};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return name == "localhost" || name == "[::1]";
}

void addAddress(std::set<std::string>& names, const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    // An interface entry may carry no address.
    if (!address) return;
    if (address->sa_family == AF_INET &&
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text)) {
        names.insert(text);
    } else if (address->sa_family == AF_INET6 &&
               inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text)) {
        // Bracketed so that it matches the names split returns for IPv6 hosts.
        names.insert("[" + std::string(text) + "]");
    }
}

}  // namespace

ServerNames::ServerNames(const std::string& host, int port) : port_(port) {
    const std::string name = lowerCase(host);
    everyAddress_ = name.empty() || name == "0.0.0.0" || name == "::" || name == "[::]";
    host_ = everyAddress_ ? "127.0.0.1" : inAddressForm(name);
    names_.insert(host_);
    if (everyAddress_) {
        ifaddrs* interfaces = nullptr;
        if (getifaddrs(&interfaces) == 0) {
            for (const ifaddrs* i = interfaces; i; i = i->ifa_next) addAddress(names_, i->ifa_addr);
            freeifaddrs(interfaces);
        }
        char machine[256] = {};
        // The buffer is zeroed and one byte short is offered, so the text stays terminated even if
        // truncated.
        if (gethostname(machine, sizeof machine - 1) == 0 && machine[0]) names_.insert(lowerCase(machine));
        return;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // getaddrinfo takes IPv6 without brackets: "[::1]" is looked up as "::1".
    const std::string bare = name.front() == '[' ? name.substr(1, name.size() - 2) : name;
    // If resolution fails, names_ holds only host_; loopback names are still accepted through
    // isLoopback.
    if (getaddrinfo(bare.c_str(), nullptr, &hints, &found) == 0) {
        for (const addrinfo* a = found; a; a = a->ai_next) addAddress(names_, a->ai_addr);
        freeaddrinfo(found);
    }
}

std::pair<std::string, int> ServerNames::split(const std::string& hostAndPort) {
    std::string name = hostAndPort, port;
    if (!name.empty() && name.front() == '[') {
        const size_t close = name.find(']');
        // An unclosed bracket is malformed: an empty pair is returned.
        if (close == std::string::npos) return {};
        if (close + 1 < name.size()) {
            // After ']' only ":port" may follow.
            if (name[close + 1] != ':') return {};
            port = name.substr(close + 2);
        }
        name.resize(close + 1);
    } else if (const size_t colon = name.find(':'); colon != std::string::npos) {
        port = name.substr(colon + 1);
        name.resize(colon);
    }
    // "localhost." is treated as "localhost".
    if (!name.empty() && name.back() == '.') name.pop_back();  // a fully qualified name
    const bool digits = std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); });
    // An empty port (no colon, or "name:" with nothing after it) comes out as 0; at most five
    // digits are accepted.
    if (name.empty() || port.size() > 5 || !digits) return {};
    return {lowerCase(name), port.empty() ? 0 : std::stoi(port)};
}

bool ServerNames::isOwnName(const std::string& name) const { return names_.count(name) || isLoopback(name); }

bool ServerNames::isOwnHost(const std::string& hostHeader) const {
    const auto [name, port] = split(hostHeader);
    // No port: the client left out the one it took for granted; the name decides.
    return !name.empty() && (port == 0 || port == port_) && isOwnName(name);
}

bool ServerNames::isOwnOrigin(const std::string& origin) const {
    const std::string scheme = "http://";
    if (origin.size() <= scheme.size() || lowerCase(origin.substr(0, scheme.size())) != scheme) return false;
    const auto [name, port] = split(origin.substr(scheme.size()));
    return !name.empty() && (port == 0 ? 80 : port) == port_ && isOwnName(name);
}

std::string ServerNames::baseURL(const std::string& hostHeader) const {
    std::string host = host_;
    if (everyAddress_ && isOwnHost(hostHeader)) host = split(hostHeader).first;
    return "http://" + host + ":" + std::to_string(port_) + "/";
}

}  // namespace devserver
