/*
 * Runs one upload of a file to the object store on a thread of its own. `UploadJob::run` opens the
 * file, takes its size and change time, derives the bucket from the token and builds the uploads
 * address. `upload` then either resumes a recorded upload id, asking the store which parts it
 * holds, or starts a new upload and records its id. It sends the missing parts in number order and
 * completes with the full part list. Every request goes through `perform` on one curl handle that
 * is reset each time. `cancelled_` and `failure_` carry the outcome out of `resume` and
 * `sendPart`. `putFile` starts the job on a detached thread and posts the completion to the main
 * run loop.
 */
#include "net/CloudUploadManager.h"

#include "base/Base64.h"
#include "base/FileManager.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/RunLoop.h"
#include "base/Settings.h"
#include "base/URL.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace net {

namespace {

using base::Json;
namespace json = base::json;

// The store answers this for an upload id it does not know (expired or already completed).
constexpr int kNoSuchUpload = 612;

// Wall-clock seconds since the epoch, in the same unit as a record's `expireAt`.
int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// An upload id goes into the path of every later request: one that is empty or would change the
// path is no id the store gave.
bool isUploadId(const std::string& id) {
    // Only unreserved URL characters are allowed, so the id can be put into a path without
    // escaping; "." and ".." are refused because they would name the same or the parent segment.
    return !id.empty() && std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
    }) && id != "." && id != "..";
}

// What identifies one version of the file: a record made for another no longer applies.
struct FileIdentity {
    uint64_t size = 0;
    int64_t changeTime = 0;  // nanoseconds of the last status change: any rewrite moves it
};

