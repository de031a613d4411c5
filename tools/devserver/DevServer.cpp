/*
 * Runs the development server. start() builds the service, store, static and feedback areas,
 * gathers their routes and serves them from a BoundedServer thread; stop() wakes every wait and
 * joins that thread. Each request is first screened by refusalBeforeBody, then Impl::handle either
 * answers the admin path, streams a PUT body to its route, or gathers the body within its limit,
 * makes an Exchange, logs it and applies any fault or canned reply for its path before the route
 * answers. The request log, faults, canned replies, handling counters and the stopping flag are
 * shared under Impl::mutex by request threads and the controlling calls. Settings made before
 * start are kept in Impl and handed to the areas start makes.
 */
#include "devserver/DevServer.h"

#include "Area.h"
#include "BoundedServer.h"
#include "CloudStoreArea.h"
#include "Digest.h"
#include "FeedbackArea.h"
#include "Multipart.h"
#include "ServerNames.h"
#include "ServiceArea.h"
#include "StaticArea.h"
#include "WorkFolder.h"

#include "base/FileManager.h"
#include "base/Log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#ifndef VISTREL_DEVSERVER_DATA_DIR
// Used when neither the constructor nor the environment names a data folder; a build may define
// its own.
#define VISTREL_DEVSERVER_DATA_DIR "tools/devserver/data"
#endif

namespace devserver {

namespace {

// Paths in faults, canned replies and log searches are keyed with a leading "/": "ping" and
// "/ping" name the same entry, and an empty path becomes "/".
std::string normalisedPath(const std::string& path) {
    return path.empty() || path.front() != '/' ? "/" + path : path;
}

// The value of the first item named `name`, or empty when there is none, so a missing item and an
// empty value read alike.
std::string firstValue(const base::QueryItems& items, const std::string& name) {
    for (const auto& [key, value] : items) {
        if (key == name) return value;
    }
    return {};
}

// The names of the folders a server makes in $TMPDIR: one per run, and a store that lasts as long as
// its object when none is given.
const char* const kWorkPrefix = "vistrel-devserver";
const char* const kStorePrefix = "vistrel-store";

// A store part streams to disk; it may be this long.
constexpr size_t kMaxStreamedBodyBytes = size_t(1) << 30;
// Paths under this prefix go to admin() only while admin is enabled; otherwise they are routed
// like any other path.
const std::string kAdminPrefix = "/__admin/";

// A request says how long its body is, or sends it in chunks; with neither it has none (rather
// than one that lasts until the connection closes).
bool hasBody(const httplib::Request& req) {
    return req.has_header("Content-Length") ||
           strcasecmp(req.get_header_value("Transfer-Encoding").c_str(), "chunked") == 0;
}

// A body sent with a content coding other than none.
bool isEncoded(const httplib::Request& req) {
    const std::string coding = req.get_header_value("Content-Encoding");
    // An empty coding, or "identity" in any case, counts as none.
    return !coding.empty() && strcasecmp(coding.c_str(), "identity") != 0;
}

// A browser names the page a request comes from. Only this server's own pages, or none (a command
// line, the app), may change how the server behaves: any other site's page could post a form here.
bool fromAnotherSite(const httplib::Request& req, const ServerNames& names) {
    const std::string site = req.get_header_value("Sec-Fetch-Site");
    // Any Sec-Fetch-Site other than "same-origin" or "none" marks another page. Without that
    // header the Origin alone decides, and a request with neither passes.
    if (!site.empty() && site != "same-origin" && site != "none") return true;
    return req.has_header("Origin") && !names.isOwnOrigin(req.get_header_value("Origin"));
}

// A body gathered within its bounds: the raw bytes, or a multipart form's fields, and its files
// written to disk as they arrive. The files an area did not keep go with it.
struct Body {
    // Declaring the moves makes Body move-only, so each spooled file belongs to one Body at a
    // time; a moved-from Body holds no paths and removes nothing.
    Body() = default;
    Body(Body&&) = default;
    Body& operator=(Body&&) = default;
    // Every path still listed is removed, whether the body was refused or handled.
    ~Body() {
        for (const auto& path : filePaths) std::remove(path.c_str());
    }

