#pragma once
// The local stand-in of the maker's server: answers every request path the app sends with sample
// data read from its data folder, serves the images those replies point at, and keeps a log of
// the requests it received last (bounded: the program keeps none). Runs in-process for tests
// (127.0.0.1, an ephemeral port) or as the program vistrel-devserver. Per path it can be told to
// misbehave, for the app's failure paths.

#include "base/URL.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace devserver {

struct LoggedFile {
    std::string name;         // form field of the part
    std::string fileName;
    std::string contentType;
    size_t size = 0;
};

struct LoggedRequest {
    std::string method;
    std::string path;          // decoded, with its leading "/"
    base::QueryItems query;    // decoded, in the order sent
    base::QueryItems form;     // decoded fields of a URL-encoded or multipart body
    std::vector<LoggedFile> files;
    std::string contentType;
    std::string userAgent;
    size_t bodySize = 0;

    // The value of the first query item / form field of that name, empty when absent.
    std::string queryValue(const std::string& name) const;
    std::string formValue(const std::string& name) const;
    bool hasQuery(const std::string& name) const;
    // About what the entry holds in memory.
    size_t footprint() const;
};

enum class Fault {
    None,
    Delay,           // hold the reply back (past the client's time-out), then answer normally
    DropConnection,  // send the headers and close the connection before the body
    NotJson,         // answer an HTML page
    EmptyBody,       // answer 200 with nothing
    ResultFalse,     // answer the normal reply with "result" false
    Trickle,         // answer the normal reply a piece every 0.1 s, spread over the given seconds
    Oversized,       // answer "result" true with a body of the given number of MiB
};

// Faults of the cloud store, for the upload's failure paths.
enum class StoreFault {
    None,
    Refuse,          // every store request is refused as unauthorised
    DropAfterParts,  // `count` more parts are stored, then each part's connection is dropped
    Stall,           // part requests hang until the fault is changed (or the server stops)
};

// What the version check offers a build older than the sample data's latest. A server with no
// newer version (None) is what a fresh home meets; the offers show the app's update prompts.
enum class VersionOffer {
    None,
    Optional,  // "U": the prompt can be dismissed
    Forced,    // "A": the prompt's only button opens the update page
};

// The store's replies by what they answer, for replacing one kind's bodies.
enum class StoreReplyKind { Initiate, Part, ListParts, Complete };

// What the server grants its clients, so that slow or greedy ones cannot starve the app.
struct ConnectionLimits {
    int workers = 64;                // connections handled at once
    int connectionsPerClient = 32;   // one address's connections open at once; more are answered 503
    double arrivalSeconds = 10;      // for the request line and headers, counted from the accept;
                                     // also a body's grace and the longest silence while it arrives
    size_t minBodyBytesPerSecond = 16 << 10;  // each this many bytes of a body earn it one second more
    int arrivingConnections = 512;   // connections whose request line and headers are still on their
                                     // way (a new one past this closes the oldest); also those whose
                                     // requests arrived and wait for a worker (more are answered 503)
};

class DevServer {
public:
    static constexpr int kDefaultPort = 8750;
    // The longest form read (a URL-encoded body, or a multipart form's fields together), far above
    // what any page of the app sends (a feedback message of 2000 characters, each escaped as nine
    // bytes, is some 18 KB). A longer one is refused, 413.
    static constexpr size_t kMaxFormBytes = 256 << 10;
    // The longest picture a form may carry (a feedback photo): a multipart form may be this much
    // longer than its fields.
    static constexpr size_t kMaxPictureBytes = 10 << 20;

    // `dataDir` holds service/*.json and static/; empty: the folder beside the tool's sources.
    // `storeDir` keeps the cloud store's parts and objects, and what requests changed (members,
    // videos, feedback), so a server started again on it knows them; empty: a fresh temporary
    // folder that goes with this object.
    explicit DevServer(std::string dataDir = {}, std::string storeDir = {});
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    static std::string defaultDataDir();

