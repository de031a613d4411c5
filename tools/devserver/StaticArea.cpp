/*
 * Serves the files below one folder at a URL prefix. routes() gives a single route that calls
 * serve(), which cuts the prefix off the path, joins the rest to the folder and answers with the
 * file's bytes and a content type picked by its extension. An empty or slash-led remainder, a
 * resolved path outside the folder, a directory or an unreadable file each get notFound.
 */
#include "StaticArea.h"

#include "base/FileManager.h"

namespace devserver {

std::string contentTypeForFile(const std::string& path) {
    const std::string ext = base::files::pathExtension(path);
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "gif") return "image/gif";
    if (ext == "mp4") return "video/mp4";
    if (ext == "html") return "text/html; charset=utf-8";
    if (ext == "json") return "application/json; charset=utf-8";
    return "application/octet-stream";
}

StaticArea::StaticArea(std::string folder, std::string prefix) : folder_(std::move(folder)), prefix_(std::move(prefix)) {}

std::vector<Route> StaticArea::routes() {
    return {{prefix_, true, [this](const Exchange& exchange) { return serve(exchange); }}};
}

Reply StaticArea::serve(const Exchange& exchange) const {
    const std::string relative = exchange.request.path.substr(prefix_.size());
    // With prefix "/static/", a request for "/static/" leaves "" and "/static//a.png" leaves
    // "/a.png"; both are refused before the join.
    if (relative.empty() || relative.front() == '/') return Reply::notFound();
    // Only what lies below the folder once resolved: neither ".." nor a link leads out of it.
    const std::string path = base::files::join(folder_, relative);
    if (!base::files::isInside(path, folder_) || base::files::isDirectory(path)) return Reply::notFound();
    auto contents = base::files::readFile(path);
    if (!contents) return Reply::notFound();
    return {200, contentTypeForFile(path), std::move(*contents)};
}

}  // namespace devserver
