#pragma once
// The HTTP library's request handling over connections the stand-in server keeps in bounds. One
// thread accepts every connection and reads the request heads of all of them side by side, each
// within its allowance counted from its accept; a connection takes a worker only once its head has
// arrived whole. A client that sends slowly then costs a socket and a small buffer, never a worker,
// and however many addresses slow clients come from, a request sent whole beside them is answered
// at once.
//
// Bounds: one client (one address) holds only so many connections: at its limit a new one closes
// that client's oldest connection still arriving, or is answered 503 when all of them are being
// answered. The connections still arriving are only so many: at that bound a new one closes the
// oldest of them. So are the ones whose heads arrived and wait for a worker: more are answered 503.
// Every wait for a client ends as soon as the server stops.

#include "devserver/DevServer.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <list>
#include <map>
#include <mutex>
#include <string>

namespace devserver {

class BoundedServer : public httplib::Server {
public:
    BoundedServer();
    ~BoundedServer() override;

    // Takes effect at the next bind.
    void setLimits(const ConnectionLimits& limits);
    // Binds `host`:`port` (0: a free port) and listens with the system's full backlog, so that a
    // burst of connections waits to be accepted rather than being dropped. The port, or -1.
    int bind(const std::string& host, int port);
    // Accepts and serves on the calling thread until stop().
    void serve();
    // Ends serve() and every wait for a client at once, also when serve() has not begun yet.
    void stop();
    bool isListening() const { return listening_; }
    // Connections arriving, waiting for a worker or being answered.
    int openConnections();

private:
    using Clock = std::chrono::steady_clock;
    struct Arriving {
        int sock;
        std::string client;
        Clock::time_point accepted;
        std::string head;  // what arrived so far
    };
    class Acceptor;

    // A connection of `client` opens or ends, whatever its state.
    void countIn(const std::string& client);
    void countOut(const std::string& client);
    void answer(int sock, std::string client, Clock::time_point accepted, std::string head);

    ConnectionLimits limits_;
    int stopFd_ = -1;
    int listenFd_ = -1;
    std::atomic<bool> listening_{false};
    std::mutex mutex_;
    std::map<std::string, int> connectionsByClient_;  // arriving, waiting and being answered
    int arrivingCount_ = 0;
    int waitingCount_ = 0;
    int answeringCount_ = 0;
};

}  // namespace devserver