    // 0 when the body was taken; 400, 413 or 500 otherwise.
    int refusal = 0;  // the status answered when the body was not taken
    std::string raw;
    base::QueryItems fields;
    std::vector<LoggedFile> files;
    std::vector<std::string> filePaths;
};

// The library reads a multipart body through a parser of its own, which passes part headers over
// unseen: their bytes could not be counted. With another content type for the while, the same
// body comes through raw.
bool readRaw(const httplib::Request& req, const httplib::ContentReader& reader, const httplib::ContentReceiver& receive) {
    // The request is the library's own, not a constant one: it is handed on as constant only.
    auto& headers = const_cast<httplib::Request&>(req).headers;
    auto type = headers.find("Content-Type");
    // Without a Content-Type the library picks no multipart parser, so the body is read as it is.
    if (type == headers.end()) return reader(receive);
    const std::string kept = std::exchange(type->second, "application/octet-stream");
    const bool taken = reader(receive);
    // The type is restored after the read, so makeExchange and the log still see the multipart
    // type.
    type->second = kept;
    return taken;
}

// A multipart form: every byte counts toward the limit, and what is not a file's content (fields,
// names, part headers, delimiters) toward the form's own. Files go to `spoolDir` as they arrive.
Body gatherForm(const httplib::Request& req, const httplib::ContentReader& reader, const std::string& spoolDir) {
    Body body;
    const auto boundary = MultipartReader::boundaryOf(req.get_header_value("Content-Type"));
    // A multipart type without a boundary is refused 400 before any byte is read.
    if (!boundary) {
        body.refusal = 400;
        return body;
    }
    MultipartReader form(*boundary);
    // `total` counts every byte read and `fileBytes` only file contents; their difference is what
    // the form's own limit bounds.
    size_t total = 0, fileBytes = 0;
    std::ofstream file;
    bool spoolFailed = false;  // the server's disk, not the client, stopped the reading
    // The close reports a write failure found only at flush, so a full disk is caught even when
    // every write seemed to succeed.
    auto closeFile = [&] {
        if (!file.is_open()) return true;
        file.close();
        spoolFailed = spoolFailed || file.fail();
        return !spoolFailed;
    };
    const MultipartReader::Receiver receiver{
        [&](const MultipartReader::Part& part) {
            // A new part first closes the previous file; a part without a file name becomes a
            // field whose value the data callback fills.
            if (!closeFile()) return false;
            if (part.fileName.empty()) {
                body.fields.emplace_back(part.name, "");
                return true;
            }
            body.files.push_back({part.name, part.fileName, part.contentType, 0});
            // Spooled files get random names in the spool folder; the client's file name is kept
            // only in `files`.
            body.filePaths.push_back(base::files::join(spoolDir, randomHex(8)));
            file.open(body.filePaths.back(), std::ios::binary | std::ios::trunc);
            spoolFailed = !file;
            return !spoolFailed;
        },
        [&](const char* data, size_t size) {
            if (!file.is_open()) {
                // Field data goes to the last field added, which is the current part, since only
                // part starts add fields.
                body.fields.back().second.append(data, size);
                return true;
            }
            body.files.back().size += size;
            fileBytes += size;
            spoolFailed = !file.write(data, std::streamsize(size));
            return !spoolFailed;
        }};
    const bool taken = readRaw(req, reader, [&](const char* data, size_t size) {
        total += size;
        // With form limit F and picture limit P, a body may reach F + P bytes in all, but once
        // more than F of them are not file content it is refused, so a large text field cannot use
        // the picture's allowance.
        if (total > DevServer::kMaxFormBytes + DevServer::kMaxPictureBytes) {
            body.refusal = 413;
            return false;
        }
        if (!form.feed(data, size, receiver)) {
            // A parser refusal is the client's fault (400) unless a file write failed, which makes
            // it the server's (500).
            body.refusal = spoolFailed ? 500 : 400;
            return false;
        }
        if (total - fileBytes > DevServer::kMaxFormBytes) {
            body.refusal = 413;
            return false;
        }
        return true;
    });
    // A refusal found during the read is kept; otherwise a spool failure at close gives 500, a
    // read the client cut short 400, and a body that ended before its closing delimiter 400.
    if (!closeFile() && !body.refusal) body.refusal = 500;
    if (!taken && !body.refusal) body.refusal = 400;
    if (taken && !form.complete() && !body.refusal) body.refusal = 400;
    return body;
}

// `spoolDir` takes the files of a multipart body.
Body gather(const httplib::Request& req, const httplib::ContentReader& reader, size_t limit, const std::string& spoolDir) {
    // A request announcing no length and no chunks gets an empty Body with no refusal.
    if (!hasBody(req)) return {};
    if (req.is_multipart_form_data()) return gatherForm(req, reader, spoolDir);
    Body body;
    const bool taken = reader([&](const char* data, size_t size) {
        // Compares against the room left rather than a sum, which cannot overflow: with limit 10
        // and 8 bytes held, a 3-byte piece exceeds the 2 left and is refused 413.
        if (size > limit - body.raw.size()) {
            body.refusal = 413;
            return false;
        }
        body.raw.append(data, size);
        return true;
    });
    if (!taken && !body.refusal) body.refusal = 400;
    return body;
}

// An HTML page sent where a JSON reply is expected, for the NotJson fault.
const char* const kErrorPage =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>502 Bad Gateway</title></head>\n"
    "<body><h1>502 Bad Gateway</h1><p>服务器暂时无法处理您的请求，请稍后再试。</p></body></html>\n";

}  // namespace

std::string LoggedRequest::queryValue(const std::string& name) const { return firstValue(query, name); }
std::string LoggedRequest::formValue(const std::string& name) const { return firstValue(form, name); }
bool LoggedRequest::hasQuery(const std::string& name) const {
    return std::any_of(query.begin(), query.end(), [&](const auto& item) { return item.first == name; });
}

// An estimate of the memory an entry holds, used to bound the log in bytes: the object itself, two
// string objects plus the characters of each query or form item, and each file's record and names.
// Capacity beyond a string's size is not counted.
size_t LoggedRequest::footprint() const {
    auto itemsSize = [](const base::QueryItems& items) {
        size_t size = 0;
        for (const auto& [key, value] : items) size += sizeof(key) * 2 + key.size() + value.size();
        return size;
    };
    size_t size = sizeof(*this) + method.size() + path.size() + contentType.size() + userAgent.size() +
                  itemsSize(query) + itemsSize(form);
    for (const auto& file : files) size += sizeof(file) + file.name.size() + file.fileName.size() + file.contentType.size();
    return size;
}

struct DevServer::Impl {
    std::string dataDir;
    std::string storeDir;
    std::unique_ptr<WorkFolder> temporaryStore;  // holds storeDir when none was given
    // The files of bodies as they arrive, for one run.
    std::string workDir;
    std::unique_ptr<WorkFolder> workFolder;  // holds workDir
    CloudStoreArea* store = nullptr;  // one of `areas`
    ServiceArea* service = nullptr;   // one of `areas`
    std::pair<StoreFault, int> storeFault{StoreFault::None, 0};  // kept for a store made later
    // 0 keeps the store's own minimum, since setMinPartSize takes 0 as its default.
    uint64_t storeMinPartSize = 0;
    std::atomic<VersionOffer> versionOffer{VersionOffer::None};  // kept for a service made later
    BoundedServer server;
    // Read by request threads without the mutex, hence atomic.
    std::atomic<bool> adminEnabled{false};
    // Empty for the system clock; only a store made by start receives it.
    std::function<int64_t()> clock;
    std::thread thread;
    // 0 until a bind succeeds.
    int port = 0;
    ServerNames names;  // set at start, before the first request
    std::vector<std::unique_ptr<Area>> areas;
    std::vector<Route> routes;

