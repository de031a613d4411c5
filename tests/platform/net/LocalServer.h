#pragma once
// A loopback HTTP server a test fills with bodies of its own, for what the stand-in server has no
// reason to serve: large bodies, error statuses, and replies that stop half-way (or before the
// first byte) until the test lets them go on. Counts the requests per path.

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class LocalServer {
public:
    LocalServer() {
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
        // A kept-alive connection would hold stop() up until it times out.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~LocalServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        while (!server_.is_running()) std::this_thread::yield();
        server_.stop();
        thread_.join();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // `stallAfter`: bytes sent before the reply waits for release(path).
    void serve(const std::string& path, std::string body, std::string type = "application/octet-stream",
               int status = 200, size_t stallAfter = std::string::npos) {
        std::lock_guard lock(mutex_);
        bodies_[path] = {std::move(body), std::move(type), status, stallAfter};
    }
    // Requests for `path` wait, before any byte of the reply, until release(path).
    void hold(const std::string& path) {
        std::lock_guard lock(mutex_);
        held_.insert(path);
    }
    void release(const std::string& path) {
        {
            std::lock_guard lock(mutex_);
            held_.erase(path);
            released_.insert(path);
        }
        changed_.notify_all();
    }
    // The "Range" headers of the requests for `path`, in order ("" for none).
    std::vector<std::string> ranges(const std::string& path) const {
        std::lock_guard lock(mutex_);
        auto it = ranges_.find(path);
        return it == ranges_.end() ? std::vector<std::string>{} : it->second;
    }
    int hits(const std::string& path) const {
        std::lock_guard lock(mutex_);
        auto it = hits_.find(path);
        return it == hits_.end() ? 0 : it->second;
    }

private:
    struct Body {
        std::string data;
        std::string type;
        int status = 200;
        size_t stallAfter = std::string::npos;
    };

    void waitForRelease(const std::string& path) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || released_.count(path) > 0; });
    }

    void answer(const httplib::Request& req, httplib::Response& res) {
        Body body;
        bool held = false;
        {
            std::lock_guard lock(mutex_);
            ++hits_[req.path];
            ranges_[req.path].push_back(req.get_header_value("Range"));
            auto it = bodies_.find(req.path);
            if (it == bodies_.end()) {
                res.status = 404;
                return;
            }
            body = it->second;
            held = held_.count(req.path) > 0;
        }
        if (held) waitForRelease(req.path);
        res.status = body.status;
        if (body.stallAfter == std::string::npos) {
            res.set_content(body.data, body.type);
            return;
        }
        const std::string path = req.path;
        res.set_content_provider(body.data.size(), body.type,
                                 [this, path, body](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset >= body.stallAfter) {
                                         waitForRelease(path);
                                         if (stopping()) return false;
                                     }
                                     const size_t end = offset < body.stallAfter ? body.stallAfter : body.data.size();
                                     return sink.write(body.data.data() + offset, end - offset);
                                 });
    }
    bool stopping() const {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::map<std::string, Body> bodies_;
    std::set<std::string> held_;
    std::set<std::string> released_;
    std::map<std::string, int> hits_;
    std::map<std::string, std::vector<std::string>> ranges_;
};

}  // namespace testsupport
