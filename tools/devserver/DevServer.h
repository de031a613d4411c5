#pragma once
// The local stand-in of the maker's server: answers every request path the app sends with sample
// data read from its data folder, serves the images those replies point at, and keeps a log of
// every request it received. Runs in-process for tests (127.0.0.1, an ephemeral port) or as the
// program vistrel-devserver. Per path it can be told to misbehave, for the app's failure paths.

#include "base/URL.h"

#include <cstddef>
#include <memory>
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
};

enum class Fault {
    None,
    Delay,           // hold the reply back (past the client's time-out), then answer normally
    DropConnection,  // send the headers and close the connection before the body
    NotJson,         // answer an HTML page
    EmptyBody,       // answer 200 with nothing
    ResultFalse,     // answer the normal reply with "result" false
};

class DevServer {
public:
    static constexpr int kDefaultPort = 8750;

    // `dataDir` holds service/*.json and static/; empty: the folder beside the tool's sources.
    explicit DevServer(std::string dataDir = {});
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    static std::string defaultDataDir();

    // Binds `host`:`port` (0: an ephemeral port) and serves on a background thread.
    // False when the port cannot be bound or the sample data cannot be read.
    bool start(int port = 0, const std::string& host = "127.0.0.1");
    void stop();
    bool isRunning() const;

    int port() const;
    // "http://host:port/": the ServiceBaseURL that points at this server.
    std::string baseURL() const;

    // `path` with or without its leading "/". `delaySeconds` only for Fault::Delay.
    void setFault(const std::string& path, Fault fault, double delaySeconds = 11);
    void clearFaults();

    std::vector<LoggedRequest> requests() const;
    std::vector<LoggedRequest> requestsTo(const std::string& path) const;
    void clearLog();
    // The most requests this server was handling at one moment since the log was last cleared.
    int peakConcurrentRequests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
