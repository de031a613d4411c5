#include "devserver/DevServer.h"

#include "Area.h"
#include "ServiceArea.h"
#include "StaticArea.h"

#include "base/FileManager.h"
#include "base/Log.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#ifndef VISTREL_DEVSERVER_DATA_DIR
#define VISTREL_DEVSERVER_DATA_DIR "tools/devserver/data"
#endif

namespace devserver {

namespace {

std::string normalisedPath(const std::string& path) {
    return path.empty() || path.front() != '/' ? "/" + path : path;
}

std::string firstValue(const base::QueryItems& items, const std::string& name) {
    for (const auto& [key, value] : items) {
        if (key == name) return value;
    }
    return {};
}

const char* const kErrorPage =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>502 Bad Gateway</title></head>\n"
    "<body><h1>502 Bad Gateway</h1><p>服务器暂时无法处理您的请求，请稍后再试。</p></body></html>\n";

}  // namespace

std::string LoggedRequest::queryValue(const std::string& name) const { return firstValue(query, name); }
std::string LoggedRequest::formValue(const std::string& name) const { return firstValue(form, name); }
bool LoggedRequest::hasQuery(const std::string& name) const {
    return std::any_of(query.begin(), query.end(), [&](const auto& item) { return item.first == name; });
}

struct DevServer::Impl {
    std::string dataDir;
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> listenerDone{false};
    std::string host;
    int port = 0;
    std::vector<std::unique_ptr<Area>> areas;
    std::vector<Route> routes;

    mutable std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::vector<LoggedRequest> log;
    int handling = 0;
    int peakHandling = 0;
    std::map<std::string, std::pair<Fault, double>> faults;

    std::string baseURL() const { return "http://" + host + ":" + std::to_string(port) + "/"; }

    Exchange makeExchange(const httplib::Request& req) const {
        Exchange exchange;
        LoggedRequest& r = exchange.request;
        r.method = req.method;
        r.path = req.path;
        // The raw target keeps the query exactly as sent, in order.
        const auto mark = req.target.find('?');
        if (mark != std::string::npos) r.query = base::parseQuery(req.target.substr(mark + 1), true);
        r.contentType = req.get_header_value("Content-Type");
        r.userAgent = req.get_header_value("User-Agent");
        r.bodySize = req.body.size();
        if (r.contentType.rfind("application/x-www-form-urlencoded", 0) == 0) {
            r.form = base::parseQuery(req.body, true);
        }
        for (const auto& [name, part] : req.files) {
            if (part.filename.empty()) {
                r.form.emplace_back(name, part.content);
            } else {
                r.files.push_back({name, part.filename, part.content_type, part.content.size()});
                exchange.fileData.push_back(part.content);
                r.bodySize += part.content.size();
            }
        }
        exchange.body = req.body;
        for (const auto& [name, value] : req.headers) {
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            exchange.headers.emplace(std::move(lower), value);
        }
        exchange.baseURL = baseURL();
        return exchange;
    }

    const Route* routeFor(const std::string& path) const {
        for (const auto& route : routes) {
            if (route.prefix ? path.rfind(route.path, 0) == 0 : path == route.path) return &route;
        }
        return nullptr;
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mutex);
            peakHandling = std::max(peakHandling, ++handling);
        }
        handleCounted(req, res);
        std::lock_guard lock(mutex);
        --handling;
    }

    void handleCounted(const httplib::Request& req, httplib::Response& res) {
        Exchange exchange = makeExchange(req);
        std::pair<Fault, double> fault{Fault::None, 0};
        {
            std::lock_guard lock(mutex);
            log.push_back(exchange.request);
            if (auto it = faults.find(exchange.request.path); it != faults.end()) fault = it->second;
        }
        switch (fault.first) {
            case Fault::Delay: {
                std::unique_lock lock(mutex);
                stopped.wait_for(lock, std::chrono::duration<double>(fault.second), [this] { return stopping; });
                break;
            }
            case Fault::DropConnection:
                // Headers go out, then the connection closes before the promised body.
                res.set_content_provider(
                    64, "application/json; charset=utf-8", [](size_t, size_t, httplib::DataSink&) { return false; });
                return;
            case Fault::NotJson:
                res.set_content(kErrorPage, "text/html; charset=utf-8");
                return;
            case Fault::EmptyBody:
                res.set_content("", "text/html; charset=utf-8");
                return;
            default:
                break;
        }
        const Route* route = routeFor(exchange.request.path);
        Reply reply = route ? route->handler(exchange) : Reply::notFound();
        if (fault.first == Fault::ResultFalse) {
            auto parsed = base::json::parse(reply.body);
            base::Json refused = parsed && parsed->is_object() ? *parsed : base::Json::object();
            refused["result"] = false;
            reply = Reply::json(refused);
        }
        res.status = reply.status;
        res.set_content(reply.body, reply.contentType);
    }
};

