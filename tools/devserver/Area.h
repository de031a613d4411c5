#pragma once
// One area of the stand-in server (the maker's server, static files, later the cloud store and
// the CDN): a table of routes, each answering one exchange. Areas never see the HTTP library.

#include "devserver/DevServer.h"

#include "base/Json.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace devserver {

struct Exchange {
    LoggedRequest request;
    std::string body;                        // raw body of a body that is not multipart
    std::vector<std::string> fileData;       // contents of request.files, in the same order
    std::map<std::string, std::string> headers;  // names in lower case
    std::string baseURL;                     // "http://host:port/"

    std::string header(const std::string& lowerCaseName) const;
};

struct Reply {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;

    static Reply json(const base::Json& value);
    static Reply notFound();
};

struct Route {
    std::string path;     // with its leading "/"
    bool prefix = false;  // true: serves every path that starts with `path`
    std::function<Reply(const Exchange&)> handler;
};

class Area {
public:
    virtual ~Area() = default;
    virtual std::vector<Route> routes() = 0;
};

// Reads a JSON data file; nullopt (and a warning) when it is missing or not JSON.
std::optional<base::Json> readDataFile(const std::string& path);
// Replaces "{base}" in every text inside `value` with `baseURL`.
base::Json withBaseURL(base::Json value, const std::string& baseURL);

}  // namespace devserver
