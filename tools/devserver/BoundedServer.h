#pragma once
// The HTTP library's request handling over connections the stand-in server keeps in bounds: a
// request must arrive in time, one client (one address) holds only so many connections, and every
// wait for a client ends as soon as the server stops. A client at its limit that opens one more
// connection loses its oldest one whose request has not arrived yet: clients that send slowly
// then cost a bounded number of workers for a bounded time, and a request sent whole beside them
// (from the same address, as everything on this machine is) is still answered.

#include "devserver/DevServer.h"

#include <httplib.h>

#include <list>
#include <map>
#include <mutex>
#include <string>

namespace devserver {

class BoundedServer : public httplib::Server {
public:
    BoundedServer();
    ~BoundedServer() override;

    // Takes effect at the next listen.
    void setLimits(const ConnectionLimits& limits);
    // Every connection still waiting for its client gives up, now and until rearm().
    void abandonConnections();
    void rearm();
    int openConnections();

private:
    struct Connection {
        socket_t sock;
        std::string client;
        bool arriving = true;  // its request line and headers are still on their way
    };

    bool process_and_close_socket(socket_t sock) override;
    // Counts `connection` in, making room when its client is at the limit; false when there is
    // none to make. Then its entry stays in `open_` until release().
    bool admit(std::list<Connection>::iterator connection);
    void release(std::list<Connection>::iterator connection);

    ConnectionLimits limits_;
    int stopFd_ = -1;
    std::mutex mutex_;
    std::list<Connection> open_;  // oldest first
    std::map<std::string, int> connectionsByClient_;
};

}  // namespace devserver