DevServer::DevServer(std::string dataDir) : impl_(std::make_unique<Impl>()) {
    impl_->dataDir = dataDir.empty() ? defaultDataDir() : std::move(dataDir);
}

DevServer::~DevServer() { stop(); }

std::string DevServer::defaultDataDir() {
    if (const char* env = std::getenv("VISTREL_DEVSERVER_DATA"); env && *env) return env;
    return VISTREL_DEVSERVER_DATA_DIR;
}

bool DevServer::start(int port, const std::string& host) {
    if (isRunning()) return true;
    Impl& impl = *impl_;
    auto service = std::make_unique<ServiceArea>(base::files::join(impl.dataDir, "service"));
    if (!service->load()) return false;
    impl.areas.clear();
    impl.areas.push_back(std::move(service));
    impl.areas.push_back(std::make_unique<StaticArea>(base::files::join(impl.dataDir, "static"), "/static/"));
    impl.routes.clear();
    for (auto& area : impl.areas) {
        for (auto& route : area->routes()) impl.routes.push_back(std::move(route));
    }

    auto handler = [&impl](const httplib::Request& req, httplib::Response& res) { impl.handle(req, res); };
    impl.server.Post(".*", handler);
    impl.server.Get(".*", handler);
    impl.server.Put(".*", handler);
    // One request per connection: an idle kept-alive connection would hold stop() up until it times out.
    impl.server.set_keep_alive_max_count(1);
    impl.server.set_payload_max_length(size_t(256) << 20);
    // Address reuse only: a second server must not share a port that one already serves.
    impl.server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });

    impl.host = host;
    if (port == 0) {
        impl.port = impl.server.bind_to_any_port(host);
    } else {
        impl.port = impl.server.bind_to_port(host, port) ? port : -1;
    }
    if (impl.port <= 0) {
        base::log::error("devserver: cannot bind " + host + ":" + std::to_string(port));
        return false;
    }
    {
        std::lock_guard lock(impl.mutex);
        impl.stopping = false;
    }
    // The socket already listens: clients may connect before the accept loop has started.
    impl.listenerDone = false;
    impl.thread = std::thread([&impl] {
        impl.server.listen_after_bind();
        impl.listenerDone = true;
    });
    return true;
}

void DevServer::stop() {
    Impl& impl = *impl_;
    if (!impl.thread.joinable()) return;
    {
        std::lock_guard lock(impl.mutex);
        impl.stopping = true;
    }
    impl.stopped.notify_all();
    // Stopping before the accept loop runs would be missed by it.
    while (!impl.server.is_running() && !impl.listenerDone) std::this_thread::yield();
    impl.server.stop();
    impl.thread.join();
}

bool DevServer::isRunning() const { return impl_->thread.joinable() && impl_->server.is_running(); }
int DevServer::port() const { return impl_->port; }
std::string DevServer::baseURL() const { return impl_->baseURL(); }

void DevServer::setFault(const std::string& path, Fault fault, double delaySeconds) {
    std::lock_guard lock(impl_->mutex);
    if (fault == Fault::None) {
        impl_->faults.erase(normalisedPath(path));
    } else {
        impl_->faults[normalisedPath(path)] = {fault, delaySeconds};
    }
}

void DevServer::clearFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}

std::vector<LoggedRequest> DevServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

std::vector<LoggedRequest> DevServer::requestsTo(const std::string& path) const {
    const std::string wanted = normalisedPath(path);
    std::vector<LoggedRequest> found;
    for (auto& r : requests()) {
        if (r.path == wanted) found.push_back(std::move(r));
    }
    return found;
}

void DevServer::clearLog() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
    impl_->peakHandling = impl_->handling;
}

int DevServer::peakConcurrentRequests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->peakHandling;
}

}  // namespace devserver
