#include "Area.h"

#include "base/FileManager.h"
#include "base/Log.h"

#include <cstdio>
#include <fstream>

namespace devserver {

std::string Exchange::header(const std::string& lowerCaseName) const {
    auto it = headers.find(lowerCaseName);
    return it == headers.end() ? std::string() : it->second;
}

Reply Reply::json(const base::Json& value, int status) {
    Reply reply;
    reply.status = status;
    reply.body = value.dump(-1, ' ', false, base::Json::error_handler_t::replace);
    return reply;
}

Reply Reply::notFound() {
    return {404, "text/html; charset=utf-8", "<html><body><h1>404 Not Found</h1></body></html>"};
}

Reply Reply::file(std::string path, std::string contentType) {
    Reply reply;
    reply.contentType = std::move(contentType);
    reply.filePath = std::move(path);
    return reply;
}

Reply Reply::dropped() {
    Reply reply;
    reply.dropConnection = true;
    return reply;
}

bool keepFile(const Exchange& exchange, size_t index, const std::string& path) {
    if (index >= exchange.filePaths.size()) return false;
    base::files::createDirectory(base::files::deletingLastPathComponent(path));
    return std::rename(exchange.filePaths[index].c_str(), path.c_str()) == 0;
}

std::string pictureTypeOf(const std::string& path) {
    std::string head(8, '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(size_t(in.gcount()));
    if (head.rfind("\xFF\xD8\xFF", 0) == 0) return "image/jpeg";
    if (head.rfind("\x89PNG\r\n\x1A\n", 0) == 0) return "image/png";
    return {};
}

std::optional<base::Json> readDataFile(const std::string& path) {
    auto text = base::files::readFile(path);
    if (!text) {
        base::log::warning("devserver: missing data file " + path);
        return std::nullopt;
    }
    auto parsed = base::json::parse(*text);
    if (!parsed) base::log::warning("devserver: data file is not JSON: " + path);
    return parsed;
}

base::Json withBaseURL(base::Json value, const std::string& baseURL) {
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        const std::string marker = "{base}";
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + baseURL.size())) {
            text.replace(at, marker.size(), baseURL);
        }
        return text;
    }
    if (value.is_structured()) {
        for (auto& element : value) element = withBaseURL(std::move(element), baseURL);
    }
    return value;
}

}  // namespace devserver
