/*
 * Turns the server's game-list replies into GameEntry maps and sends the two game requests. Both
 * requests go through send, which builds a RequestAction from a request code and query and starts
 * it on the shared HttpClient. The code travels with the action, so a receiver can tell a
 * game-list reply from a game-search reply by it.
 */
#include "share/GameEntries.h"

#include "net/HttpClient.h"
#include "net/RequestCodes.h"
#include "net/ServerReply.h"

namespace json = base::json;

namespace {

// The address comes from requestURL for this code and query. The receiver is held only as a weak
// pointer, so the request does not keep it alive.
std::shared_ptr<net::HttpRequest> send(int32_t code, const base::QueryItems& query,
                                       std::weak_ptr<HttpClientDelegate> delegate) {
    RequestAction action;
    action.url = requestURL(code, query);
    action.code = code;
    action.delegate = std::move(delegate);
    return HttpClient::instance().startWithRequestAction(action);
}

}  // namespace

// Reads the envelope's data as an array and skips each item that is not an object or whose name
// text is empty. Each kept entry gets exactly the keys name and flag, and flag may be empty.
std::vector<GameEntry> GameEntries::fromReply(const base::Json& reply) {
    std::vector<GameEntry> entries;
    const ServerReply envelope(reply);
    for (const auto& item : json::array(envelope.data())) {
        if (!item.is_object()) continue;
        std::string name = json::text(item, "name");
        if (name.empty()) continue;
        entries.push_back({{"name", std::move(name)}, {"flag", json::text(item, "flag")}});
    }
    return entries;
}

// Looks the key up without inserting it, so a missing key gives an empty string and leaves the
// entry unchanged.
std::string GameEntries::value(const GameEntry& entry, const std::string& key) {
    auto it = entry.find(key);
    return it == entry.end() ? std::string() : it->second;
}

std::shared_ptr<net::HttpRequest> GameEntries::requestKind(const std::string& classType, const std::string& keyWord,
                                                           std::weak_ptr<HttpClientDelegate> delegate) {
    return send(kRequestGameList, {{"classType", classType}, {"keyWord", keyWord}}, std::move(delegate));
}

std::shared_ptr<net::HttpRequest> GameEntries::requestMatches(const std::string& keyWord,
                                                              std::weak_ptr<HttpClientDelegate> delegate) {
    return send(kRequestGameAssociate, {{"keyWord", keyWord}}, std::move(delegate));
}