    mutable std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    // Oldest first; `logBytes` is the sum of their footprints.
    std::deque<LoggedRequest> log;
    size_t logBytes = 0;
    size_t logEntryLimit = kLogEntries;
    size_t logByteLimit = kLogBytes;
    // `handling` counts requests in progress now; `peakHandling` is the most at once since the
    // last clearLog.
    int handling = 0;
    int peakHandling = 0;
    // Keyed by normalised path. The number with each fault means seconds for Delay and Trickle,
    // and mebibytes for Oversized.
    std::map<std::string, std::pair<Fault, double>> faults;
    // Canned replies by normalised path, answered instead of the route's handler.
    std::map<std::string, Reply> replyBodies;

    // Called with `mutex` held.
    void remember(const LoggedRequest& request) {
        // A limit of 0 entries keeps no log at all.
        if (logEntryLimit == 0) return;
        log.push_back(request);
        logBytes += log.back().footprint();
        trimLog();
    }
    void trimLog() {
        // The newest entry always stays, even when it alone exceeds the byte limit; older entries
        // go first until both limits hold.
        while (log.size() > 1 && (log.size() > logEntryLimit || logBytes > logByteLimit)) {
            logBytes -= log.front().footprint();
            log.pop_front();
        }
        if (logEntryLimit == 0 && !log.empty()) {
            log.clear();
            logBytes = 0;
        }
    }

    std::string baseURL() const { return names.baseURL(); }

    void setVersionOffer(VersionOffer offer) {
        // The offer is stored first, so a service made by a later start also gets it.
        versionOffer = offer;
        if (service) service->setVersionOffer(offer);
    }

    // What a run spooled goes with it: a process stopped and then killed leaves none.
    void removeWorkDir() {
        // Resetting the WorkFolder lets go of the run's folder; the path is cleared so nothing
        // later spools into a folder that is gone.
        workFolder.reset();
        workDir.clear();
    }

    Exchange makeExchange(const httplib::Request& req, Body& body) const {
        Exchange exchange;
        LoggedRequest& r = exchange.request;
        r.method = req.method;
        r.path = req.path;
        // The raw target keeps the query exactly as sent, in order.
        const auto mark = req.target.find('?');
        if (mark != std::string::npos) r.query = base::parseQuery(req.target.substr(mark + 1), true);
        r.contentType = req.get_header_value("Content-Type");
        r.userAgent = req.get_header_value("User-Agent");
        r.bodySize = body.raw.size();
        // A URL-encoded body is parsed into form fields, and its raw text is still kept as the
        // body.
        if (r.contentType.rfind("application/x-www-form-urlencoded", 0) == 0) {
            r.form = base::parseQuery(body.raw, true);
        }
        // Multipart fields follow any URL-encoded ones.
        for (auto& field : body.fields) r.form.push_back(std::move(field));
        // bodySize counts the raw bytes plus the sizes of spooled files.
        for (const auto& file : body.files) r.bodySize += file.size;
        r.files = std::move(body.files);
        // The paths are copied, not moved: the Body keeps them and removes whichever files still
        // lie there when the request ends.
        exchange.filePaths = body.filePaths;
        exchange.body = std::move(body.raw);
        for (const auto& [name, value] : req.headers) {
            // Header names are lower-cased, so areas look headers up in lowercase whatever case
            // the client sent.
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            exchange.headers.emplace(std::move(lower), value);
        }
        exchange.baseURL = names.baseURL(req.get_header_value("Host"));
        return exchange;
    }

