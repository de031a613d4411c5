#pragma once
// Uploads a file into the cloud object store by the store's resumable multipart protocol: initiate
// an upload for the key, send numbered parts, complete with the list of parts. Every request is
// authorised by the upload token the maker's server issued for that key; the bucket comes from the
// token. With a recorder, the upload's id is recorded beside the file's identity (key, size,
// change time, part size — never the token), and a later upload of the same file asks the store
// which parts it holds and sends only the rest. A record that no longer matches is discarded; a
// successful upload deletes its record.
//
// Each upload runs on a thread of its own and reads the file part by part, straight from disk onto
// the wire, so memory stays flat whatever the file's size. Progress and the cancellation query run
// on that thread; the completion runs on the main run loop, once per upload.

#include "net/CloudUploadOptions.h"
#include "net/UploadResumeRecorder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace net {

struct CloudUploadConfig {
    static constexpr uint64_t kDefaultPartSize = uint64_t(4) << 20;
    // The store's upload address ("http://host:port/"); empty: the setting "CloudUploadBaseURL".
    std::string uploadBaseURL;
    uint64_t partSize = kDefaultPartSize;
    // Further attempts at a request that failed without a refusal (lost connection, 5xx).
    int retries = 1;
    // A request fails when nothing has moved for this long.
    double timeOutSeconds = 30;
};

class CloudUploadManager {
public:

    using Config = CloudUploadConfig;

    using RecordName = std::function<std::string(const std::string& key, const std::string& filePath)>;
    using Completion = std::function<void(const CloudUploadResponse& response, const std::string& key)>;

    // `recorder` null: no resume records. `recordName` null: the record is named after the key.
    explicit CloudUploadManager(std::shared_ptr<UploadResumeRecorder> recorder = nullptr,
                                RecordName recordName = nullptr, Config config = {});

    // Any thread. Starts uploading at once and returns; `completion` runs on the main run loop.
    void putFile(const std::string& filePath, const std::string& key, const std::string& token,
                 CloudUploadOptions options, Completion completion);

    // The bucket an upload token names (from its upload policy), empty for a malformed token.
    static std::string bucketOfToken(const std::string& token);

private:
    std::shared_ptr<UploadResumeRecorder> recorder_;
    RecordName recordName_;
    Config config_;
};

}  // namespace net
