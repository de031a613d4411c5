#pragma once
// One area of the stand-in server (the maker's server, static files, later the cloud store and
// the CDN): a table of routes, each answering one exchange. Areas never see the HTTP library.

#include "devserver/DevServer.h"

#include "base/Json.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace devserver {

// Reads a request body as it arrives: `receive` gets each piece in order and answers false to stop.
// False when the body did not arrive whole (the connection broke, or `receive` stopped).
using BodyReader = std::function<bool(const std::function<bool(const char* data, size_t size)>& receive)>;

struct Exchange {
    LoggedRequest request;
    std::string body;                        // raw body of a body that is not multipart
    // The files of request.files as they arrived, in the same order, each in a file of its own
    // that goes with the exchange unless an area keeps it (keepFile).
    std::vector<std::string> filePaths;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string baseURL;                     // "http://host:port/", the host as the client addressed it

    std::string header(const std::string& lowerCaseName) const;
};

struct Reply {
    Reply() = default;
    Reply(int status, std::string contentType, std::string body)
        : status(status), contentType(std::move(contentType)), body(std::move(body)) {}

    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
    // Set: the body is this file, read as it goes out; a range request is answered 206.
    std::string filePath;
    // The headers go out, then the connection closes before the promised body.
    bool dropConnection = false;

    static Reply json(const base::Json& value, int status = 200);
    static Reply notFound();
    static Reply file(std::string path, std::string contentType);
    static Reply dropped();
};

struct Route {
    using Handler = std::function<Reply(const Exchange&)>;
    using StreamingHandler = std::function<Reply(const Exchange&, const BodyReader&)>;
    Route(std::string path, bool prefix, Handler handler, StreamingHandler streamingHandler = nullptr)
        : path(std::move(path)), prefix(prefix), handler(std::move(handler)), streamingHandler(std::move(streamingHandler)) {}

    std::string path;     // with its leading "/"
    bool prefix = false;  // true: serves every path that starts with `path`
    Handler handler;
    // Set: a PUT body is not gathered first but handed over as it arrives (large uploads); the
    // handler bounds it.
    StreamingHandler streamingHandler;
    // The longest body gathered for `handler` that is not a multipart form; longer is refused, 413.
    size_t maxBodyBytes = DevServer::kMaxFormBytes;
};

class Area {
public:
    virtual ~Area() = default;
    virtual std::vector<Route> routes() = 0;
};

// Moves the `index`th file of `exchange` to `path`, over what is there; false when it cannot.
bool keepFile(const Exchange& exchange, size_t index, const std::string& path);
// "image/jpeg" or "image/png" as the first bytes of the file at `path` say; empty for others.
std::string pictureTypeOf(const std::string& path);

// The contents of the regular file at `path` when it holds at most `maxBytes`; nullopt when it is
// missing, unreadable or longer (a damaged file is not read whole into memory).
std::optional<std::string> readFileAtMost(const std::string& path, size_t maxBytes);
// The JSON of the file at `path` when it holds at most `maxBytes`; nullopt otherwise.
std::optional<base::Json> readJsonAtMost(const std::string& path, size_t maxBytes);

// What an area keeps of the requests it answered, so that a server started again on the same
// folder knows it: one JSON object in "state.json" of the area's own folder (for this user alone),
// written whole and atomically after every change and read back at start, and the files the area
// keeps beside it. What is on disk may be damaged: the state is read only up to `maxBytes`, and a
// state that cannot be read is put aside ("state.json.damaged-...", never written over) and the area
// starts afresh.
class KeptState {
public:
    KeptState(std::string folder, size_t maxBytes) : folder_(std::move(folder)), maxBytes_(maxBytes) {}
    // Makes the folder and reads what was kept: an empty object when nothing was, or it was put
    // aside; nullopt when the folder cannot be used.
    std::optional<base::Json> open() const;
    // False (and said in the log) when it could not be written.
    bool write(const base::Json& state) const;
    const std::string& folder() const { return folder_; }
    // The path of `name` inside `dir` when a file is there, reached without leaving `dir`; empty
    // otherwise (a kept name read back may be anything).
    static std::string fileInside(const std::string& dir, const std::string& name);

private:
    std::string path() const;
    std::string folder_;
    size_t maxBytes_;
};

// Reads a JSON data file; nullopt (and a warning) when it is missing or not JSON.
std::optional<base::Json> readDataFile(const std::string& path);
// Replaces "{base}" in every text inside `value` with `baseURL`.
base::Json withBaseURL(base::Json value, const std::string& baseURL);

}  // namespace devserver
