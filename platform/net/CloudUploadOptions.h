#pragma once
// What one upload to the cloud object store is given and what it ends with.

#include <functional>
#include <map>
#include <string>

namespace net {

struct CloudUploadOptions {
    // Content type the stored object is served with; empty: the store guesses.
    std::string mimeType;
    // Custom variables kept with the object ("x:name" -> value).
    std::map<std::string, std::string> params;
    // Each part goes out with its digest and the store refuses a part that arrived damaged.
    bool checkCrc = false;
    // (key, fraction of the file the store has acknowledged): called on the client's thread once
    // the parts already stored are known and after each part the store takes, never decreasing.
    // Bytes still on the wire do not count: a part the store drops never shows as done.
    std::function<void(const std::string& key, float fraction)> progressHandler;
    // Asked on the client's thread between parts and while a part is on the wire; true stops the
    // upload, which then completes as cancelled.
    std::function<bool()> cancellationSignal;
};

struct CloudUploadResponse {
    bool ok = false;
    bool cancelled = false;
    // The store's last HTTP status; 0 when no reply came (connection lost, file unreadable).
    int statusCode = 0;
    // The store's error text or what went wrong on this side; empty on success.
    std::string error;
    // From the store's completion: the stored key and the object's hash.
    std::string key;
    std::string hash;
    // The file's parts, those the store already held when this upload began (a resume), and those
    // this upload put to the store and had acknowledged.
    int partCount = 0;
    int partsHeld = 0;
    int partsSent = 0;
};

}  // namespace net
