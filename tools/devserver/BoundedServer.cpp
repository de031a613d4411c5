#include "BoundedServer.h"

#include <netdb.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace devserver {

namespace {

using Clock = std::chrono::steady_clock;

// The request line and every header together; the library bounds each line, this bounds them all.
constexpr size_t kMaxHeadBytes = 64 << 10;

Clock::duration seconds(double s) { return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)); }

void numericEndpoint(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port) {
    char host[NI_MAXHOST] = "";
    char service[NI_MAXSERV] = "";
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service, sizeof service,
                      NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

bool retryable(int error) { return error == EINTR || error == EAGAIN || error == EWOULDBLOCK; }

// Said without waiting: a client that holds this many connections may not read it.
void refuseBusy(int sock) {
    static constexpr char kBusy[] =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 21\r\n"
        "Retry-After: 1\r\nConnection: close\r\n\r\ntoo many connections\n";
    ::send(sock, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

// Whether `head` holds a whole request line and headers; `from` is where new bytes began.
bool headComplete(const std::string& head, size_t from) {
    const size_t start = from < 3 ? 0 : from - 3;
    return head.find("\r\n\r\n", start) != std::string::npos || head.find("\n\n", start) != std::string::npos;
}

// One connection's socket, once its head has arrived, read within the time its request is
// allowed: the request line and the headers within `arrivalSeconds` of its accept; then the body
// within its own grace of `arrivalSeconds` plus a second for every `minBodyBytesPerSecond` that
// arrived, and never with a silence longer than `arrivalSeconds`. Every wait also ends when the
// server stops. The socket does not block: each wait is a poll with its deadline.
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(int sock, int stopFd, const ConnectionLimits& limits, Clock::duration writeTimeout,
                     Clock::time_point accepted, std::string arrived)
        : sock_(sock),
          stopFd_(stopFd),
          limits_(limits),
          writeTimeout_(writeTimeout),
          start_(accepted),
          headBytes_(arrived.size()),
          buffer_(std::move(arrived)) {}

    // The library has read the request line and the headers; what is read next is the body.
    void headersArrived() { phase_ = Phase::AwaitingBody; }

    bool is_readable() const override { return bufferStart_ < buffer_.size() || await(POLLIN, readDeadline()); }
    bool is_writable() const override { return await(POLLOUT, Clock::now() + writeTimeout_); }

    ssize_t read(char* ptr, size_t size) override {
        if (phase_ == Phase::AwaitingBody) {
            // The body's clock starts when someone reads it, not while a handler holds it back.
            phase_ = Phase::Body;
            bodyStart_ = Clock::now();
        }
        if (bufferStart_ == buffer_.size()) {
            if (size >= kChunk) return receive(ptr, size);
            buffer_.resize(kChunk);
            const ssize_t got = receive(buffer_.data(), kChunk);
            buffer_.resize(got > 0 ? size_t(got) : 0);
            bufferStart_ = 0;
            if (got <= 0) return got;
        }
        const size_t n = std::min(size, buffer_.size() - bufferStart_);
        std::memcpy(ptr, buffer_.data() + bufferStart_, n);
        bufferStart_ += n;
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        const auto deadline = Clock::now() + writeTimeout_;
        for (;;) {
            const ssize_t sent = ::send(sock_, ptr, size, MSG_NOSIGNAL);
            if (sent >= 0 || !retryable(errno)) return sent;
            if (errno != EINTR && !await(POLLOUT, deadline)) return -1;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            numericEndpoint(address, length, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            numericEndpoint(address, length, ip, port);
    }
    socket_t socket() const override { return sock_; }

private:
    enum class Phase { Head, AwaitingBody, Body };
    static constexpr size_t kChunk = 4096;

    Clock::time_point readDeadline() const {
        const auto grace = seconds(limits_.arrivalSeconds);
        if (phase_ == Phase::Head) return start_ + grace;
        const auto earned = seconds(double(bodyBytes_) / double(std::max<size_t>(1, limits_.minBodyBytesPerSecond)));
        const auto start = phase_ == Phase::Body ? bodyStart_ : Clock::now();
        return std::min(start + grace + earned, Clock::now() + grace);
    }

    // Waits until the socket is ready for `events` (or has failed, which the next call reports);
    // false when `deadline` passes first or the server stops.
    bool await(short events, Clock::time_point deadline) const {
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd fds[2] = {{sock_, events, 0}, {stopFd_, POLLIN, 0}};
            const int ready = ::poll(fds, 2, int(std::min<long long>(left, 60'000)));
            if (ready < 0 && errno != EINTR) return false;
            if (ready <= 0) continue;
            if (fds[1].revents) return false;
            if (fds[0].revents) return true;
        }
    }

    ssize_t receive(char* into, size_t size) {
        if (phase_ == Phase::Head && headBytes_ >= kMaxHeadBytes) return -1;
        for (;;) {
            if (!await(POLLIN, readDeadline())) return -1;
            const ssize_t got = ::recv(sock_, into, size, 0);
            if (got < 0 && retryable(errno)) continue;
            if (got > 0) (phase_ == Phase::Head ? headBytes_ : bodyBytes_) += size_t(got);
            return got;
        }
    }

    int sock_;
    int stopFd_;
    const ConnectionLimits& limits_;
    Clock::duration writeTimeout_;
    Clock::time_point start_;
    Clock::time_point bodyStart_;
    Phase phase_ = Phase::Head;
    size_t headBytes_ = 0;
    uint64_t bodyBytes_ = 0;
    std::string buffer_;  // read ahead: bytes from bufferStart_ on are still to be handed out
    size_t bufferStart_ = 0;
};

// Workers made as connections need them, up to `limit`, and kept for the next ones: a server that
// serves a handful of connections at a time starts a handful of threads.
class GrowingPool {
public:
    explicit GrowingPool(size_t limit) : limit_(limit) {}
    ~GrowingPool() { shutdown(); }

    void enqueue(std::function<void()> fn) {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(fn));
        if (idle_ < jobs_.size() && threads_.size() < limit_) {
            threads_.emplace_back([this] { work(); });
        } else {
            wake_.notify_one();
        }
    }

    // Runs the jobs still queued and ends the workers.
    void shutdown() {
        {
            std::lock_guard lock(mutex_);
            shuttingDown_ = true;
        }
        wake_.notify_all();
        for (auto& thread : threads_) thread.join();
        threads_.clear();
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [this] { return !jobs_.empty() || shuttingDown_; });
            --idle_;
            if (jobs_.empty()) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    const size_t limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;
    bool shuttingDown_ = false;
};

}  // namespace

// The serving thread's side: the listening socket and the connections whose heads are arriving,
// oldest first (all have the same allowance, so the oldest is also the first to run out of time).
class BoundedServer::Acceptor {
public:
    Acceptor(BoundedServer& server, GrowingPool& pool) : server_(server), pool_(pool), epoll_(::epoll_create1(EPOLL_CLOEXEC)) {}
    ~Acceptor() {
        while (!arriving_.empty()) drop(arriving_.begin());
        if (epoll_ >= 0) ::close(epoll_);
    }

    void run() {
        if (epoll_ < 0 || !watch(server_.stopFd_) || !watch(server_.listenFd_)) return;
        const auto grace = seconds(server_.limits_.arrivalSeconds);
        std::optional<Clock::time_point> acceptPaused;
        for (;;) {
            int timeout = -1;
            if (!arriving_.empty()) timeout = millisecondsUntil(arriving_.front().accepted + grace);
            if (acceptPaused) timeout = timeout < 0 ? millisecondsUntil(*acceptPaused)
                                                    : std::min(timeout, millisecondsUntil(*acceptPaused));
            epoll_event events[64];
            const int count = ::epoll_wait(epoll_, events, 64, timeout);
            if (count < 0 && errno != EINTR) return;
            bool accepting = false;
            for (int i = 0; i < count; ++i) {
                const int fd = events[i].data.fd;
                if (fd == server_.stopFd_) return;
                if (fd == server_.listenFd_) {
                    accepting = true;
                } else if (auto it = bySocket_.find(fd); it != bySocket_.end()) {
                    readHead(it->second);
                }
            }
            const auto now = Clock::now();
            while (!arriving_.empty() && arriving_.front().accepted + grace <= now) drop(arriving_.begin());
            if (acceptPaused && *acceptPaused <= now) acceptPaused.reset();
            if (accepting && !acceptPaused && !acceptAll()) acceptPaused = now + std::chrono::milliseconds(10);
        }
    }

private:
    using Entry = std::list<Arriving>::iterator;

    static int millisecondsUntil(Clock::time_point when) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
        return int(std::clamp<long long>(left, 0, 60'000));
    }

    bool watch(int fd) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        return ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) == 0;
    }

    // Takes every connection waiting in the backlog; false when the process has no descriptor
    // left for one and no arriving connection to give up for it (connections being answered
    // will free some).
    bool acceptAll() {
        for (;;) {
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            const int sock = ::accept4(server_.listenFd_, reinterpret_cast<sockaddr*>(&address), &length,
                                       SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (sock < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    if (arriving_.empty()) return false;
                    drop(arriving_.begin());
                    continue;
                }
                return true;  // none left waiting (or the socket is closing)
            }
            std::string client;
            int port = 0;
            numericEndpoint(address, length, client, port);
            admit(sock, std::move(client));
        }
    }

    void admit(int sock, std::string client) {
        bool atLimit;
        {
            std::lock_guard lock(server_.mutex_);
            auto count = server_.connectionsByClient_.find(client);
            atLimit = count != server_.connectionsByClient_.end() && count->second >= server_.limits_.connectionsPerClient;
        }
        if (atLimit) {
            auto oldest = std::find_if(arriving_.begin(), arriving_.end(), [&](const Arriving& a) { return a.client == client; });
            if (oldest == arriving_.end()) return refuseBusy(sock);
            drop(oldest);
        }
        if (arriving_.size() >= size_t(std::max(1, server_.limits_.arrivingConnections))) drop(arriving_.begin());
        if (!watch(sock)) return refuseBusy(sock);
        server_.countIn(client);
        {
            std::lock_guard lock(server_.mutex_);
            ++server_.arrivingCount_;
        }
        arriving_.push_back({sock, std::move(client), Clock::now(), {}});
        bySocket_.emplace(sock, std::prev(arriving_.end()));
    }

    void readHead(Entry entry) {
        char chunk[4096];
        for (;;) {
            const ssize_t got = ::recv(entry->sock, chunk, sizeof chunk, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && retryable(errno)) return;
            if (got <= 0) return drop(entry);
            const size_t from = entry->head.size();
            entry->head.append(chunk, size_t(got));
            if (headComplete(entry->head, from)) return handOver(entry);
            if (entry->head.size() >= kMaxHeadBytes) return drop(entry);
        }
    }

    // The connection leaves the arriving ones; its descriptor stays open.
    Arriving release(Entry entry) {
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, entry->sock, nullptr);
        bySocket_.erase(entry->sock);
        Arriving connection = std::move(*entry);
        arriving_.erase(entry);
        std::lock_guard lock(server_.mutex_);
        --server_.arrivingCount_;
        return connection;
    }

    void drop(Entry entry) {
        Arriving connection = release(entry);
        ::close(connection.sock);
        server_.countOut(connection.client);
    }

    void handOver(Entry entry) {
        Arriving connection = release(entry);
        {
            std::lock_guard lock(server_.mutex_);
            if (server_.waitingCount_ < std::max(1, server_.limits_.arrivingConnections)) {
                ++server_.waitingCount_;
                pool_.enqueue([server = &server_, c = std::move(connection)]() mutable {
                    server->answer(c.sock, std::move(c.client), c.accepted, std::move(c.head));
                });
                return;
            }
        }
        refuseBusy(connection.sock);
        server_.countOut(connection.client);
    }

    BoundedServer& server_;
    GrowingPool& pool_;
    int epoll_;
    std::list<Arriving> arriving_;
    std::unordered_map<int, Entry> bySocket_;
};

BoundedServer::BoundedServer() : stopFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

BoundedServer::~BoundedServer() {
    if (listenFd_ >= 0) ::close(listenFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
}

void BoundedServer::setLimits(const ConnectionLimits& limits) { limits_ = limits; }

int BoundedServer::bind(const std::string& host, int port) {
    uint64_t stops = 0;
    [[maybe_unused]] const auto cleared = ::read(stopFd_, &stops, sizeof stops);
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    for (addrinfo* a = found; a && listenFd_ < 0; a = a->ai_next) {
        const int sock = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (sock < 0) continue;
        // Address reuse only: a second server must not share a port that one already serves.
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(sock, a->ai_addr, a->ai_addrlen) == 0 && ::listen(sock, SOMAXCONN) == 0) {
            listenFd_ = sock;
        } else {
            ::close(sock);
        }
    }
    ::freeaddrinfo(found);
    if (listenFd_ < 0) return -1;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    std::string ip;
    int bound = -1;
    if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        numericEndpoint(address, length, ip, bound);
    listening_ = bound > 0;
    // The library writes a reply's content only while it sees a listening socket.
    svr_sock_ = listenFd_;
    return bound > 0 ? bound : -1;
}

void BoundedServer::serve() {
    {
        GrowingPool pool(size_t(std::max(1, limits_.workers)));
        {
            Acceptor acceptor(*this, pool);
            acceptor.run();
        }
        // Replies being written end here; the workers see the stop and let go of their clients,
        // and requests still waiting for one are not begun.
        svr_sock_ = INVALID_SOCKET;
    }
    listening_ = false;
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
}

void BoundedServer::stop() {
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(stopFd_, &one, sizeof one);
}

int BoundedServer::openConnections() {
    std::lock_guard lock(mutex_);
    return arrivingCount_ + waitingCount_ + answeringCount_;
}

void BoundedServer::countIn(const std::string& client) {
    std::lock_guard lock(mutex_);
    ++connectionsByClient_[client];
}

void BoundedServer::countOut(const std::string& client) {
    std::lock_guard lock(mutex_);
    auto count = connectionsByClient_.find(client);
    if (count != connectionsByClient_.end() && --count->second <= 0) connectionsByClient_.erase(count);
}

void BoundedServer::answer(int sock, std::string client, Clock::time_point accepted, std::string head) {
    {
        std::lock_guard lock(mutex_);
        --waitingCount_;
        ++answeringCount_;
    }
    pollfd stopped{stopFd_, POLLIN, 0};
    if (::poll(&stopped, 1, 0) == 0) {
        ConnectionStream stream(sock, stopFd_, limits_,
                                std::chrono::seconds(write_timeout_sec_) + std::chrono::microseconds(write_timeout_usec_),
                                accepted, std::move(head));
        bool closed = false;
        // One request per connection: a kept-alive idle connection would hold a worker for nothing.
        process_request(stream, true, closed, [&](httplib::Request&) { stream.headersArrived(); });
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    {
        std::lock_guard lock(mutex_);
        --answeringCount_;
    }
    countOut(client);
}

}  // namespace devserver