    // Set before start().
    void setConnectionLimits(const ConnectionLimits& limits);
    // The store's clock, wall seconds: its tokens' deadlines and its uploads' lifetimes. Set before
    // start(); the system clock otherwise.
    void setClock(std::function<int64_t()> nowSeconds);
    // The admin paths under "/__admin/" answer only when enabled (as the program's --admin does);
    // otherwise they are unknown paths.
    void setAdminEnabled(bool enabled);

    // Binds `host`:`port` (0: an ephemeral port) and serves on a background thread.
    // False when the port cannot be bound or the sample data cannot be read.
    bool start(int port = 0, const std::string& host = "127.0.0.1");
    void stop();
    bool isRunning() const;

    int port() const;
    // "http://host:port/": the ServiceBaseURL that points at this server, and the address its
    // replies carry. It answers only requests that name it (the host it was started on, the
    // addresses that name resolves to, localhost, the loopback addresses), others 421.
    std::string baseURL() const;

    // `path` with or without its leading "/". `delaySeconds`: how long Fault::Delay holds the reply
    // back and Fault::Trickle spreads it out; the MiB of Fault::Oversized.
    void setFault(const std::string& path, Fault fault, double delaySeconds = 11);
    // Every path's fault, replaced reply and the version offer.
    void clearFaults();
    // From now on `path` answers this body (as JSON, status 200) in place of its sample data,
    // whatever the request asks; for the app's handling of replies the sample data never gives.
    // An empty body restores the path's own answers; clearFaults() restores every path's.
    void setReplyBody(const std::string& path, std::string body);
    // From now on `path` answers exactly this, even an empty body, until clearFaults(): for
    // downloads and pages that are not JSON.
    void setReply(const std::string& path, int status, std::string contentType, std::string body);

    // Until clearFaults(); None at first.
    void setVersionOffer(VersionOffer offer);

    // The cloud store (its upload protocol under "/buckets/", objects under "/cdn/").
    void setStoreFault(StoreFault fault, int count = 0);
    // The smallest part (but the last) the store takes; 0: the real store's 1 MiB.
    void setStoreMinPartSize(uint64_t bytes);
    // The next `count` store requests of `kind` are answered `status` and `body` in place of the
    // store's own reply. With a 2xx status the request is carried out first (a store that did the
    // work and said it badly); with any other, it is not (a part's data is always taken).
    void setStoreReply(StoreReplyKind kind, int status, std::string body, int count = 1);
    std::string issueUploadToken(const std::string& key, int64_t lifetimeSeconds = 2 * 86400) const;
    bool hasStoredObject(const std::string& key) const;
    std::string storedObjectPath(const std::string& key) const;
    std::string storeDir() const;

    // Faults by name, as the admin path and the program's flags take them: "delay", "drop",
    // "notjson", "empty", "resultfalse", "trickle", "oversized", "none"; the store's "refuse", "drop",
    // "stall", "none".
    static std::optional<Fault> faultNamed(const std::string& name);
    static std::optional<StoreFault> storeFaultNamed(const std::string& name);
    // "none", "optional", "forced".
    static std::optional<VersionOffer> versionOfferNamed(const std::string& name);
    // The admin path, when enabled: POST kAdminPath?path=P&fault=F[&seconds=S] sets a path's fault,
    // ?store=F[&parts=N] the store's, ?version=O the version offer, ?clear=1 clears them all.
    // Posts from web pages of other sites are refused (403).
    static constexpr const char* kAdminPath = "/__admin/fault";

    // The log keeps the newest requests that fit both bounds (the newest always).
    static constexpr size_t kLogEntries = 10000;
    static constexpr size_t kLogBytes = size_t(8) << 20;
    void setRequestLogLimits(size_t entries, size_t bytes);

    std::vector<LoggedRequest> requests() const;
    std::vector<LoggedRequest> requestsTo(const std::string& path) const;
    void clearLog();
    // The most requests this server was handling at one moment since the log was last cleared.
    int peakConcurrentRequests() const;
    // Connections being read or answered now.
    int openConnections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