// Returns nullopt when fstat fails or the file is not a regular file (a directory or a pipe), so
// `run` reports it as unreadable. The change time folds seconds and nanoseconds into one number: 2
// s and 5 ns give 2000000005.
std::optional<FileIdentity> identityOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileIdentity{uint64_t(info.st_size), int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

struct StorePart {
    std::string etag;
    uint64_t size = 0;
};

struct Reply {
    CURLcode code = CURLE_OK;
    int status = 0;
    std::string body;
    bool cancelled = false;

    bool succeeded() const { return code == CURLE_OK && status >= 200 && status < 300; }
    // Worth another attempt: nothing came back, or the store failed on its side.
    bool transient() const { return !cancelled && (code != CURLE_OK || (status >= 500 && status < 600)); }
    // Tries each source in turn: cancellation, then curl's transport error, then the "error" field
    // of a JSON body, and last "HTTP <status>".
    std::string errorText() const {
        if (cancelled) return "cancelled";
        if (code != CURLE_OK) return curl_easy_strerror(code);
        auto parsed = json::parse(body);
        const std::string error = parsed ? json::text(*parsed, "error") : std::string();
        return error.empty() ? "HTTP " + std::to_string(status) : error;
    }
    std::optional<Json> json() const { return json::parse(body); }
};

// A part of the file, read from disk as curl asks for it.
struct FileRegion {
    int fd = -1;
    uint64_t offset = 0;
    uint64_t length = 0;
    uint64_t sent = 0;
};

// Curl's read callback serves bytes at offset+sent through pread, so it never moves a shared file
// position. It asks for at most what is left: with length 10, sent 8 and a 16384-byte buffer, it
// reads 2. Returning 0 ends the body. A read error or an early end of file aborts the transfer,
// because the length was already declared to curl.
size_t readRegion(char* buffer, size_t size, size_t count, void* user) {
    auto* region = static_cast<FileRegion*>(user);
    const uint64_t want = std::min<uint64_t>(uint64_t(size) * count, region->length - region->sent);
    if (want == 0) return 0;
    const ssize_t got = ::pread(region->fd, buffer, size_t(want), off_t(region->offset + region->sent));
    if (got <= 0) return CURL_READFUNC_ABORT;
    region->sent += uint64_t(got);
    return size_t(got);
}

// Returning the full count tells curl that every byte was taken; any other value would abort the
// transfer.
size_t collectBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Computes the MD5 of the part's bytes, read in 64 KiB chunks, as lowercase hex with two digits
// per byte, high nibble first.
std::string partDigest(int fd, uint64_t offset, uint64_t length) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    std::vector<char> buffer(1 << 16);
    for (uint64_t done = 0; done < length;) {
        const ssize_t got = ::pread(fd, buffer.data(), size_t(std::min<uint64_t>(buffer.size(), length - done)),
                                    off_t(offset + done));
        if (got <= 0) break;
        EVP_DigestUpdate(ctx, buffer.data(), size_t(got));
        done += uint64_t(got);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx, digest, &size);
    EVP_MD_CTX_free(ctx);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// One upload, run start to end on its own thread.
class UploadJob {
public:
    UploadJob(std::string filePath, std::string key, std::string token, CloudUploadOptions options,
              std::shared_ptr<UploadResumeRecorder> recorder, std::string recordName, CloudUploadManager::Config config)
        : filePath_(std::move(filePath)), key_(std::move(key)), token_(std::move(token)), options_(std::move(options)),
          recorder_(std::move(recorder)), recordName_(std::move(recordName)), config_(std::move(config)) {}

    // The file is opened and its identity taken first, because the part size check, the part count
    // and the record match all depend on it. The key is base64URL-encoded so that it fills exactly
    // one path segment.
    CloudUploadResponse run() {
        fd_ = ::open(filePath_.c_str(), O_RDONLY | O_CLOEXEC);
        auto identity = fd_ >= 0 ? identityOf(fd_) : std::nullopt;
        if (!identity) return failure(0, "cannot read " + base::files::lastPathComponent(filePath_));
        identity_ = *identity;
        const std::string bucket = CloudUploadManager::bucketOfToken(token_);
        if (bucket.empty()) return failure(0, "invalid upload token");
        std::string base = config_.uploadBaseURL.empty() ? base::Settings::shared().get("CloudUploadBaseURL")
                                                         : config_.uploadBaseURL;
        if (base.empty()) return failure(0, "no upload address");
        if (base.back() != '/') base += '/';
        uploadsURL_ = base + "buckets/" + base::percentEscape(bucket) + "/objects/" + base::base64URLEncode(key_) + "/uploads";
        // A part size of 0 is raised to 1 so the division cannot be by zero. The count rounds up
        // and is at least 1, so an empty file still sends one zero-length part. For example, 10
        // MiB with 4 MiB parts gives (10+4-1)/4 = 3 parts.
        partSize_ = std::max<uint64_t>(config_.partSize, 1);
        partCount_ = std::max<uint64_t>(1, (identity_.size + partSize_ - 1) / partSize_);

        // One handle serves every request of this job. It is cleaned up whatever `upload` returns;
        // the destructor closes the file.
        curl_ = curl_easy_init();
        if (!curl_) return failure(0, "cannot make a connection");
        CloudUploadResponse response = upload();
        curl_easy_cleanup(curl_);
        curl_ = nullptr;
        return response;
    }

    ~UploadJob() {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    // When `resume` returns nullopt, the flags tell the cases apart: `cancelled_` means cancelled,
    // a non-empty `failure_` means failed, and neither means start afresh.
    CloudUploadResponse upload() {
        std::map<int, StorePart> stored;
        if (auto resumed = resume()) {
            uploadId_ = resumed->first;
            stored = std::move(resumed->second);
        } else if (cancelled_) {
            return cancellation();
        } else if (!failure_.error.empty()) {
            return failure_;
        }
        // The initiating POST has an empty body. The returned id must pass `isUploadId` before it
        // goes into any path. The record is written at once, so an interruption from here on can
        // be resumed.
        if (uploadId_.empty()) {
            Reply reply = perform("POST", uploadsURL_, {}, "", nullptr);
            if (reply.cancelled) return cancellation();
            auto answer = reply.json();
            if (!reply.succeeded() || !answer || !isUploadId(json::text(*answer, "uploadId"))) {
                return failure(reply.status, reply.errorText());
            }
            uploadId_ = json::text(*answer, "uploadId");
            writeRecord(json::integer(*answer, "expireAt"));
        }

        // Progress and `partsHeld_` start from what the store already holds, so a resumed upload
        // reports that amount once before sending anything.
        uint64_t storedBytes = 0;
        for (const auto& [number, part] : stored) storedBytes += part.size;
        doneBytes_ = storedBytes;
        partsHeld_ = int(stored.size());
        if (storedBytes > 0) reportProgress(storedBytes);

        // Parts are numbered from 1. Cancellation is checked before each part. A failed `sendPart`
        // has already set `cancelled_` or `failure_`.
        for (int number = 1; uint64_t(number) <= partCount_; ++number) {
            if (stored.count(number)) continue;
            if (isCancelled()) return cancellation();
            auto etag = sendPart(number);
            if (!etag) return cancelled_ ? cancellation() : failure_;
            // The map keeps parts sorted by number, which is the order `completeUpload` lists them
            // in.
            stored[number] = {*etag, partLength(number)};
            ++partsSent_;
            doneBytes_ += partLength(number);
            reportProgress(doneBytes_);
        }
        if (isCancelled()) return cancellation();
        return completeUpload(stored);
    }

    // The last part takes the remainder. The inner min keeps the unsigned subtraction from
    // wrapping for parts past the end. With 10 MiB and 4 MiB parts, part 3 starts at 8 MiB and is
    // 2 MiB long.
    uint64_t partLength(int number) const {
        const uint64_t offset = uint64_t(number - 1) * partSize_;
        return std::min(partSize_, identity_.size - std::min(identity_.size, offset));
    }

    // The upload id of a matching record and the parts the store holds for it; nullopt to start
    // afresh (no record, a record of another file or key, an upload the store no longer has), or
    // on a failure (then `failure_` or `cancelled_` says which).
    std::optional<std::pair<std::string, std::map<int, StorePart>>> resume() {
        // With no recorder or no stored record, the upload starts afresh and `failure_` stays
        // empty.
        if (!recorder_) return std::nullopt;
        auto text = recorder_->get(recordName_);
        if (!text) return std::nullopt;
        auto record = json::parse(*text);
        // Every field must match. The change time keeps a rewritten file of the same size from
        // reusing old parts. An expired record is treated as a mismatch.
        const bool matches = record && record->is_object() && json::text(*record, "key") == key_ &&
                             uint64_t(json::integer(*record, "size")) == identity_.size &&
                             json::integer(*record, "changeTime") == identity_.changeTime &&
                             uint64_t(json::integer(*record, "partSize")) == partSize_ &&
                             json::integer(*record, "expireAt") > nowSeconds() &&
                             isUploadId(json::text(*record, "uploadId"));
        // A record that no longer matches is deleted so it is not read again.
        if (!matches) {
            recorder_->remove(recordName_);
            return std::nullopt;
        }
        const std::string uploadId = json::text(*record, "uploadId");
        std::map<int, StorePart> parts;
        // Part listings come in pages of up to 1000, starting from marker 0. The next page starts
        // at the returned `partNumberMarker`. The loop stops when that marker does not advance,
        // which includes an absent or 0 marker, so a repeated marker cannot loop forever.
        for (int marker = 0;;) {
            std::string url = uploadsURL_ + "/" + uploadId + "?max-parts=1000";
            if (marker > 0) url += "&part-number-marker=" + std::to_string(marker);
            Reply reply = perform("GET", url, {}, "", nullptr);
            if (reply.cancelled) {
                cancelled_ = true;
                return std::nullopt;
            }
            // The store does not know the id (expired, or a record garbled on disk): kept, the
            // record would only block every later upload of the file.
            if (reply.status == kNoSuchUpload || reply.status == 404) {
                recorder_->remove(recordName_);
                return std::nullopt;
            }
            auto answer = reply.json();
            if (!reply.succeeded() || !answer) {
                failure_ = failure(reply.status, reply.errorText());
                return std::nullopt;
            }
            for (const auto& part : json::array(*answer, "parts")) {
                const int number = int(json::integer(part, "partNumber"));
                const uint64_t size = uint64_t(json::integer(part, "size"));
                // A part of another length belongs to no version of this file: send it again.
                if (number >= 1 && uint64_t(number) <= partCount_ && size == partLength(number)) {
                    parts[number] = {json::text(part, "etag"), size};
                }
            }
            // A missing marker reads as 0, which is never above the current marker and so ends the
            // listing.
            const int next = int(json::integer(*answer, "partNumberMarker"));
            if (next <= marker) break;
            marker = next;
        }
        return std::make_pair(uploadId, std::move(parts));
    }

    // The record holds the file's identity and the upload id but never the token. Its expiry is
    // the store's `expireAt`, or a day (86400 s) from now when the store gave none.
    void writeRecord(int64_t expireAt) {
        if (!recorder_) return;
        const Json record = {{"key", key_},
                             {"size", identity_.size},
                             {"changeTime", identity_.changeTime},
                             {"partSize", partSize_},
                             {"uploadId", uploadId_},
                             {"expireAt", expireAt > 0 ? expireAt : nowSeconds() + 86400}};
        if (!recorder_->set(recordName_, record.dump())) base::log::warning("upload: cannot write the resume record");
    }

    // The digest is computed once, before any attempt, because the part's bytes do not change
    // between attempts.
    std::optional<std::string> sendPart(int number) {
        const uint64_t offset = uint64_t(number - 1) * partSize_;
        const uint64_t length = partLength(number);
        std::vector<std::string> headers = {"Content-Type: application/octet-stream"};
        if (options_.checkCrc) headers.push_back("Content-MD5: " + partDigest(fd_, offset, length));
        const std::string url = uploadsURL_ + "/" + uploadId_ + "/" + std::to_string(number);
        // The region is rebuilt on each attempt so a retry reads the part from its start again.
        // With `retries` 1, a part gets at most two attempts.
        for (int attempt = 0;; ++attempt) {
            FileRegion region{fd_, offset, length, 0};
            Reply reply = perform("PUT", url, headers, "", &region);
            if (reply.cancelled) {
                cancelled_ = true;
                return std::nullopt;
            }
            auto answer = reply.json();
            // An acknowledged part needs a non-empty etag, since the completion must list it.
            if (reply.succeeded() && answer && !json::text(*answer, "etag").empty()) return json::text(*answer, "etag");
            // The store does not know the id (a garbled start, an expired upload): a record of it
            // would only send the next upload after it.
            if ((reply.status == kNoSuchUpload || reply.status == 404) && recorder_) recorder_->remove(recordName_);
            if (!reply.transient() || attempt >= config_.retries) {
                failure_ = failure(reply.status, reply.errorText());
                return std::nullopt;
            }
        }
    }

    // The same body is resent on each retry: parts in ascending number, the file's last path
    // component, and the optional mimeType and customVars.
    CloudUploadResponse completeUpload(const std::map<int, StorePart>& stored) {
        Json parts = Json::array();
        for (const auto& [number, part] : stored) parts.push_back({{"etag", part.etag}, {"partNumber", number}});
        Json body = {{"parts", parts}, {"fname", base::files::lastPathComponent(filePath_)}};
        if (!options_.mimeType.empty()) body["mimeType"] = options_.mimeType;
        if (!options_.params.empty()) body["customVars"] = options_.params;
        for (int attempt = 0;; ++attempt) {
            Reply reply = perform("POST", uploadsURL_ + "/" + uploadId_, {"Content-Type: application/json"},
                                  body.dump(), nullptr);
            if (reply.cancelled) return cancellation();
            if (reply.succeeded()) {
                // The record is deleted on success so the next upload of the same file starts
                // fresh. The key falls back to the requested one if the body is not JSON.
                if (recorder_) recorder_->remove(recordName_);
                auto answer = reply.json();
                CloudUploadResponse response;
                response.ok = true;
                response.statusCode = reply.status;
                response.key = answer ? json::text(*answer, "key") : key_;
                response.hash = answer ? json::text(*answer, "hash") : std::string();
                countParts(response);
                return response;
            }
            if (reply.status == kNoSuchUpload && recorder_) recorder_->remove(recordName_);
            if (!reply.transient() || attempt >= config_.retries) return failure(reply.status, reply.errorText());
        }
    }

    // Latches: once the signal returns true, `cancelled_` stays set and the signal is not asked
    // again.
    bool isCancelled() {
        if (!cancelled_ && options_.cancellationSignal && options_.cancellationSignal()) cancelled_ = true;
        return cancelled_;
    }

    // Only what the store acknowledged: bytes merely sent may still be dropped with their part.
    void reportProgress(uint64_t bytes) {
        // Skips unless the amount grew. While nothing has been reported yet (`reportedBytes_` 0),
        // any call reports, 0 included. An empty file reports 1.0, and the fraction is capped at
        // 1.
        if (!options_.progressHandler || (bytes <= reportedBytes_ && reportedBytes_ != 0)) return;
        reportedBytes_ = bytes;
        const float fraction = identity_.size == 0 ? 1.0f : float(double(bytes) / double(identity_.size));
        options_.progressHandler(key_, std::min(fraction, 1.0f));
    }

    // A non-zero return makes curl abort with CURLE_ABORTED_BY_CALLBACK, which `perform` turns
    // into a cancelled reply.
    static int onTransfer(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<UploadJob*>(user)->isCancelled() ? 1 : 0;
    }

    // Checks cancellation before touching the network. `headers` is taken by value, so adding the
    // token and "Expect:" leaves the caller's list unchanged. The reset clears every option of the
    // previous request.
    Reply perform(const char* method, const std::string& url, std::vector<std::string> headers,
                  const std::string& body, FileRegion* region) {
        Reply reply;
        if (isCancelled()) {
            reply.cancelled = true;
            return reply;
        }
        curl_easy_reset(curl_);
        headers.push_back("Authorization: UpToken " + token_);
        // No waiting for a "100 Continue" before each part.
        headers.push_back("Expect:");
        curl_slist* list = nullptr;
        for (const auto& header : headers) list = curl_slist_append(list, header.c_str());
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);
        // Keeps curl from using signals, which a worker thread must not receive.
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
        // The connect timeout and the low-speed rule both come from `timeOutSeconds`. Under 1
        // byte/s for that many seconds (at least 1; 0.5 becomes 1) aborts the request.
        curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, long(config_.timeOutSeconds * 1000));
        curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, std::max(1L, long(config_.timeOutSeconds)));
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collectBody);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply.body);
        // Turns on the transfer-info callback, so cancellation is seen while a part is on the
        // wire.
        curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, onTransfer);
        curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
        // With a region, the body streams from the file with its length declared up front, using a
        // 512 KiB upload buffer.
        if (region) {
            curl_easy_setopt(curl_, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(curl_, CURLOPT_INFILESIZE_LARGE, curl_off_t(region->length));
            curl_easy_setopt(curl_, CURLOPT_READFUNCTION, readRegion);
            curl_easy_setopt(curl_, CURLOPT_READDATA, region);
            curl_easy_setopt(curl_, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
        } else if (std::string(method) == "POST") {
            curl_easy_setopt(curl_, CURLOPT_POST, 1L);
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
            curl_easy_setopt(curl_, CURLOPT_COPYPOSTFIELDS, body.c_str());
        }
        reply.code = curl_easy_perform(curl_);
        long status = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        // Headers without the body they promised are no reply.
        reply.status = reply.code == CURLE_OK ? int(status) : 0;
        // An abort counts as cancelled only when `onTransfer` caused it by setting `cancelled_`.
        reply.cancelled = reply.code == CURLE_ABORTED_BY_CALLBACK && cancelled_;
        // The header list is freed only after the transfer, because curl reads it while the
        // request runs.
        curl_slist_free_all(list);
        return reply;
    }

    // Even a failure carries the key and the part counts reached so far.
    CloudUploadResponse failure(int status, std::string error) const {
        CloudUploadResponse response;
        response.statusCode = status;
        response.error = std::move(error);
        response.key = key_;
        countParts(response);
        return response;
    }

    void countParts(CloudUploadResponse& response) const {
        response.partCount = int(partCount_);
        response.partsHeld = partsHeld_;
        response.partsSent = partsSent_;
    }

    CloudUploadResponse cancellation() const {
        CloudUploadResponse response = failure(0, "cancelled");
        response.cancelled = true;
        return response;
    }

    const std::string filePath_;
    const std::string key_;
    const std::string token_;
    const CloudUploadOptions options_;
    const std::shared_ptr<UploadResumeRecorder> recorder_;
    const std::string recordName_;
    const CloudUploadManager::Config config_;

    int fd_ = -1;
    CURL* curl_ = nullptr;
    FileIdentity identity_;
    std::string uploadsURL_;
    std::string uploadId_;
    uint64_t partSize_ = 0;
    uint64_t partCount_ = 0;
    uint64_t doneBytes_ = 0;
    uint64_t reportedBytes_ = 0;
    int partsHeld_ = 0;
    int partsSent_ = 0;
    bool cancelled_ = false;
    // Holds the response of a failed `resume` or `sendPart` until `upload` returns it.
    CloudUploadResponse failure_;
};

}  // namespace

