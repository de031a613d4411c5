#include "BoundedServer.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <chrono>
#include <cstring>
#include <deque>
#include <thread>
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

// One connection's socket, read within the time its request is allowed: the request line and the
// headers within `arrivalSeconds` of the connection; then the body within its own grace of
// `arrivalSeconds` plus a second for every `minBodyBytesPerSecond` that arrived, and never with a
// silence longer than `arrivalSeconds`. Every wait also ends when the server stops.
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(socket_t sock, int stopFd, const ConnectionLimits& limits, Clock::duration writeTimeout)
        : sock_(sock), stopFd_(stopFd), limits_(limits), writeTimeout_(writeTimeout), start_(Clock::now()) {}

    // The library has read the request line and the headers; what is read next is the body.
    void headersArrived() { phase_ = Phase::AwaitingBody; }

    bool is_readable() const override { return bufferStart_ < bufferEnd_ || await(POLLIN, readDeadline()); }
    bool is_writable() const override { return await(POLLOUT, Clock::now() + writeTimeout_); }

    ssize_t read(char* ptr, size_t size) override {
        if (phase_ == Phase::AwaitingBody) {
            // The body's clock starts when someone reads it, not while a handler holds it back.
            phase_ = Phase::Body;
            bodyStart_ = Clock::now();
        }
        if (bufferStart_ == bufferEnd_) {
            if (size >= buffer_.size()) return receive(ptr, size);
            const ssize_t got = receive(buffer_.data(), buffer_.size());
            if (got <= 0) return got;
            bufferStart_ = 0;
            bufferEnd_ = size_t(got);
        }
        const size_t n = std::min(size, bufferEnd_ - bufferStart_);
        std::memcpy(ptr, buffer_.data() + bufferStart_, n);
        bufferStart_ += n;
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t sent;
        do {
            sent = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent;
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
        if (!await(POLLIN, readDeadline())) return -1;
        ssize_t got;
        do {
            got = ::recv(sock_, into, size, 0);
        } while (got < 0 && errno == EINTR);
        if (got > 0) (phase_ == Phase::Head ? headBytes_ : bodyBytes_) += size_t(got);
        return got;
    }

    socket_t sock_;
    int stopFd_;
    const ConnectionLimits& limits_;
    Clock::duration writeTimeout_;
    Clock::time_point start_;
    Clock::time_point bodyStart_;
    Phase phase_ = Phase::Head;
    size_t headBytes_ = 0;
    uint64_t bodyBytes_ = 0;
    std::array<char, 4096> buffer_{};
    size_t bufferStart_ = 0;
    size_t bufferEnd_ = 0;
};

// Workers made as connections need them, up to `limit`, and kept for the next ones: a server that
// serves a handful of connections at a time starts a handful of threads.
class GrowingPool final : public httplib::TaskQueue {
public:
    explicit GrowingPool(size_t limit) : limit_(limit) {}

    void enqueue(std::function<void()> fn) override {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(fn));
        if (idle_ < jobs_.size() && threads_.size() < limit_) {
            threads_.emplace_back([this] { work(); });
        } else {
            wake_.notify_one();
        }
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            shuttingDown_ = true;
        }
        wake_.notify_all();
        for (auto& thread : threads_) thread.join();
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

BoundedServer::BoundedServer() : stopFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) { setLimits({}); }

BoundedServer::~BoundedServer() {
    if (stopFd_ >= 0) ::close(stopFd_);
}

void BoundedServer::setLimits(const ConnectionLimits& limits) {
    limits_ = limits;
    const size_t workers = size_t(std::max(1, limits.workers));
    new_task_queue = [workers] { return new GrowingPool(workers); };
}

void BoundedServer::abandonConnections() {
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(stopFd_, &one, sizeof one);
}

void BoundedServer::rearm() {
    uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(stopFd_, &count, sizeof count);
}

int BoundedServer::openConnections() {
    std::lock_guard lock(mutex_);
    return int(open_.size());
}

bool BoundedServer::admit(std::list<Connection>::iterator connection) {
    int& count = connectionsByClient_[connection->client];
    if (count >= limits_.connectionsPerClient) {
        auto oldest = std::find_if(open_.begin(), connection, [&](const Connection& c) {
            return c.client == connection->client && c.arriving;
        });
        if (oldest == connection) return false;
        // Its worker sees the connection end and lets go of it.
        ::shutdown(oldest->sock, SHUT_RDWR);
        oldest->arriving = false;
    }
    ++count;
    return true;
}

void BoundedServer::release(std::list<Connection>::iterator connection) {
    auto count = connectionsByClient_.find(connection->client);
    if (count != connectionsByClient_.end() && --count->second <= 0) connectionsByClient_.erase(count);
    open_.erase(connection);
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
    std::string client;
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        int port = 0;
        if (::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            numericEndpoint(address, length, client, port);
    }
    std::list<Connection>::iterator self;
    bool admitted;
    {
        std::lock_guard lock(mutex_);
        self = open_.insert(open_.end(), Connection{sock, client});
        admitted = admit(self);
        if (!admitted) open_.erase(self);
    }
    bool served = false;
    if (admitted) {
        ConnectionStream stream(sock, stopFd_, limits_,
                                std::chrono::seconds(write_timeout_sec_) + std::chrono::microseconds(write_timeout_usec_));
        bool closed = false;
        // One request per connection: a kept-alive idle connection would hold a worker for nothing.
        served = process_request(stream, true, closed, [&](httplib::Request&) {
            stream.headersArrived();
            std::lock_guard lock(mutex_);
            self->arriving = false;
        });
        std::lock_guard lock(mutex_);
        release(self);
    } else {
        // Said without waiting: a client that holds this many connections may not read it.
        static constexpr char kBusy[] =
            "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 21\r\n"
            "Retry-After: 1\r\nConnection: close\r\n\r\ntoo many connections\n";
        ::send(sock, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

}  // namespace devserver