    const Route* routeFor(const std::string& path) const {
        for (const auto& route : routes) {
            // The first route in order matches: a prefix route takes every path starting with its
            // path, any other route its exact path only. The order of areas in start() therefore
            // decides overlaps.
            if (route.prefix ? path.rfind(route.path, 0) == 0 : path == route.path) return &route;
        }
        return nullptr;
    }

    void handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
        {
            std::lock_guard lock(mutex);
            // The peak is raised at the increment under the lock, so two requests overlapping even
            // briefly count as 2.
            peakHandling = std::max(peakHandling, ++handling);
        }
        handleCounted(req, res, reader);
        std::lock_guard lock(mutex);
        --handling;
    }

    // The longest body `req` may send; 0 for one it may not send at all.
    size_t bodyLimit(const httplib::Request& req) const {
        // GET, HEAD and every method other than POST and PUT may not send a body at all.
        if (req.method != "POST" && req.method != "PUT") return 0;
        const Route* route = routeFor(req.path);
        // A PUT to a streaming route may send up to 1 GiB; a multipart body gets the form and
        // picture allowances together; anything else gets its route's maxBodyBytes, or the form
        // allowance when no route matches.
        if (req.method == "PUT" && route && route->streamingHandler) return kMaxStreamedBodyBytes;
        if (req.is_multipart_form_data()) return DevServer::kMaxFormBytes + DevServer::kMaxPictureBytes;
        return route ? route->maxBodyBytes : DevServer::kMaxFormBytes;
    }

    // The status that refuses `req` before its body is read (its method, or the length it
    // announces); 0 when it may be read.
    int refusalBeforeBody(const httplib::Request& req) const {
        // A Host naming another server is refused 421 before anything else, GET included; a
        // request without Host passes this check.
        if (req.has_header("Host") && !names.isOwnHost(req.get_header_value("Host"))) return 421;
        if (req.method == "GET" || req.method == "HEAD") return 0;  // a body they send is never read
        if (req.method != "POST" && req.method != "PUT") return 405;
        // A streamed body (a store part) is kept as the client sends it, as the store keeps it:
        // the library would unpack an encoded one, and what is stored would then be any length.
        const Route* route = routeFor(req.path);
        if (req.method == "PUT" && route && route->streamingHandler && isEncoded(req)) return 415;
        if (!req.has_header("Content-Length")) return 0;
        const std::string length = req.get_header_value("Content-Length");
        const bool digits = std::all_of(length.begin(), length.end(), [](unsigned char c) { return std::isdigit(c); });
        // Only plain digits pass, at most 19 of them: any 19-digit value fits in 64 bits, so
        // stoull cannot throw.
        if (length.empty() || length.size() > 19 || !digits) return 400;
        // A length over the limit is refused now, before any body byte is read; a POST announcing
        // 2 GiB to a form path gets 413 at once.
        return std::stoull(length) > bodyLimit(req) ? 413 : 0;
    }

    static void refuse(httplib::Response& res, int status) {
        res.status = status;
        // 400, and any status not listed, share the "bad request" text.
        const char* text = status == 413   ? "request body too long\n"
                           : status == 405 ? "method not allowed\n"
                           : status == 415 ? "content encoding not taken\n"
                           : status == 421 ? "this server answers to its own names only\n"
                           : status == 500 ? "the server could not keep the body\n"
                                           : "bad request\n";
        res.set_content(text, "text/plain; charset=utf-8");
    }