CloudUploadManager::CloudUploadManager(std::shared_ptr<UploadResumeRecorder> recorder, RecordName recordName,
                                       Config config)
    : recorder_(std::move(recorder)), recordName_(std::move(recordName)), config_(std::move(config)) {}

// Needs two colons with a non-empty access key and signature between them. The rest must decode
// from base64URL to a JSON object. The bucket is the scope up to its first colon: "b:k" and "b"
// both give "b", and a missing scope gives an empty bucket.
std::string CloudUploadManager::bucketOfToken(const std::string& token) {
    // "<access key>:<signature>:<encoded upload policy>"
    const auto first = token.find(':');
    const auto second = first == std::string::npos ? first : token.find(':', first + 1);
    if (second == std::string::npos || first == 0 || second == first + 1) return {};
    auto policyText = base::base64URLDecode(token.substr(second + 1));
    auto policy = policyText ? json::parse(*policyText) : std::nullopt;
    if (!policy || !policy->is_object()) return {};
    const std::string scope = json::text(*policy, "scope");
    const std::string bucket = scope.substr(0, scope.find(':'));
    // It becomes one segment of every request's path: none that would name another.
    return bucket == "." || bucket == ".." ? std::string() : bucket;
}

// `curl_global_init` runs once per process, before any handle is made. The thread shares ownership
// of the job and is detached, so `putFile` returns at once.
void CloudUploadManager::putFile(const std::string& filePath, const std::string& key, const std::string& token,
                                 CloudUploadOptions options, Completion completion) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    const std::string recordName = recordName_ ? recordName_(key, filePath) : key;
    auto job = std::make_shared<UploadJob>(filePath, key, token, std::move(options), recorder_, recordName, config_);
    std::thread([job, key, completion = std::move(completion)]() mutable {
        CloudUploadResponse response = job->run();
        // The file is closed before the caller hears of the end.
        job.reset();
        // The response and key are moved into the task posted to the main loop, where the
        // completion runs once.
        base::dispatchMain([response = std::move(response), key, completion = std::move(completion)] {
            if (completion) completion(response, key);
        });
    }).detach();
}

}  // namespace net
