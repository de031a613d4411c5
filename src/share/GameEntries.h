#pragma once
// A game as the pickers list it: "name" and "flag" (its icon's address), as the server's game
// lists send it and as the recent-games table stores it; and the two requests that ask the
// server for such lists.

#include "base/Json.h"
#include "net/HttpClientDelegate.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

using GameEntry = std::map<std::string, std::string>;

class GameEntries {
public:
    // The entries of a game-list or game-search reply's "data". Replies come from a server we do
    // not control: an entry that is not an object, or has no name, names no game and is left out;
    // a number given as name or flag reads as its decimal text, a null flag as no icon.
    static std::vector<GameEntry> fromReply(const base::Json& reply);

    // A value of an entry, empty when it has none.
    static std::string value(const GameEntry& entry, const std::string& key);

    // Send at once with `delegate` as the reply's receiver and give back the request sent, by
    // which a reply is told apart from the replies to earlier keywords.
    static std::shared_ptr<net::HttpRequest> requestKind(const std::string& classType, const std::string& keyWord,
                                                         std::weak_ptr<HttpClientDelegate> delegate);
    static std::shared_ptr<net::HttpRequest> requestMatches(const std::string& keyWord,
                                                            std::weak_ptr<HttpClientDelegate> delegate);
};