    void handleCounted(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
        // The admin prefix is checked before routing, so while admin is enabled no route can take
        // those paths.
        if (adminEnabled && req.path.rfind(kAdminPrefix, 0) == 0) return admin(req, res);
        const Route* route = routeFor(req.path);
        // Only a PUT with a body reader to a streaming route streams; a POST to the same route
        // gathers its body within the route's maxBodyBytes.
        if (reader && req.method == "PUT" && route && route->streamingHandler) return stream(req, res, *reader, *route);
        // Spooled form files go under the run's "incoming" folder.
        Body body = reader ? gather(req, *reader, route ? route->maxBodyBytes : DevServer::kMaxFormBytes,
                                    base::files::join(workDir, "incoming"))
                           : Body{};
        if (body.refusal) return refuse(res, body.refusal);
        Exchange exchange = makeExchange(req, body);
        std::pair<Fault, double> fault{Fault::None, 0};
        std::optional<Reply> replyBody;
        {
            std::lock_guard lock(mutex);
            // The request is logged before any fault or handler runs, so delayed and dropped
            // requests appear in the log too.
            remember(exchange.request);
            if (auto it = faults.find(exchange.request.path); it != faults.end()) fault = it->second;
            if (auto it = replyBodies.find(exchange.request.path); it != replyBodies.end()) replyBody = it->second;
        }
        switch (fault.first) {
            case Fault::Delay: {
                std::unique_lock lock(mutex);
                // A Delay waits its seconds, or until stop(), with the lock released meanwhile,
                // then carries on to the handler.
                stopped.wait_for(lock, std::chrono::duration<double>(fault.second), [this] { return stopping; });
                break;
            }
            case Fault::DropConnection:
                // DropConnection, NotJson and EmptyBody answer without calling the route, so its
                // area never sees the request.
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
        // A canned reply for the path takes precedence over the route; a path with neither gets
        // 404.
        Reply reply = replyBody ? *replyBody : route ? route->handler(exchange) : Reply::notFound();
        if (fault.first == Fault::ResultFalse) {
            auto parsed = base::json::parse(reply.body);
            // ResultFalse keeps the reply's JSON object and sets "result" to false; a body that is
            // not a JSON object becomes {"result": false}.
            base::Json refused = parsed && parsed->is_object() ? *parsed : base::Json::object();
            refused["result"] = false;
            reply = Reply::json(refused);
        }
        if (fault.first == Fault::Oversized) {
            const size_t bytes = size_t(fault.second * (1 << 20));
            const std::string head = "{\"result\":true,\"data\":\"", tail = "\"}";
            reply = Reply::json(base::Json::object());
            // Oversized builds a body of the given mebibytes: with 1.5 it is 1,572,864 bytes, 'x'
            // filling whatever the 25 bytes of head and tail leave. A size under 25 bytes gives
            // head and tail only.
            reply.body = head + std::string(bytes - std::min(bytes, head.size() + tail.size()), 'x') + tail;
        }
        if (fault.first == Fault::Trickle) {
            res.status = reply.status;
            // The status goes out now and the body slowly, over fault.second seconds.
            trickle(res, std::move(reply), fault.second);
            return;
        }
        send(req, res, reply);
    }

    // A body handed to its route as it arrives; the request is logged once it has been read.
    void stream(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader,
                const Route& route) {
        // A streamed request's Exchange carries no body; the route reads it itself through
        // bodyReader.
        Body none;
        Exchange exchange = makeExchange(req, none);
        size_t received = 0;
        bool tooLong = false;
        const bool sent = hasBody(req);
        // A length announced is bounded before the body is read; one sent in chunks, here.
        BodyReader bodyReader = [&](const std::function<bool(const char*, size_t)>& receive) {
            // A request announcing no body gives the route an empty read that succeeds without
            // calling the library's reader.
            return !sent || reader([&](const char* data, size_t size) {
                received += size;
                // The count is kept here because a chunked body announces no length. Past
                // kMaxStreamedBodyBytes the read stops, and the reply becomes 413 whatever the
                // route answered.
                tooLong = received > kMaxStreamedBodyBytes;
                return !tooLong && receive(data, size);
            });
        };
        Reply reply = route.streamingHandler(exchange, bodyReader);
        if (tooLong) return refuse(res, 413);
        // The log records the bytes actually received, once the route has finished.
        exchange.request.bodySize = received;
        {
            std::lock_guard lock(mutex);
            remember(exchange.request);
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
        // A reply naming a file is sent from disk; any other is sent as its body with its own
        // status.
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
        // A file that cannot be sized, such as one removed meanwhile, is answered 404.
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
            // For a 1000-byte file, "bytes=-200" becomes 800–999, "bytes=500-" becomes 500–999,
            // and "bytes=1200-" is answered 416 with the size in Content-Range.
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
        // The stream is shared with the provider, which runs after this call returns.
        auto in = std::make_shared<std::ifstream>(reply.filePath, std::ios::binary);
        res.set_content_provider(
            size_t(*size), reply.contentType, [in](size_t offset, size_t length, httplib::DataSink& sink) {
                // Each call seeks to its offset and reads at most 64 KiB; a read that yields
                // nothing returns false and ends the response.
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
        // Only the exact admin path is answered; anything else under the prefix gets 404.
        if (req.path != kAdminPath) return answer(404, "no such admin path");
        if (req.method != "POST") return answer(405, "POST only");
        if (fromAnotherSite(req, names)) return answer(403, "refused: the request comes from another site's page");
        // The parameters are tried in the order clear, version, store, fault, and the first one
        // present decides, so each request sets one thing.
        if (req.get_param_value("clear") == "1") {
            {
                std::lock_guard lock(mutex);
                faults.clear();
                replyBodies.clear();
            }
            // Clearing also resets the store fault and the version offer, but not the minimum part
            // size nor a store reply.
            if (store) store->setFault(StoreFault::None, 0);
            setVersionOffer(VersionOffer::None);
            return answer(200, "cleared");
        }
        if (req.has_param("version")) {
            auto offer = versionOfferNamed(req.get_param_value("version"));
            if (!offer) return answer(400, "unknown version offer");
            setVersionOffer(*offer);
            return answer(200, "version offer set");
        }
        if (req.has_param("store")) {
            auto fault = storeFaultNamed(req.get_param_value("store"));
            if (!fault || !store) return answer(400, "unknown store fault");
            // A missing or non-numeric "parts" reads as 0 through atoi.
            store->setFault(*fault, std::atoi(req.get_param_value("parts").c_str()));
            return answer(200, "store fault set");
        }
        auto fault = faultNamed(req.get_param_value("fault"));
        const std::string path = req.get_param_value("path");
        if (!fault || path.empty()) return answer(400, "unknown fault or no path");
        const std::string seconds = req.get_param_value("seconds");
        // Without "seconds" the number is 11; it is the delay for Delay, the duration for Trickle
        // and the mebibytes for Oversized.
        const double delay = seconds.empty() ? 11 : std::strtod(seconds.c_str(), nullptr);
        std::lock_guard lock(mutex);
        // "none" removes the path's fault.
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
        // Two seconds make 20 pieces; a 5-byte body is padded with 15 leading spaces to 20 bytes
        // and sent one byte per tenth of a second.
        const size_t pieces = std::max<size_t>(1, size_t(seconds / kGap));
        const size_t padding = pieces > reply.body.size() ? pieces - reply.body.size() : 0;
        auto body = std::make_shared<std::string>(std::string(padding, ' ') + reply.body);
        // Rounded up so the pieces cover the body: a 45-byte body over 20 pieces goes 3 bytes at a
        // time, finishing after 15 of them.
        const size_t piece = (body->size() + pieces - 1) / pieces;
        auto provide = [this, body, piece](size_t offset, httplib::DataSink& sink) {
            {
                std::unique_lock lock(mutex);
                // Each piece first waits a tenth of a second. When stop() sets stopping the wait
                // returns true and the provider returns false, ending the response at once.
                if (stopped.wait_for(lock, std::chrono::duration<double>(kGap), [this] { return stopping; }))
                    return false;
            }
            // Once the offset reaches the end, done() closes the chunked body.
            if (offset >= body->size()) {
                sink.done();
                return true;
            }
            return sink.write(body->data() + offset, std::min(piece, body->size() - offset));
        };
        res.set_chunked_content_provider(reply.contentType, provide);
    }
};

// An empty data folder takes defaultDataDir(); an empty store folder stays empty so that start()
// makes a temporary one.
DevServer::DevServer(std::string dataDir, std::string storeDir) : impl_(std::make_unique<Impl>()) {
    impl_->dataDir = dataDir.empty() ? defaultDataDir() : std::move(dataDir);
    impl_->storeDir = std::move(storeDir);
}

DevServer::~DevServer() {
    stop();
    // The temporary store goes only after stop() has joined the server thread, so no request still
    // uses its folder.
    impl_->temporaryStore.reset();
}

std::string DevServer::defaultDataDir() {
    // A non-empty environment variable overrides the built-in default.
    if (const char* env = std::getenv("VISTREL_DEVSERVER_DATA"); env && *env) return env;
    return VISTREL_DEVSERVER_DATA_DIR;
}

bool DevServer::start(int port, const std::string& host) {
    // A running server is left as it is, so a second start with other arguments changes nothing.
    if (isRunning()) return true;
    Impl& impl = *impl_;
    // A server killed outright leaves its folders behind; the next one to start removes them.
    for (const char* prefix : {kWorkPrefix, kStorePrefix}) WorkFolder::sweep(prefix);
    if (impl.storeDir.empty()) {
        // If the temporary store cannot be made, storeDir stays empty.
        impl.temporaryStore = WorkFolder::make(kStorePrefix);
        if (impl.temporaryStore) impl.storeDir = impl.temporaryStore->path();
    }
    // Areas from a previous run are dropped, and the store and service pointers cleared with them,
    // so no setter reaches a destroyed area.
    impl.areas.clear();
    impl.store = nullptr;
    impl.service = nullptr;
    impl.removeWorkDir();  // left by a start that failed
    impl.workFolder = WorkFolder::make(kWorkPrefix);
    if (impl.workFolder) impl.workDir = impl.workFolder->path();
    if (impl.workDir.empty() || !base::files::createDirectory(base::files::join(impl.workDir, "incoming"))) {
        base::log::error("devserver: cannot make a working folder");
        return false;
    }
    // The lookup reads impl.service when a request arrives, not now, so it sees the service set a
    // few lines below.
    auto store = std::make_unique<CloudStoreArea>(
        impl.storeDir, base::files::join(impl.dataDir, "static/clips/clip01.mp4"),
        [&impl](const std::string& key) -> std::optional<CloudStoreArea::KnownVideo> {
            return impl.service ? impl.service->videoWithKey(key) : std::nullopt;
        },
        impl.clock);
    if (!store->open()) return false;
    // Settings made before start are applied to the fresh store.
    store->setFault(impl.storeFault.first, impl.storeFault.second);
    store->setMinPartSize(impl.storeMinPartSize);
    auto service = std::make_unique<ServiceArea>(base::files::join(impl.dataDir, "service"), store.get(),
                                                 base::files::join(impl.storeDir, "service"));
    if (!service->load()) return false;
    service->setVersionOffer(impl.versionOffer);
    impl.service = service.get();
    impl.store = store.get();
    // Routes are gathered in this order, so on overlapping paths the service comes first, then the
    // store, static files and feedback.
    impl.areas.push_back(std::move(service));
    impl.areas.push_back(std::move(store));
    impl.areas.push_back(std::make_unique<StaticArea>(base::files::join(impl.dataDir, "static"), "/static/"));
    auto feedback = std::make_unique<FeedbackArea>(base::files::join(impl.dataDir, "static"),
                                                   base::files::join(impl.storeDir, "feedback"));
    if (!feedback->open()) return false;
    impl.areas.push_back(std::move(feedback));
    impl.routes.clear();
    for (auto& area : impl.areas) {
        for (auto& route : area->routes()) impl.routes.push_back(std::move(route));
    }

    // GET has no body reader; POST and PUT hand one to the handler, which reads within the path's
    // bound.
    auto handler = [&impl](const httplib::Request& req, httplib::Response& res) { impl.handle(req, res, nullptr); };
    auto reading = [&impl](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        impl.handle(req, res, &reader);
    };
    // Every body is read by the handler, within the bounds of its path: none is gathered unbounded.
    impl.server.Get(".*", handler);
    impl.server.Post(".*", reading);
    impl.server.Put(".*", reading);
    // Handled sends the refusal without calling any handler or reading the body.
    impl.server.set_pre_routing_handler([&impl](const httplib::Request& req, httplib::Response& res) {
        const int status = impl.refusalBeforeBody(req);
        if (!status) return httplib::Server::HandlerResponse::Unhandled;
        Impl::refuse(res, status);
        return httplib::Server::HandlerResponse::Handled;
    });
    // A client that asks first is told before it sends a body that would be refused.
    impl.server.set_expect_100_continue_handler([&impl](const httplib::Request& req, httplib::Response& res) {
        // A refusal status is answered in place of 100 Continue, so the client need not send the
        // body.
        const int status = impl.refusalBeforeBody(req);
        if (!status) return 100;
        Impl::refuse(res, status);
        return status;
    });
    // The library's own cap equals the largest streamed body; every smaller limit is applied by
    // the handler.
    impl.server.set_payload_max_length(kMaxStreamedBodyBytes);

    impl.port = impl.server.bind(host, port);
    if (impl.port <= 0) {
        base::log::error("devserver: cannot bind " + host + ":" + std::to_string(port));
        return false;
    }
    // The names are set before serving starts, so every request sees them.
    impl.names = ServerNames(host, impl.port);
    {
        std::lock_guard lock(impl.mutex);
        // Cleared under the lock, so waits in this run do not end at once from a previous stop.
        impl.stopping = false;
    }
    // The socket already listens: clients may connect before the accept loop has started.
    impl.thread = std::thread([&impl] { impl.server.serve(); });
    return true;
}

void DevServer::stop() {
    Impl& impl = *impl_;
    // Without a server thread only the work folder is removed, which also clears one left by a
    // failed start.
    if (!impl.thread.joinable()) return impl.removeWorkDir();
    {
        std::lock_guard lock(impl.mutex);
        // The order wakes every wait before joining: stopping ends Delay and Trickle waits,
        // server.stop ends serve() and its waits on clients, and shutdown releases parts held by a
        // stall; only then is the serve thread joined.
        impl.stopping = true;
    }
    impl.stopped.notify_all();
    impl.server.stop();
    if (impl.store) impl.store->shutdown();
    impl.thread.join();
    impl.removeWorkDir();
}


// Passed to the server, where it takes effect at the next bind.
void DevServer::setConnectionLimits(const ConnectionLimits& limits) { impl_->server.setLimits(limits); }
// Only a store made by a later start receives the clock.
void DevServer::setClock(std::function<int64_t()> nowSeconds) { impl_->clock = std::move(nowSeconds); }
void DevServer::setAdminEnabled(bool enabled) { impl_->adminEnabled = enabled; }

// Running means the serve thread exists and the socket still listens.
bool DevServer::isRunning() const { return impl_->thread.joinable() && impl_->server.isListening(); }
int DevServer::port() const { return impl_->port; }
std::string DevServer::baseURL() const { return impl_->baseURL(); }

// The same table the admin "fault" parameter writes, keyed by normalised path.
void DevServer::setFault(const std::string& path, Fault fault, double delaySeconds) {
    std::lock_guard lock(impl_->mutex);
    if (fault == Fault::None) {
        impl_->faults.erase(normalisedPath(path));
    } else {
        impl_->faults[normalisedPath(path)] = {fault, delaySeconds};
    }
}

void DevServer::clearFaults() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->faults.clear();
        impl_->replyBodies.clear();
    }
    // Unlike the admin "clear", this leaves the store fault as it is.
    setVersionOffer(VersionOffer::None);
}

void DevServer::setVersionOffer(VersionOffer offer) { impl_->setVersionOffer(offer); }

void DevServer::setReplyBody(const std::string& path, std::string body) {
    // An empty body removes the canned reply rather than setting an empty one.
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
    // Kept so a store made by a later start gets the same fault.
    impl_->storeFault = {fault, count};
    if (impl_->store) impl_->store->setFault(fault, count);
}

void DevServer::setStoreMinPartSize(uint64_t bytes) {
    impl_->storeMinPartSize = bytes;
    if (impl_->store) impl_->store->setMinPartSize(bytes);
}

void DevServer::setStoreReply(StoreReplyKind kind, int status, std::string body, int count) {
    // Before the first start there is no store, and the reply is dropped rather than kept.
    if (impl_->store) impl_->store->setReply(kind, status, std::move(body), count);
}

// Empty before the first start.
std::string DevServer::issueUploadToken(const std::string& key, int64_t lifetimeSeconds) const {
    return impl_->store ? impl_->store->issueToken(key, lifetimeSeconds) : std::string();
}

bool DevServer::hasStoredObject(const std::string& key) const { return impl_->store && impl_->store->hasObject(key); }

std::string DevServer::storedObjectPath(const std::string& key) const {
    return impl_->store ? impl_->store->objectPath(key) : std::string();
}

std::string DevServer::storeDir() const { return impl_->storeDir; }

// The names taken by the admin request's "fault" parameter; any other name gives nullopt.
std::optional<Fault> DevServer::faultNamed(const std::string& name) {
    static const std::map<std::string, Fault> names = {{"none", Fault::None},       {"delay", Fault::Delay},
                                                       {"drop", Fault::DropConnection}, {"notjson", Fault::NotJson},
                                                       {"empty", Fault::EmptyBody},   {"resultfalse", Fault::ResultFalse},
                                                       {"trickle", Fault::Trickle},   {"oversized", Fault::Oversized}};
    auto it = names.find(name);
    return it == names.end() ? std::nullopt : std::optional<Fault>(it->second);
}

std::optional<VersionOffer> DevServer::versionOfferNamed(const std::string& name) {
    static const std::map<std::string, VersionOffer> names = {
        {"none", VersionOffer::None}, {"optional", VersionOffer::Optional}, {"forced", VersionOffer::Forced}};
    auto it = names.find(name);
    return it == names.end() ? std::nullopt : std::optional<VersionOffer>(it->second);
}

std::optional<StoreFault> DevServer::storeFaultNamed(const std::string& name) {
    static const std::map<std::string, StoreFault> names = {{"none", StoreFault::None},
                                                            {"refuse", StoreFault::Refuse},
                                                            {"drop", StoreFault::DropAfterParts},
                                                            {"stall", StoreFault::Stall}};
    auto it = names.find(name);
    return it == names.end() ? std::nullopt : std::optional<StoreFault>(it->second);
}

void DevServer::setRequestLogLimits(size_t entries, size_t bytes) {
    std::lock_guard lock(impl_->mutex);
    // Trimmed at once, so lowering the limits drops the oldest entries now, and 0 entries empties
    // the log.
    impl_->logEntryLimit = entries;
    impl_->logByteLimit = bytes;
    impl_->trimLog();
}

std::vector<LoggedRequest> DevServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    // A copy taken under the lock, so the caller reads it while requests go on logging.
    return {impl_->log.begin(), impl_->log.end()};
}

std::vector<LoggedRequest> DevServer::requestsTo(const std::string& path) const {
    const std::string wanted = normalisedPath(path);
    std::vector<LoggedRequest> found;
    // Filters that copy, so the lock is not held while matching.
    for (auto& r : requests()) {
        if (r.path == wanted) found.push_back(std::move(r));
    }
    return found;
}

void DevServer::clearLog() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
    impl_->logBytes = 0;
    // The peak restarts from the requests in progress now, not from 0.
    impl_->peakHandling = impl_->handling;
}

int DevServer::peakConcurrentRequests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->peakHandling;
}

int DevServer::openConnections() const { return impl_->server.openConnections(); }

}  // namespace devserver
