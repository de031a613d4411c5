#pragma once
// The cloud object store and its CDN. One bucket; the store's resumable multipart upload protocol
// (initiate for a key, numbered parts, list the parts stored, complete with the list of parts),
// each request authorised by an upload token bound to one key; parts and objects kept on disk, so
// an upload resumes on a later connection; stored objects served under "/cdn/<key>" with ranges,
// and a video page under "/v/<key>". An upload not completed within a day is forgotten and its
// parts removed.

#include "Area.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace devserver {

class CloudStoreArea : public Area {
public:
    static constexpr const char* kBucket = "vistrel-videos";
    static constexpr const char* kAccessKey = "vistrel-dev";
    // Every part but the last must be at least this long when the upload completes, unless the
    // stand-in is told to take smaller ones.
    static constexpr uint64_t kMinPartSize = uint64_t(1) << 20;
    static constexpr int kMaxPartNumber = 10000;
    static constexpr int64_t kUploadLifetimeSeconds = 86400;
    // How often, at most, starting an upload also removes the abandoned ones.
    static constexpr int64_t kSweepIntervalSeconds = 3600;
    // Wall seconds since 1970.
    using Clock = std::function<int64_t()>;

    // What the maker's server knows of a key: its title, and whether it is a listed video (the
    // sample videos that carry a key play the sample clip until an object is stored for them).
    struct KnownVideo {
        std::string title;
        bool listed = false;
    };
    using VideoLookup = std::function<std::optional<KnownVideo>(const std::string& key)>;

    // `clock`: empty for the system clock.
    CloudStoreArea(std::string storeDir, std::string sampleClipPath, VideoLookup lookup, Clock clock = {});
    ~CloudStoreArea() override;
    // Makes the folders, reads (or makes) the signing secret and removes abandoned uploads. False
    // when the folder is unusable.
    bool open();
    std::vector<Route> routes() override;

    // An upload token for `key` in this store's bucket, valid for `lifetimeSeconds`.
    std::string issueToken(const std::string& key, int64_t lifetimeSeconds = 2 * 86400) const;
    bool hasObject(const std::string& key) const;
    std::string objectPath(const std::string& key) const;

    void setFault(StoreFault fault, int count);
    // Lets a short recording span several parts (a demo); 0 restores kMinPartSize.
    void setMinPartSize(uint64_t bytes);
    void setReply(StoreReplyKind kind, int status, std::string body, int count);
    // Releases stalled requests for good (the server is stopping).
    void shutdown();

private:
    struct Target;
    Reply dispatch(const Exchange& exchange);
    Reply handle(const Exchange& exchange);
    Reply replaced(std::optional<StoreReplyKind> kind, const std::function<Reply()>& work);
    Reply receivePart(const Exchange& exchange, const BodyReader& reader);
    Reply initiate(const Target& target);
    Reply listParts(const Exchange& exchange, const Target& target);
    Reply complete(const Exchange& exchange, const Target& target);
    Reply cdn(const Exchange& exchange) const;
    Reply videoPage(const Exchange& exchange) const;
    // Reply for a request the token does not allow; nullopt when it does.
    std::optional<Reply> refusal(const Exchange& exchange, const std::string& key) const;
    std::string uploadDir(const std::string& uploadId) const;
    // The description of upload `target` when it exists for its key and has not expired.
    std::optional<base::Json> liveUpload(const Target& target) const;
    // Removes every upload whose day has passed; called with `mutex_` held.
    void sweepAbandonedUploads();

    std::string dir_;
    std::string sampleClip_;
    VideoLookup lookup_;
    std::string secret_;
    Clock clock_;

    mutable std::mutex mutex_;
    std::condition_variable faultChanged_;
    StoreFault fault_ = StoreFault::None;
    int partsBeforeDrop_ = 0;
    uint64_t minPartSize_ = kMinPartSize;
    bool shutDown_ = false;
    int64_t lastSweep_ = 0;
    struct ReplacedReply {
        StoreReplyKind kind;
        int status = 200;
        std::string body;
        int count = 0;
    };
    std::optional<ReplacedReply> replacement_;
};

}  // namespace devserver
