#include "devserver/DevServer.h"

#include "Area.h"
#include "CloudStoreArea.h"
#include "FeedbackArea.h"
#include "ServiceArea.h"
#include "StaticArea.h"

#include "base/FileManager.h"
#include "base/Log.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

// A Host header as a client may send it: a name or address with an optional port, nothing that
// could break out of an address.
bool isPlainHost(const std::string& host) {
    return !host.empty() && host.size() < 256 && std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

std::string makeTemporaryStore() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vistrel-store-XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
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
    std::string storeDir;
    bool temporaryStore = false;
    CloudStoreArea* store = nullptr;  // one of `areas`
    ServiceArea* service = nullptr;   // one of `areas`
    std::pair<StoreFault, int> storeFault{StoreFault::None, 0};  // kept for a store made later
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
    std::map<std::string, Reply> replyBodies;

    std::string baseURL() const { return "http://" + host + ":" + std::to_string(port) + "/"; }

    Exchange makeExchange(const httplib::Request& req, const std::string& body) const {
        Exchange exchange;
        LoggedRequest& r = exchange.request;
        r.method = req.method;
        r.path = req.path;
        // The raw target keeps the query exactly as sent, in order.
        const auto mark = req.target.find('?');
        if (mark != std::string::npos) r.query = base::parseQuery(req.target.substr(mark + 1), true);
        r.contentType = req.get_header_value("Content-Type");
        r.userAgent = req.get_header_value("User-Agent");
        r.bodySize = body.size();
        if (r.contentType.rfind("application/x-www-form-urlencoded", 0) == 0) {
            r.form = base::parseQuery(body, true);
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
        exchange.body = body;
        for (const auto& [name, value] : req.headers) {
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            exchange.headers.emplace(std::move(lower), value);
        }
        const std::string host = req.get_header_value("Host");
        exchange.baseURL = isPlainHost(host) ? "http://" + host + "/" : baseURL();
        return exchange;
    }

    const Route* routeFor(const std::string& path) const {
        for (const auto& route : routes) {
            if (route.prefix ? path.rfind(route.path, 0) == 0 : path == route.path) return &route;
        }
        return nullptr;
    }

    void handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
        {
            std::lock_guard lock(mutex);
            peakHandling = std::max(peakHandling, ++handling);
        }
        handleCounted(req, res, reader);
        std::lock_guard lock(mutex);
        --handling;
    }

    void handleCounted(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
        if (req.path == kAdminPath) return admin(req, res);
        const Route* route = routeFor(req.path);
        if (reader && route && route->streamingHandler) return stream(req, res, *reader, *route);
        std::string body = req.body;
        if (reader) {
            (*reader)([&body](const char* data, size_t size) {
                body.append(data, size);
                return true;
            });
        }
        Exchange exchange = makeExchange(req, body);
        std::pair<Fault, double> fault{Fault::None, 0};
        std::optional<Reply> replyBody;
        {
            std::lock_guard lock(mutex);
            log.push_back(exchange.request);
            if (auto it = faults.find(exchange.request.path); it != faults.end()) fault = it->second;
            if (auto it = replyBodies.find(exchange.request.path); it != replyBodies.end()) replyBody = it->second;
        }
        switch (fault.first) {
            case Fault::Delay: {
                std::unique_lock lock(mutex);
                stopped.wait_for(lock, std::chrono::duration<double>(fault.second), [this] { return stopping; });
                break;
            }
            case Fault::DropConnection:
                return send(req, res, Reply::dropped());
            case Fault::NotJson:
                res.set_content(kErrorPage, "text/html; charset=utf-8");
                return;
            case Fault::EmptyBody:
                res.set_content("", "text/html; charset=utf-8");
                return;
            default:
                break;
        }
        Reply reply = replyBody ? *replyBody : route ? route->handler(exchange) : Reply::notFound();
        if (fault.first == Fault::ResultFalse) {
            auto parsed = base::json::parse(reply.body);
            base::Json refused = parsed && parsed->is_object() ? *parsed : base::Json::object();
            refused["result"] = false;
            reply = Reply::json(refused);
        }
        if (fault.first == Fault::Oversized) {
            const size_t bytes = size_t(fault.second * (1 << 20));
            const std::string head = "{\"result\":true,\"data\":\"", tail = "\"}";
            reply = Reply::json(base::Json::object());
            reply.body = head + std::string(bytes - std::min(bytes, head.size() + tail.size()), 'x') + tail;
        }
        if (fault.first == Fault::Trickle) {
            res.status = reply.status;
            trickle(res, std::move(reply), fault.second);
            return;
        }
        send(req, res, reply);
    }

    // A body handed to its route as it arrives; the request is logged once it has been read.
    void stream(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader,
                const Route& route) {
        Exchange exchange = makeExchange(req, {});
        size_t received = 0;
        BodyReader bodyReader = [&](const std::function<bool(const char*, size_t)>& receive) {
            return reader([&](const char* data, size_t size) {
                received += size;
                return receive(data, size);
            });
        };
        Reply reply = route.streamingHandler(exchange, bodyReader);
        exchange.request.bodySize = received;
        {
            std::lock_guard lock(mutex);
            log.push_back(exchange.request);
        }
        send(req, res, reply);
    }

    static void send(const httplib::Request& req, httplib::Response& res, const Reply& reply) {
        if (reply.dropConnection) {
            // Headers go out, then the connection closes before the promised body.
            res.set_content_provider(
                64, "application/json; charset=utf-8", [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        if (reply.filePath.empty()) {
            res.status = reply.status;
            res.set_content(reply.body, reply.contentType);
            return;
        }
        sendFile(req, res, reply);
    }

    // A file goes out as it is read, whatever its size; a single range is answered 206.
    static void sendFile(const httplib::Request& req, httplib::Response& res, const Reply& reply) {
        const auto size = base::files::fileSize(reply.filePath);
        if (!size) {
            const Reply missing = Reply::notFound();
            res.status = missing.status;
            res.set_content(missing.body, missing.contentType);
            return;
        }
        res.set_header("Accept-Ranges", "bytes");
        if (req.ranges.size() > 1) {
            // Several ranges at once: the whole file, which a client must accept.
            res.status = 200;
        } else if (req.ranges.size() == 1) {
            auto [first, last] = req.ranges.front();
            if (first < 0) {  // a suffix: the last `last` bytes
                first = last >= ssize_t(*size) ? 0 : ssize_t(*size) - last;
                last = ssize_t(*size) - 1;
            } else if (last < 0 || last >= ssize_t(*size)) {
                last = ssize_t(*size) - 1;
            }
            if (first >= ssize_t(*size) || first > last) {
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(*size));
                res.set_content("", "text/plain");
                return;
            }
            res.status = 206;
        } else {
            res.status = 200;
        }
        auto in = std::make_shared<std::ifstream>(reply.filePath, std::ios::binary);
        res.set_content_provider(
            size_t(*size), reply.contentType, [in](size_t offset, size_t length, httplib::DataSink& sink) {
                std::vector<char> buffer(std::min<size_t>(length, 1 << 16));
                in->clear();
                in->seekg(std::streamoff(offset));
                in->read(buffer.data(), std::streamsize(buffer.size()));
                const auto got = in->gcount();
                return got > 0 && sink.write(buffer.data(), size_t(got));
            });
    }

    void admin(const httplib::Request& req, httplib::Response& res) {
        auto answer = [&res](int status, const std::string& text) {
            res.status = status;
            res.set_content(text + "\n", "text/plain; charset=utf-8");
        };
        if (req.method != "POST") return answer(405, "POST only");
        if (req.get_param_value("clear") == "1") {
            std::lock_guard lock(mutex);
            faults.clear();
            replyBodies.clear();
            if (store) store->setFault(StoreFault::None, 0);
            return answer(200, "cleared");
        }
        if (req.has_param("store")) {
            auto fault = storeFaultNamed(req.get_param_value("store"));
            if (!fault || !store) return answer(400, "unknown store fault");
            store->setFault(*fault, std::atoi(req.get_param_value("parts").c_str()));
            return answer(200, "store fault set");
        }
        auto fault = faultNamed(req.get_param_value("fault"));
        const std::string path = req.get_param_value("path");
        if (!fault || path.empty()) return answer(400, "unknown fault or no path");
        const std::string seconds = req.get_param_value("seconds");
        const double delay = seconds.empty() ? 11 : std::strtod(seconds.c_str(), nullptr);
        std::lock_guard lock(mutex);
        if (*fault == Fault::None) {
            faults.erase(normalisedPath(path));
        } else {
            faults[normalisedPath(path)] = {*fault, delay};
        }
        return answer(200, "fault set");
    }

    // A server that keeps a connection alive with a few bytes now and then: a piece every tenth of
    // a second until `seconds` have passed (leading spaces, which JSON allows, fill a short body).
    void trickle(httplib::Response& res, Reply reply, double seconds) {
        static constexpr double kGap = 0.1;
        const size_t pieces = std::max<size_t>(1, size_t(seconds / kGap));
        const size_t padding = pieces > reply.body.size() ? pieces - reply.body.size() : 0;
        auto body = std::make_shared<std::string>(std::string(padding, ' ') + reply.body);
        const size_t piece = (body->size() + pieces - 1) / pieces;
        auto provide = [this, body, piece](size_t offset, httplib::DataSink& sink) {
            {
                std::unique_lock lock(mutex);
                if (stopped.wait_for(lock, std::chrono::duration<double>(kGap), [this] { return stopping; }))
                    return false;
            }
            if (offset >= body->size()) {
                sink.done();
                return true;
            }
            return sink.write(body->data() + offset, std::min(piece, body->size() - offset));
        };
        res.set_chunked_content_provider(reply.contentType, provide);
    }
};

DevServer::DevServer(std::string dataDir, std::string storeDir) : impl_(std::make_unique<Impl>()) {
    impl_->dataDir = dataDir.empty() ? defaultDataDir() : std::move(dataDir);
    impl_->storeDir = std::move(storeDir);
}

DevServer::~DevServer() {
    stop();
    if (impl_->temporaryStore) base::files::remove(impl_->storeDir);
}

std::string DevServer::defaultDataDir() {
    if (const char* env = std::getenv("VISTREL_DEVSERVER_DATA"); env && *env) return env;
    return VISTREL_DEVSERVER_DATA_DIR;
}

bool DevServer::start(int port, const std::string& host) {
    if (isRunning()) return true;
    Impl& impl = *impl_;
    if (impl.storeDir.empty()) {
        impl.storeDir = makeTemporaryStore();
        impl.temporaryStore = !impl.storeDir.empty();
    }
    impl.areas.clear();
    impl.store = nullptr;
    auto store = std::make_unique<CloudStoreArea>(
        impl.storeDir, base::files::join(impl.dataDir, "static/clips/clip01.mp4"),
        [&impl](const std::string& key) -> std::optional<CloudStoreArea::KnownVideo> {
            return impl.service ? impl.service->videoWithKey(key) : std::nullopt;
        });
    if (!store->open()) return false;
    store->setFault(impl.storeFault.first, impl.storeFault.second);
    auto service = std::make_unique<ServiceArea>(base::files::join(impl.dataDir, "service"), store.get());
    if (!service->load()) return false;
    impl.service = service.get();
    impl.store = store.get();
    impl.areas.push_back(std::move(service));
    impl.areas.push_back(std::move(store));
    impl.areas.push_back(std::make_unique<StaticArea>(base::files::join(impl.dataDir, "static"), "/static/"));
    impl.areas.push_back(std::make_unique<FeedbackArea>(base::files::join(impl.dataDir, "static")));
    impl.routes.clear();
    for (auto& area : impl.areas) {
        for (auto& route : area->routes()) impl.routes.push_back(std::move(route));
    }

    auto handler = [&impl](const httplib::Request& req, httplib::Response& res) { impl.handle(req, res, nullptr); };
    auto reading = [&impl](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        impl.handle(req, res, &reader);
    };
    impl.server.Post(".*", handler);
    impl.server.Get(".*", handler);
    impl.server.Put(".*", reading);
    // One request per connection: an idle kept-alive connection would hold stop() up until it times out.
    impl.server.set_keep_alive_max_count(1);
    // Gathered bodies stay small; a store part streams to disk and may be as long as a part can be.
    impl.server.set_payload_max_length(size_t(1) << 30);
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
    if (impl.store) impl.store->shutdown();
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
    impl_->replyBodies.clear();
}

void DevServer::setReplyBody(const std::string& path, std::string body) {
    if (body.empty()) {
        std::lock_guard lock(impl_->mutex);
        impl_->replyBodies.erase(normalisedPath(path));
        return;
    }
    setReply(path, 200, "application/json; charset=utf-8", std::move(body));
}

void DevServer::setReply(const std::string& path, int status, std::string contentType, std::string body) {
    std::lock_guard lock(impl_->mutex);
    impl_->replyBodies[normalisedPath(path)] = Reply(status, std::move(contentType), std::move(body));
}

void DevServer::setStoreFault(StoreFault fault, int count) {
    impl_->storeFault = {fault, count};
    if (impl_->store) impl_->store->setFault(fault, count);
}

void DevServer::setStoreReply(StoreReplyKind kind, int status, std::string body, int count) {
    if (impl_->store) impl_->store->setReply(kind, status, std::move(body), count);
}

std::string DevServer::issueUploadToken(const std::string& key, int64_t lifetimeSeconds) const {
    return impl_->store ? impl_->store->issueToken(key, lifetimeSeconds) : std::string();
}

bool DevServer::hasStoredObject(const std::string& key) const { return impl_->store && impl_->store->hasObject(key); }

std::string DevServer::storedObjectPath(const std::string& key) const {
    return impl_->store ? impl_->store->objectPath(key) : std::string();
}

std::string DevServer::storeDir() const { return impl_->storeDir; }

std::optional<Fault> DevServer::faultNamed(const std::string& name) {
    static const std::map<std::string, Fault> names = {{"none", Fault::None},       {"delay", Fault::Delay},
                                                       {"drop", Fault::DropConnection}, {"notjson", Fault::NotJson},
                                                       {"empty", Fault::EmptyBody},   {"resultfalse", Fault::ResultFalse},
                                                       {"trickle", Fault::Trickle},   {"oversized", Fault::Oversized}};
    auto it = names.find(name);
    return it == names.end() ? std::nullopt : std::optional<Fault>(it->second);
}

std::optional<StoreFault> DevServer::storeFaultNamed(const std::string& name) {
    static const std::map<std::string, StoreFault> names = {{"none", StoreFault::None},
                                                            {"refuse", StoreFault::Refuse},
                                                            {"drop", StoreFault::DropAfterParts},
                                                            {"stall", StoreFault::Stall}};
    auto it = names.find(name);
    return it == names.end() ? std::nullopt : std::optional<StoreFault>(it->second);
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
