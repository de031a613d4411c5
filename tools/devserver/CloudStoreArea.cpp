/*
 * Serves a one-bucket multipart upload store from a folder. Each request path is parsed into a
 * Target, checked against an HMAC-signed upload token, and sent to initiate, part upload, part
 * listing or completion, while "/cdn/" and "/v/" serve stored objects and a page around them. An
 * upload lives as uploads/<id>, holding meta.json plus one data file and one JSON description per
 * part; completion joins the chosen parts into objects/<encoded key>. The mutex guards the
 * injected fault, the replaced reply, the sweep time and each completion, and a condition variable
 * releases stalled parts when the fault changes or the store shuts down. open() must run before
 * any request, since it sets the signing secret.
 */
#include "CloudStoreArea.h"

#include "Digest.h"
#include "StaticArea.h"

#include "base/Base64.h"
#include "base/FileManager.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/URL.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>

namespace devserver {

namespace {

using base::Json;
namespace json = base::json;

// Whole seconds since the epoch by the system clock; this is the clock used when none is given.
int64_t systemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The store's own records on disk (the secret, an upload's description, a part's) are a few dozen
// bytes; a much longer one is damaged and not read.
constexpr size_t kMaxRecordBytes = 64 << 10;

// A JSON body {"error": message} with the given status, which goes out as given, including codes
// outside HTTP's usual range such as 612.
Reply storeError(int status, const std::string& message) { return Reply::json({{"error", message}}, status); }

// Tokens and digests compare in constant time, so a guess learns nothing from the timing.
bool sameSecret(const std::string& a, const std::string& b) {
    // Unequal lengths return at once. Equal ones are compared by ORing the XOR of every byte pair,
    // so the loop runs the full length wherever the first difference lies.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Every separator splits, so empty pieces are kept: "/a//b" gives "", "a", "", "b", and a text
// with no separator gives itself as its only piece.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
        pieces.push_back(text.substr(start, at - start));
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// Only lowercase hex digits pass and an empty text fails, so an upload id can never hold a
// separator or a dot and always stays one folder name under uploads.
bool isHex(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

// Escapes the five characters that could end HTML text or a quoted attribute; every other byte,
// UTF-8 included, passes unchanged.
std::string htmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

// A parsed "/buckets/<bucket>/objects/<encoded key>/uploads[/<id>[/<part>]]".
struct CloudStoreArea::Target {
    std::string bucket;
    std::string key;
    std::string uploadId;
    int partNumber = 0;
    bool hasPart = false;

    static std::optional<Target> parse(const std::string& path) {
        // The leading "/" yields an empty first piece, so "/buckets/b/objects/k/uploads" is six
        // pieces; a trailing slash adds an empty piece that then fails the hex check on the id.
        const auto pieces = split(path, '/');
        // "", "buckets", bucket, "objects", encoded key, "uploads", [id, [part]]
        if (pieces.size() < 6 || pieces.size() > 8 || pieces[1] != "buckets" || pieces[3] != "objects" ||
            pieces[5] != "uploads") {
            return std::nullopt;
        }
        Target t;
        t.bucket = pieces[2];
        // The key travels base64url-encoded, so it may hold slashes; a piece that does not decode,
        // or decodes to nothing, rejects the whole path.
        auto key = base::base64URLDecode(pieces[4]);
        if (!key || key->empty()) return std::nullopt;
        t.key = *key;
        if (pieces.size() >= 7) {
            if (!isHex(pieces[6])) return std::nullopt;
            t.uploadId = pieces[6];
        }
        if (pieces.size() == 8) {
            char* end = nullptr;
            const long n = std::strtol(pieces[7].c_str(), &end, 10);
            // The whole piece must parse as a base-10 number. It is clamped into [-1,
            // kMaxPartNumber + 1] before narrowing to int, so "99999999999" becomes 10001 and "-5"
            // becomes -1; both stay outside 1..kMaxPartNumber and are answered 400 by receivePart
            // instead of wrapping.
            if (pieces[7].empty() || *end != '\0') return std::nullopt;
            t.partNumber = int(std::clamp<long>(n, -1, kMaxPartNumber + 1));
            t.hasPart = true;
        }
        return t;
    }
};

// An empty clock means the system's wall clock; a supplied one lets token deadlines and upload
// expiry be driven by chosen times.
CloudStoreArea::CloudStoreArea(std::string storeDir, std::string sampleClipPath, VideoLookup lookup, Clock clock)
    : dir_(std::move(storeDir)),
      sampleClip_(std::move(sampleClipPath)),
      lookup_(std::move(lookup)),
      clock_(clock ? std::move(clock) : Clock(systemSeconds)) {}

// Releases any part still waiting on a stall before the members go.
CloudStoreArea::~CloudStoreArea() { shutdown(); }

bool CloudStoreArea::open() {
    namespace files = base::files;
    // Both subfolders must exist before any upload or object is written; failing on either makes
    // the store unusable.
    if (!files::createDirectory(files::join(dir_, "objects")) || !files::createDirectory(files::join(dir_, "uploads"))) {
        base::log::error("devserver: cannot use the store folder " + dir_);
        return false;
    }
    // The signing secret stays with the store, so that tokens issued before a restart still hold.
    const std::string secretPath = files::join(dir_, "secret");
    // A stored secret shorter than 32 bytes is treated as absent and replaced, which voids every
    // token signed with the old one.
    if (auto secret = readFileAtMost(secretPath, kMaxRecordBytes); secret && secret->size() >= 32) {
        secret_ = *secret;
    } else {
        secret_ = randomHex(32);
        if (!files::writeAtomically(secretPath, secret_)) return false;
        ::chmod(secretPath.c_str(), 0600);
    }
    // The sweep reads and removes upload folders, which initiate and complete also change under
    // this same lock.
    std::lock_guard lock(mutex_);
    sweepAbandonedUploads();
    return true;
}

std::vector<Route> CloudStoreArea::routes() {
    Route upload{"/buckets/", true, [this](const Exchange& e) { return handle(e); },
                 [this](const Exchange& e, const BodyReader& reader) {
                     // A streamed reply counts as a Part for replacement only when the path names
                     // a part. A path that does not parse falls back to a default Target, whose
                     // hasPart is false, so its reply is never replaced.
                     const bool part = Target::parse(e.request.path).value_or(Target{}).hasPart;
                     return replaced(part ? std::optional(StoreReplyKind::Part) : std::nullopt,
                                     [&] { return receivePart(e, reader); });
                 }};
    // A completion lists every part of the largest upload.
    upload.maxBodyBytes = size_t(kMaxPartNumber) * 128;
    return {std::move(upload),
            {"/cdn/", true, [this](const Exchange& e) { return cdn(e); }, nullptr},
            {"/v/", true, [this](const Exchange& e) { return videoPage(e); }, nullptr}};
}

std::string CloudStoreArea::issueToken(const std::string& key, int64_t lifetimeSeconds) const {
    // The policy scopes the token to one key of the bucket and carries an absolute deadline of now
    // plus the lifetime. With the default two days, a token issued at second 1000 holds through
    // second 173800.
    const Json policy = {{"scope", std::string(kBucket) + ":" + key}, {"deadline", clock_() + lifetimeSeconds}};
    const std::string encodedPolicy = base::base64URLEncode(policy.dump());
    // The signature covers the encoded policy exactly as it travels, so refusal() can recheck it
    // from the token text without encoding JSON again.
    const std::string sign = base::base64URLEncode(hmacSha1(secret_, encodedPolicy));
    return std::string(kAccessKey) + ":" + sign + ":" + encodedPolicy;
}

std::string CloudStoreArea::objectPath(const std::string& key) const {
    // The key is base64url-encoded into one file name, so keys holding "/" or ".." still name a
    // single file directly under objects.
    return base::files::join(base::files::join(dir_, "objects"), base::base64URLEncode(key));
}

bool CloudStoreArea::hasObject(const std::string& key) const { return base::files::exists(objectPath(key)); }

std::string CloudStoreArea::uploadDir(const std::string& uploadId) const {
    return base::files::join(base::files::join(dir_, "uploads"), uploadId);
}

void CloudStoreArea::setFault(StoreFault fault, int count) {
    {
        std::lock_guard lock(mutex_);
        fault_ = fault;
        // A negative count becomes 0. The notify below wakes parts waiting on a stall so they see
        // the new fault.
        partsBeforeDrop_ = std::max(0, count);
    }
    faultChanged_.notify_all();
}

void CloudStoreArea::setMinPartSize(uint64_t bytes) {
    std::lock_guard lock(mutex_);
    minPartSize_ = bytes > 0 ? bytes : kMinPartSize;
}

void CloudStoreArea::setReply(StoreReplyKind kind, int status, std::string body, int count) {
    std::lock_guard lock(mutex_);
    // The replacement serves the next `count` requests of its kind, counted down by replaced(); a
    // later call overwrites it whole.
    replacement_ = ReplacedReply{kind, status, std::move(body), std::max(0, count)};
}

Reply CloudStoreArea::handle(const Exchange& exchange) {
    auto target = Target::parse(exchange.request.path);
    std::optional<StoreReplyKind> kind;
    const std::string& method = exchange.request.method;
    // Only the three requests without a part get a kind. A PUT without a part, a bad path or any
    // other method is never replaced and reaches dispatch unchanged.
    if (target && !target->hasPart) {
        if (target->uploadId.empty() && method == "POST") kind = StoreReplyKind::Initiate;
        if (!target->uploadId.empty() && method == "GET") kind = StoreReplyKind::ListParts;
        if (!target->uploadId.empty() && method == "POST") kind = StoreReplyKind::Complete;
    }
    return replaced(kind, [&] { return dispatch(exchange); });
}

Reply CloudStoreArea::replaced(std::optional<StoreReplyKind> kind, const std::function<Reply()>& work) {
    std::optional<ReplacedReply> replacement;
    {
        std::lock_guard lock(mutex_);
        // The count is taken down under the lock, so concurrent requests of one kind use it at
        // most `count` times between them.
        if (kind && replacement_ && replacement_->kind == *kind && replacement_->count > 0) {
            --replacement_->count;
            replacement = replacement_;
        }
    }
    if (!replacement) return work();
    // A refusal did nothing; a success said badly did the work. A part's data is taken either way,
    // since its bytes are already on the wire.
    const bool refused = replacement->status < 200 || replacement->status > 299;
    // With a 2xx status the work runs and only its reply is swapped. For example, a Complete
    // replaced with 500 builds nothing, while one replaced with 200 builds the object and returns
    // the canned body instead of the store's own.
    if (!refused || *kind == StoreReplyKind::Part) {
        Reply own = work();
        // A dropped connection stays dropped: there is no reply to replace.
        if (own.dropConnection) return own;
    }
    return Reply(replacement->status, "application/json; charset=utf-8", replacement->body);
}

void CloudStoreArea::shutdown() {
    {
        std::lock_guard lock(mutex_);
        // The flag is never cleared, so once shut down every later stall wait returns at once.
        shutDown_ = true;
    }
    faultChanged_.notify_all();
}

std::optional<Reply> CloudStoreArea::refusal(const Exchange& exchange, const std::string& key) const {
    {
        std::lock_guard lock(mutex_);
        // A Refuse fault rejects every token, a valid one included, before the header is even
        // read.
        if (fault_ == StoreFault::Refuse) return storeError(401, "bad token");
    }
    const std::string authorization = exchange.header("authorization");
    const std::string scheme = "UpToken ";
    // The header must begin with "UpToken " exactly, case included.
    if (authorization.rfind(scheme, 0) != 0) return storeError(401, "bad token");
    const auto pieces = split(authorization.substr(scheme.size()), ':');
    // A token is access key, signature and encoded policy. base64url text holds no ":", so a
    // well-formed token splits into exactly three pieces.
    if (pieces.size() != 3 || pieces[0] != kAccessKey) return storeError(401, "bad token");
    // The signature is checked before the policy is decoded, so only text signed with this store's
    // secret is ever parsed as JSON.
    const std::string expected = base::base64URLEncode(hmacSha1(secret_, pieces[2]));
    if (!sameSecret(expected, pieces[1])) return storeError(401, "bad token");
    auto policyText = base::base64URLDecode(pieces[2]);
    auto policy = policyText ? json::parse(*policyText) : std::nullopt;
    if (!policy || !policy->is_object()) return storeError(401, "bad token");
    // A token is still good in its deadline's own second and expires the second after.
    if (json::integer(*policy, "deadline") < clock_()) return storeError(401, "expired token");
    // "bucket" allows any key of the bucket; "bucket:key" that key only.
    const std::string scope = json::text(*policy, "scope");
    const auto colon = scope.find(':');
    const std::string bucket = scope.substr(0, colon);
    if (bucket != kBucket) return storeError(401, "bad token");
    // With no colon the scope is the whole bucket and any key passes; "bucket:" with nothing after
    // allows only an empty key, which Target never yields.
    if (colon != std::string::npos && scope.substr(colon + 1) != key) {
        return storeError(403, "key doesn't match with scope");
    }
    return std::nullopt;
}

Reply CloudStoreArea::dispatch(const Exchange& exchange) {
    auto target = Target::parse(exchange.request.path);
    // An unknown bucket and an unparsable path share one 404, given before the token is looked at.
    if (!target || target->bucket != kBucket) return storeError(404, "no such bucket or bad path");
    if (auto refused = refusal(exchange, target->key)) return *refused;
    const std::string& method = exchange.request.method;
    if (target->uploadId.empty() && method == "POST") return initiate(*target);
    if (!target->uploadId.empty() && !target->hasPart && method == "GET") return listParts(exchange, *target);
    if (!target->uploadId.empty() && !target->hasPart && method == "POST") return complete(exchange, *target);
    // A part path reached with any method other than the streamed PUT ends here, as does PUT or
    // DELETE on an upload path.
    return storeError(405, "method not allowed");
}

Reply CloudStoreArea::initiate(const Target& target) {
    std::lock_guard lock(mutex_);
    const int64_t now = clock_();
    // The sweep runs here at most once per kSweepIntervalSeconds, using the lock already held, so
    // starting uploads is what ages out abandoned ones after open().
    if (now - lastSweep_ >= kSweepIntervalSeconds) sweepAbandonedUploads();
    const std::string id = randomHex(16);
    const int64_t expireAt = now + kUploadLifetimeSeconds;
    const std::string dir = uploadDir(id);
    // The description ties the id to its key and expiry; liveUpload later refuses the id for any
    // other key, and again once expireAt has passed.
    const Json meta = {{"key", target.key}, {"expireAt", expireAt}};
    // If the folder is made but its description fails, the folder is left without meta.json, and
    // the next sweep removes it.
    if (!base::files::createDirectory(dir) || !base::files::writeAtomically(base::files::join(dir, "meta.json"), meta.dump())) {
        return storeError(500, "cannot start the upload");
    }
    return Reply::json({{"uploadId", id}, {"expireAt", expireAt}});
}

namespace {
struct StoredPart {
    int number = 0;
    std::string etag;
    uint64_t size = 0;
    int64_t putTime = 0;
};

// The parts of an upload whose data arrived whole, in part-number order.
std::vector<StoredPart> storedParts(const std::string& dir) {
    std::vector<StoredPart> parts;
    for (const auto& name : base::files::list(dir)) {
        // Only part descriptions are read; meta.json, data files and temporary files are skipped,
        // and a description that cannot be read is left out instead of failing the list.
        if (base::files::pathExtension(name) != "json" || name == "meta.json") continue;
        auto info = readJsonAtMost(base::files::join(dir, name), kMaxRecordBytes);
        if (!info) continue;
        parts.push_back({int(json::integer(*info, "partNumber")), json::text(*info, "etag"),
                         uint64_t(json::integer(*info, "size")), json::integer(*info, "putTime")});
    }
    // The folder lists its files in no fixed order; sorting by number is what makes listParts
    // pages and completion lookups follow part order.
    std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    return parts;
}

std::optional<Json> uploadMeta(const std::string& dir) {
    return readJsonAtMost(base::files::join(dir, "meta.json"), kMaxRecordBytes);
}
}  // namespace

std::optional<Json> CloudStoreArea::liveUpload(const Target& target) const {
    auto meta = uploadMeta(uploadDir(target.uploadId));
    if (!meta || !meta->is_object() || json::text(*meta, "key") != target.key) return std::nullopt;
    // An upload is dead from the second its expireAt is reached: with expireAt 5000, a request at
    // second 5000 already gets 612.
    if (json::integer(*meta, "expireAt") <= clock_()) return std::nullopt;
    return meta;
}

void CloudStoreArea::sweepAbandonedUploads() {
    const int64_t now = clock_();
    lastSweep_ = now;
    const std::string uploads = base::files::join(dir_, "uploads");
    for (const auto& name : base::files::list(uploads)) {
        const std::string dir = base::files::join(uploads, name);
        // Starting an upload writes its description whole under the same lock: a folder without
        // one is left from a start that never finished.
        auto meta = uploadMeta(dir);
        // An expired upload goes with all its parts, and so does any entry without a readable
        // object description.
        if (!meta || !meta->is_object() || json::integer(*meta, "expireAt") <= now) base::files::remove(dir);
    }
}

Reply CloudStoreArea::listParts(const Exchange& exchange, const Target& target) {
    const std::string dir = uploadDir(target.uploadId);
    auto meta = liveUpload(target);
    if (!meta) return storeError(612, "no such uploadId");
    long maxParts = std::strtol(exchange.request.queryValue("max-parts").c_str(), nullptr, 10);
    // A missing, zero, negative or over-1000 max-parts becomes 1000; a missing marker parses as 0
    // and lists from the first part.
    if (maxParts <= 0 || maxParts > 1000) maxParts = 1000;
    const long marker = std::strtol(exchange.request.queryValue("part-number-marker").c_str(), nullptr, 10);
    Json list = Json::array();
    int nextMarker = 0;
    for (const auto& part : storedParts(dir)) {
        // The loop stops at the first part beyond a full page. With parts 1 to 5, max-parts 2 and
        // marker 0, parts 1 and 2 are listed and the marker returned is 2; when no part remains
        // past the page, the marker is 0.
        if (part.number <= marker) continue;
        if (long(list.size()) == maxParts) {
            nextMarker = int(list.back()["partNumber"].get<int64_t>());
            break;
        }
        list.push_back({{"partNumber", part.number}, {"etag", part.etag}, {"size", part.size}, {"putTime", part.putTime}});
    }
    return Reply::json({{"uploadId", target.uploadId},
                        {"expireAt", json::integer(*meta, "expireAt")},
                        {"partNumberMarker", nextMarker},
                        {"parts", list}});
}

Reply CloudStoreArea::receivePart(const Exchange& exchange, const BodyReader& reader) {
    auto target = Target::parse(exchange.request.path);
    // Anything that is not a well-formed part path of this bucket falls back to dispatch, which
    // answers it 404 or 405.
    if (!target || target->bucket != kBucket || !target->hasPart) return dispatch(exchange);
    // The token is checked before the stall, so a refused request never waits.
    if (auto refused = refusal(exchange, target->key)) return *refused;
    {
        std::unique_lock lock(mutex_);
        if (fault_ == StoreFault::Stall) {
            // While the Stall fault holds, the request waits without reading its body; setFault or
            // shutdown wakes it.
            faultChanged_.wait(lock, [this] { return fault_ != StoreFault::Stall || shutDown_; });
        }
    }
    // Numbers clamped out of range by parse are refused only after the stall, but still before any
    // byte is read.
    if (target->partNumber < 1 || target->partNumber > kMaxPartNumber) {
        return storeError(400, "partNum should be set from 1 to 10000");
    }
    const std::string dir = uploadDir(target->uploadId);
    if (!liveUpload(*target)) return storeError(612, "no such uploadId");

    const std::string number = std::to_string(target->partNumber);
    const std::string dataPath = base::files::join(dir, number + ".part");
    // Each attempt writes its own file: two attempts at one part never mix their bytes.
    const std::string partial = dataPath + "." + randomHex(6) + ".tmp";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    Md5 md5;
    uint64_t size = 0;
    // The reader passes the body in pieces; each is hashed, counted and written, and a failed
    // write returns false to stop the reading.
    const bool whole = out && reader([&](const char* data, size_t length) {
        md5.update(data, length);
        size += length;
        return bool(out.write(data, std::streamsize(length)));
    });
    out.close();
    // A body cut short or a failed write leaves no file behind and ends the connection without a
    // reply.
    if (!whole || !out) {
        base::files::remove(partial);
        return Reply::dropped();
    }
    {
        std::lock_guard lock(mutex_);
        // With DropAfterParts and a count of 2, the first two parts are stored and every later one
        // is dropped after its body was read, since the count stays at zero.
        if (fault_ == StoreFault::DropAfterParts) {
            if (partsBeforeDrop_ == 0) {
                base::files::remove(partial);
                return Reply::dropped();
            }
            --partsBeforeDrop_;
        }
    }
    const std::string digest = md5.hexDigest();
    const std::string expectedMd5 = exchange.header("content-md5");
    // When present, Content-MD5 must equal the lowercase hex digest of the bytes received; on a
    // mismatch the temporary file is removed.
    if (!expectedMd5.empty() && expectedMd5 != digest) {
        base::files::remove(partial);
        return storeError(406, "hash not match");
    }
    const Json info = {{"partNumber", target->partNumber}, {"etag", digest}, {"size", size}, {"putTime", clock_()}};
    // The data lands before its description: a part is listed only once its bytes are in place.
    if (std::rename(partial.c_str(), dataPath.c_str()) != 0 ||
        !base::files::writeAtomically(base::files::join(dir, number + ".json"), info.dump())) {
        base::files::remove(partial);
        return storeError(500, "cannot store the part");
    }
    return Reply::json({{"etag", digest}, {"md5", digest}});
}

Reply CloudStoreArea::complete(const Exchange& exchange, const Target& target) {
    // One completion at a time: two would race to build the same object.
    std::lock_guard lock(mutex_);
    const std::string dir = uploadDir(target.uploadId);
    if (!liveUpload(target)) return storeError(612, "no such uploadId");
    auto body = json::parse(exchange.body);
    // The body must be a JSON object whose "parts" is a non-empty array.
    if (!body || !body->is_object() || !(*body)["parts"].is_array() || (*body)["parts"].empty()) {
        return storeError(400, "invalid parts");
    }
    std::map<int, StoredPart> stored;
    for (auto& part : storedParts(dir)) stored[part.number] = part;
    const Json& listed = (*body)["parts"];
    std::vector<int> numbers;
    for (size_t i = 0; i < listed.size(); ++i) {
        // Each listed part must be stored with the same etag, numbers must rise strictly, and
        // every part but the last must reach the minimum size. With the 1 MiB minimum, 2 MiB then
        // 300 KiB passes, but 300 KiB then 2 MiB fails.
        const int number = int(json::integer(listed[i], "partNumber"));
        auto it = stored.find(number);
        if (it == stored.end() || it->second.etag != json::text(listed[i], "etag")) {
            return storeError(400, "invalid part " + std::to_string(number));
        }
        if (!numbers.empty() && number <= numbers.back()) return storeError(400, "parts not in ascending order");
        if (i + 1 < listed.size() && it->second.size < minPartSize_) return storeError(400, "part too small");
        numbers.push_back(number);
    }
    const std::string object = objectPath(target.key);
    // The temporary name carries the upload id, and the rename puts the object in place whole,
    // replacing any object of the same key.
    const std::string building = object + "." + target.uploadId + ".tmp";
    std::ofstream out(building, std::ios::binary | std::ios::trunc);
    Md5 md5;
    // Parts are copied through one 1 MiB buffer while the MD5 of the whole object is computed for
    // the reply.
    std::vector<char> buffer(1 << 20);
    for (int number : numbers) {
        std::ifstream in(base::files::join(dir, std::to_string(number) + ".part"), std::ios::binary);
        while (in && out) {
            in.read(buffer.data(), std::streamsize(buffer.size()));
            const auto got = in.gcount();
            if (got <= 0) break;
            md5.update(buffer.data(), size_t(got));
            out.write(buffer.data(), got);
        }
    }
    out.close();
    // A failed write or rename keeps the upload and its parts, so the completion can be tried
    // again.
    if (!out || std::rename(building.c_str(), object.c_str()) != 0) {
        base::files::remove(building);
        return storeError(500, "cannot build the object");
    }
    // Only once the object is in place are the upload and its parts removed.
    base::files::remove(dir);
    return Reply::json({{"hash", md5.hexDigest()}, {"key", target.key}});
}

Reply CloudStoreArea::cdn(const Exchange& exchange) const {
    // The key is the path after "/cdn/", taken as it stands.
    const std::string key = exchange.request.path.substr(std::string("/cdn/").size());
    if (key.empty()) return Reply::notFound();
    // A stored object wins. A listed key with no object plays the sample clip, as long as that
    // file exists on disk.
    if (hasObject(key)) return Reply::file(objectPath(key), "video/mp4");
    auto known = lookup_ ? lookup_(key) : std::nullopt;
    if (known && known->listed && base::files::exists(sampleClip_)) return Reply::file(sampleClip_, "video/mp4");
    return Reply::notFound();
}

Reply CloudStoreArea::videoPage(const Exchange& exchange) const {
    // The app's share links end in "a" after the key.
    std::string key = exchange.request.path.substr(std::string("/v/").size());
    auto known = lookup_ ? lookup_(key) : std::nullopt;
    // A trailing "a" is dropped only when the whole text is unknown: "/v/k1a" tries "k1a" first,
    // then "k1".
    if (!known && !key.empty() && key.back() == 'a') {
        key.pop_back();
        known = lookup_ ? lookup_(key) : std::nullopt;
    }
    // A key with a stored object but unknown to the lookup still gets a page, titled with the key
    // itself.
    if (!known && !hasObject(key)) return Reply::notFound();
    const std::string title = htmlEscaped(known ? known->title : key);
    // The key is percent-escaped into the URL, and the whole URL is then HTML-escaped for the
    // attribute.
    const std::string source = htmlEscaped(exchange.baseURL + "cdn/" + base::percentEscape(key));
    Reply reply;
    reply.contentType = "text/html; charset=utf-8";
    reply.body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                 "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                 "<title>" + title + "</title></head>\n<body style=\"margin:0;background:#000;color:#fff\">"
                 "<h1 style=\"font:16px sans-serif;margin:8px\">" + title + "</h1>\n"
                 "<video controls playsinline preload=\"metadata\" style=\"width:100%\" src=\"" + source +
                 "\"></video>\n</body></html>\n";
    return reply;
}

}  // namespace devserver
