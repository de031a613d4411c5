/*
 * Carries out each HttpRequest with libcurl. A Transfer holds one easy handle together with its
 * body, reply buffer, partial download file and time-out bookkeeping; setUp builds it and finish
 * turns it into an Outcome. Requests given to start pass through a locked inbox to the worker
 * thread. The worker keeps at most kMaxConcurrent transfers in the multi handle, holds the rest in
 * start order, and posts each outcome to the main run loop after dropping its transfer. abandon
 * removes a request from either list so that no outcome is posted for it, and performBlocking runs
 * the same setup and finish on the caller's thread with no request attached.
 */
#include "net/HttpTransport.h"

#include "base/AppIdentity.h"
#include "base/Log.h"
#include "base/RunLoop.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace net {

namespace {

// The server's replies are a few kilobytes; a larger one is not a reply of the maker's server, and
// parsing it on the main thread would freeze the app. It fails instead. A download kept in memory
// (a picture) may be larger; one to a file has no bound here.
constexpr size_t kMaxReplyBytes = 4u << 20;
// An in-memory download may reach 64 MiB, and any other reply 4 MiB. Past either limit onData
// refuses the bytes and finish reports a connection failure with the detail "reply too large".
constexpr size_t kMaxDownloadBytes = 64u << 20;


// Only differences between two readings mean anything: the steady clock's epoch is arbitrary.
double monotonicSeconds() {
    // Network time-outs are real time, whatever clock the app's timers run on.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void initCurlOnce() {
    static std::once_flag once;
    // curl_global_init must run before any handle is made. The transport's constructor and
    // performBlocking both call this; call_once turns every later call, from any thread, into a
    // no-op.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Diagnostics are written only when the app's variable for them is set: the app keeps no log of
// its own otherwise.
bool diagnosticsWanted() {
    // A variable that is set but empty counts as unset. The lookup is repeated for every finished
    // transfer.
    const char* value = std::getenv(base::appIdentity().netLogVariable.c_str());
    return value && *value;
}

// The address without the credentials it may carry and without its query, whose values may be
// personal data: "https://host:port/path".
std::string loggableAddress(const std::string& url) {
    std::string address = url.substr(0, url.find_first_of("?#"));
    const size_t authority = address.find("://");
    const size_t hostStart = authority == std::string::npos ? 0 : authority + 3;
    const size_t pathStart = address.find('/', hostStart);
    // Searching backwards from the path's start looks only inside the authority, so an @ in the
    // path is never taken for credentials.
    const size_t at = address.rfind('@', pathStart == std::string::npos ? std::string::npos : pathStart);
    if (at != std::string::npos && at >= hostStart) address.erase(hostStart, at + 1 - hostStart);
    return address;
}

// How often a download's progress is handed to the main loop, at most.
constexpr double kProgressInterval = 0.05;

// The file a download is written into until it is complete, beside its destination so that the
// final rename stays on one file system.
struct PartialFile {
    std::string path;
    int fd = -1;

    bool open(const std::string& destination) {
        // mkostemp replaces the six X with a unique suffix and creates the file exclusively, so
        // two downloads to one destination get separate partial files. O_CLOEXEC keeps the
        // descriptor out of child processes.
        std::string pattern = destination + ".part-XXXXXX";
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) return false;
        path = pattern;
        return true;
    }
    bool write(const char* data, size_t size) {
        // write may accept only part of the buffer, so the loop resumes from where it stopped. An
        // error or a zero-byte write returns false, which onData turns into writeFailed.
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n <= 0) return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }
    // The data reaches the disk before the rename makes it the file, so a crash never leaves a
    // short file under the final name.
    bool commit(const std::string& destination) {
        const bool ok = ::fsync(fd) == 0 && ::close(fd) == 0;
        // fd is reset even when fsync or close fails, so the destructor never closes it twice.
        // path stays set on failure, so the destructor unlinks the partial file.
        fd = -1;
        if (!ok || ::rename(path.c_str(), destination.c_str()) != 0) return false;
        path.clear();
        return true;
    }
    // A download that failed, timed out, was abandoned or never committed loses its partial file
    // here. After a commit, path is empty and the renamed file stays.
    ~PartialFile() {
        if (fd >= 0) ::close(fd);
        if (!path.empty()) ::unlink(path.c_str());
    }
};

}  // namespace

// The Transfer's address is the user data of both curl callbacks, so it must not move while its
// easy handle is in use; run keeps each one behind a unique_ptr for that reason.
struct HttpTransport::Transfer {
    std::shared_ptr<HttpRequest> request;  // empty for a blocking exchange
    CURL* easy = nullptr;
    curl_mime* mime = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    std::string reply;
    bool replyTooLarge = false;
    bool isDownload = false;
    std::string destination;
    std::unique_ptr<PartialFile> file;  // a download to a file
    bool writeFailed = false;
    double lastProgressPost = 0;
    // Starting at -1 lets the first real count be posted, even a final count of zero.
    curl_off_t lastPostedDown = -1;
    char errorText[CURL_ERROR_SIZE] = {};
    double timeOut = 10;
    // A form request must be over within its time-out however the server trickles its reply; a
    // request with a file part may take as long as its file needs, as long as bytes keep moving.
    bool limitsTotalTime = true;
    double startedAt = 0;
    double lastActivity = 0;
    // Byte counts at the last activity. A change in either direction resets the idle clock.
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    bool timedOut = false;

    // The easy handle is cleaned up before the mime structure it posts and the header list it
    // points at are freed.
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (mime) curl_mime_free(mime);
        if (headers) curl_slist_free_all(headers);
    }

    // True while the transfer is within its time-out.
    bool noteProgress(curl_off_t down, curl_off_t up, double now) {
        // With timeOut 10, a form request started at 0 fails at the first check after 10, whatever
        // is arriving. A download whose bytes stop at 3 fails at the first check after 13.
        // timedOut stays set, so later calls keep returning false.
        if (limitsTotalTime && now - startedAt > timeOut) {
            timedOut = true;
        } else if (down != lastDown || up != lastUp) {
            lastDown = down;
            lastUp = up;
            lastActivity = now;
        } else if (now - lastActivity > timeOut) {
            timedOut = true;
        }
        return !timedOut;
    }

    // A non-2xx reply to a download is not content: its body is dropped, never written.
    bool replyIsContent() const {
        // No reply has no status, and a status of 0 counts as not content.
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        return status >= 200 && status < 300;
    }

    static size_t onData(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t bytes = size * count;
        // The bytes of a non-2xx download are reported as taken, so curl ends normally and finish
        // can report BadStatus with the status instead of a write error.
        if (t->isDownload && !t->replyIsContent()) return bytes;
        if (t->file) {
            if (t->file->write(data, bytes)) return bytes;
            // Returning fewer bytes than offered makes curl abort with a write error; the flag
            // lets finish report it as FileWriteFailure.
            t->writeFailed = true;
            return 0;
        }
        // Only replies kept in memory are bounded, since the file branch returns first. Example: a
        // POST reply holding 4 MiB minus 10 bytes that receives a further 20-byte chunk refuses
        // that whole chunk.
        if (t->reply.size() + bytes > (t->isDownload ? kMaxDownloadBytes : kMaxReplyBytes)) {
            t->replyTooLarge = true;
            return 0;
        }
        t->reply.append(data, bytes);
        return bytes;
    }

    // curl calls this repeatedly while the transfer runs. A non-zero return aborts the transfer,
    // which is how a stall or an overrun is ended from inside curl. The upload total is ignored.
    static int onProgress(void* self, curl_off_t downTotal, curl_off_t down, curl_off_t, curl_off_t up) {
        auto* t = static_cast<Transfer*>(self);
        const double now = monotonicSeconds();
        if (t->isDownload) t->postProgress(down, downTotal, now, false);
        return t->noteProgress(down, up, now) ? 0 : 1;
    }

    void postProgress(curl_off_t down, curl_off_t total, double now, bool final) {
        // Nothing is posted for a blocking exchange (no request), for an unchanged count, or for
        // zero bytes unless final. Other calls are limited to one per kProgressInterval; the final
        // call from finish always passes that check.
        if (!request || down == lastPostedDown || (down == 0 && !final)) return;
        if (!final && now - lastProgressPost < kProgressInterval) return;
        // An error page's bytes are never shown as progress of the download.
        if (!replyIsContent()) return;
        lastPostedDown = down;
        lastProgressPost = now;
        // Any total that is not above zero is passed on as -1, the handler's value for no
        // announced length.
        const int64_t expected = total > 0 ? int64_t(total) : -1;
        // The task holds its own shared_ptr, so the request outlives its transfer if the transfer
        // is dropped first.
        base::RunLoop::main().post([request = request, received = int64_t(down), expected] {
            request->deliverProgress(received, expected);
        });
    }

    // Fills the easy handle from the request. It returns false when the handle, the partial file
    // or a file part cannot be set up; the caller then reports setUpFailure without contacting the
    // server.
    bool setUp(const HttpRequest& request) {
        easy = curl_easy_init();
        if (!easy) return false;
        timeOut = request.timeOutSeconds();
        // Only a POST without file parts gets a limit on total time. Downloads and file uploads
        // are bounded only by inactivity, through noteProgress.
        limitsTotalTime = request.requestMethod() != Method::Get && request.files().empty();
        startedAt = lastActivity = monotonicSeconds();
        curl_easy_setopt(easy, CURLOPT_URL, request.url().c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // Redirects are off for form requests; only the GET branch below turns them on.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        // NOSIGNAL keeps curl from using signals for its time-outs, which a worker thread
        // requires.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, base::appIdentity().name.c_str());  // curl keeps a copy
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
        // The limit is in milliseconds and never below 1. A time-out of a fraction of a
        // millisecond, or of zero, would otherwise become 0, which curl reads as no limit.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(1.0, timeOut * 1000)));
        if (limitsTotalTime) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(std::max(1.0, timeOut * 1000)));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onData);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
        // Without this curl waits for a "100 Continue" before sending larger bodies.
        headers = curl_slist_append(headers, "Expect:");

        if (request.requestMethod() == Method::Get) {
            isDownload = true;
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            // Pictures and movies are often moved behind a redirect; it may not leave http(s).
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
            curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            destination = request.downloadDestinationPath();
            if (!destination.empty()) {
                file = std::make_unique<PartialFile>();
                if (!file->open(destination)) {
                    writeFailed = true;
                    return false;
                }
            }
        } else if (request.files().empty()) {
            // body is a member because CURLOPT_POSTFIELDS keeps only the pointer, so the string
            // must outlive the transfer.
            body = request.urlEncodedBody();
            headers = curl_slist_append(headers, ("Content-Type: " + request.contentType()).c_str());
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
        } else {
            // Each form field becomes a plain part placed ahead of the file parts.
            mime = curl_mime_init(easy);
            for (const auto& [name, value] : request.postValues()) {
                curl_mimepart* part = curl_mime_addpart(mime);
                curl_mime_name(part, name.c_str());
                curl_mime_data(part, value.data(), value.size());
            }
            for (const auto& file : request.files()) {
                curl_mimepart* part = curl_mime_addpart(mime);
                curl_mime_name(part, file.fieldName.c_str());
                // An error here ends setUp with false, which is reported as UnableToCreateRequest.
                // A file that cannot be read while sending surfaces as CURLE_READ_ERROR in finish
                // instead.
                if (curl_mime_filedata(part, file.path.c_str()) != CURLE_OK) return false;
                curl_mime_filename(part, file.fileName.c_str());
                curl_mime_type(part, file.contentType.c_str());
            }
            curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        return true;
    }

    Outcome setUpFailure() const {
        // writeFailed is set during setUp only when the partial file cannot be created. That case
        // reports a storage failure, and every other setup failure reports an unusable request;
        // neither carries a status.
        if (writeFailed) return {0, {}, {ErrorCode::FileWriteFailure, "The download could not be stored"}};
        return {0, {}, {ErrorCode::UnableToCreateRequest, "Unable to create request"}};
    }

    // Order matters. A time-out wins over any curl result, including the abort that onProgress
    // caused. A completed exchange then checks the status, then the commit, and only then hands
    // over the body.
    Outcome finish(CURLcode result, const std::string& url) {
        Outcome outcome;
        if (timedOut || result == CURLE_OPERATION_TIMEDOUT) {
            outcome.error = {ErrorCode::TimedOut, kTimedOutMessage};
        } else if (result == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            outcome.status = int(status);
            // outcome.status is already set, so a failed download keeps its status while its body
            // stays empty.
            if (isDownload && !replyIsContent()) {
                outcome.error = {ErrorCode::BadStatus, "The server answered " + std::to_string(status)};
            } else if (file && !file->commit(destination)) {
                outcome.error = {ErrorCode::FileWriteFailure, "The download could not be stored"};
            } else {
                if (isDownload) {
                    curl_off_t down = 0, total = 0;
                    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
                    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
                    // The final progress carries curl's total byte count and is posted before run
                    // posts the outcome.
                    postProgress(down, total, monotonicSeconds(), true);
                }
                outcome.body = std::move(reply);
            }
        } else if (writeFailed) {
            // A non-OK result with writeFailed set means onData refused bytes it could not write
            // to the file.
            outcome.error = {ErrorCode::FileWriteFailure, "The download could not be stored"};
        } else if (result == CURLE_URL_MALFORMAT || result == CURLE_UNSUPPORTED_PROTOCOL ||
                   result == CURLE_READ_ERROR) {
            // CURLE_READ_ERROR is how a file part that cannot be read during sending ends.
            outcome.error = {ErrorCode::UnableToCreateRequest,
                             std::string("Unable to create request: ") + curl_easy_strerror(result)};
        } else {
            // An oversized reply is named as such. Otherwise curl's detailed error text is
            // preferred over the generic text for the code.
            const std::string detail = replyTooLarge ? "reply too large"
                                       : errorText[0] ? std::string(errorText)
                                                      : std::string(curl_easy_strerror(result));
            outcome.error = {ErrorCode::ConnectionFailure, "A connection failure occurred: " + detail};
        }
        // Only the method, the cleaned address and the status or error message are logged.
        if (diagnosticsWanted()) {
            base::log::info((isDownload ? "GET " : "POST ") + loggableAddress(url) +
                            (outcome.error ? " failed: " + outcome.error.message
                                           : " -> " + std::to_string(outcome.status)));
        }
        return outcome;
    }
};

// Built on first use. Its destructor at program exit stops and joins the worker.
HttpTransport& HttpTransport::shared() {
    static HttpTransport transport;
    return transport;
}

HttpTransport::HttpTransport() {
    initCurlOnce();
    multi_ = curl_multi_init();
    // The worker starts at once and loops until the destructor sets stopping_.
    worker_ = std::thread([this] { run(); });
}

HttpTransport::~HttpTransport() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The wake cuts short a poll, so the worker reaches the stopping_ check without waiting out
    // its timeout.
    wake();
    if (worker_.joinable()) worker_.join();
    // The worker has been joined, so nothing else touches the multi handle now.
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void HttpTransport::wake() {
    // This is the only multi call made from other threads; it ends the worker's curl_multi_poll
    // early.
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void HttpTransport::start(std::shared_ptr<HttpRequest> request) {
    // The main loop belongs to the first thread that asks for it: make sure that is the sender's
    // thread, not this transport's worker when it posts the first outcome.
    base::RunLoop::main();
    {
        std::lock_guard lock(mutex_);
        inbox_.push_back(std::move(request));
    }
    wake();
}

void HttpTransport::abandon(std::shared_ptr<const HttpRequest> request) {
    {
        std::lock_guard lock(mutex_);
        abandoned_.push_back(std::move(request));
    }
    wake();
}

int HttpTransport::activeCount() const {
    std::lock_guard lock(mutex_);
    return active_;
}

HttpTransport::Outcome HttpTransport::performBlocking(const HttpRequest& request) {
    initCurlOnce();
    Transfer transfer;
    // A setup failure returns at once without sending anything. With no request attached, no
    // progress is posted.
    if (!transfer.setUp(request)) return transfer.setUpFailure();
    const CURLcode result = curl_easy_perform(transfer.easy);
    return transfer.finish(result, request.url());
}

void HttpTransport::run() {
    auto* multi = static_cast<CURLM*>(multi_);
    std::deque<std::shared_ptr<HttpRequest>> waiting;
    std::vector<std::unique_ptr<Transfer>> active;

    // The request's shared_ptr keeps it alive until deliver runs on the main loop.
    auto post = [](std::shared_ptr<HttpRequest> request, Outcome outcome) {
        base::RunLoop::main().post([request = std::move(request), outcome = std::move(outcome)]() mutable {
            request->deliver(outcome.status, std::move(outcome.body), std::move(outcome.error));
        });
    };
    // The handle leaves the multi before the Transfer is destroyed, so curl no longer uses it. The
    // next iterator is returned.
    auto drop = [&](std::vector<std::unique_ptr<Transfer>>::iterator it) {
        curl_multi_remove_handle(multi, (*it)->easy);
        return active.erase(it);
    };

    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            while (!inbox_.empty()) {
                waiting.push_back(std::move(inbox_.front()));
                inbox_.pop_front();
            }
            // abandoned_ holds shared_ptrs, so each address still belongs to the abandoned request
            // while it is compared. A match is removed from waiting or from the wire, and no
            // outcome is posted for it.
            for (const auto& abandoned : abandoned_) {
                const HttpRequest* gone = abandoned.get();
                std::erase_if(waiting, [gone](const auto& r) { return r.get() == gone; });
                for (auto it = active.begin(); it != active.end(); ++it) {
                    if ((*it)->request.get() == gone) {
                        drop(it);
                        break;
                    }
                }
            }
            abandoned_.clear();
        }

        // Waiting requests are set up in start order until kMaxConcurrent transfers are active. A
        // request whose setup fails has its failure posted and takes no slot.
        while (int(active.size()) < kMaxConcurrent && !waiting.empty()) {
            auto transfer = std::make_unique<Transfer>();
            transfer->request = std::move(waiting.front());
            waiting.pop_front();
            if (!transfer->setUp(*transfer->request)) {
                post(std::move(transfer->request), transfer->setUpFailure());
                continue;
            }
            curl_multi_add_handle(multi, transfer->easy);
            active.push_back(std::move(transfer));
        }
        {
            std::lock_guard lock(mutex_);
            // Published under the lock for activeCount, which other threads read.
            active_ = int(active.size());
        }

        int running = 0;
        // Drives every transfer without blocking. onData and onProgress run inside this call, on
        // the worker thread.
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            const auto it = std::find_if(active.begin(), active.end(),
                                         [&](const auto& t) { return t->easy == message->easy_handle; });
            if (it == active.end()) continue;
            Outcome outcome = (*it)->finish(message->data.result, (*it)->request->url());
            auto request = (*it)->request;
            // The transfer is dropped before its outcome is posted. By the time the handler runs,
            // the partial file has already been renamed or removed.
            drop(it);
            post(std::move(request), std::move(outcome));
        }

        const double now = monotonicSeconds();
        // A second time-out check between curl callbacks, using curl's own byte counts. A transfer
        // past its time-out is finished as CURLE_OPERATION_TIMEDOUT, removed and reported.
        for (auto it = active.begin(); it != active.end();) {
            curl_off_t down = 0, up = 0;
            curl_easy_getinfo((*it)->easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
            curl_easy_getinfo((*it)->easy, CURLINFO_SIZE_UPLOAD_T, &up);
            if ((*it)->noteProgress(down, up, now)) {
                ++it;
                continue;
            }
            Outcome outcome = (*it)->finish(CURLE_OPERATION_TIMEDOUT, (*it)->request->url());
            auto request = (*it)->request;
            it = drop(it);
            post(std::move(request), std::move(outcome));
        }
        {
            std::lock_guard lock(mutex_);
            active_ = int(active.size());
        }

        // Short waits while transfers run, so time-outs are noticed promptly.
        curl_multi_poll(multi, nullptr, 0, active.empty() ? 1000 : 20, nullptr);
    }

    // Transfers still active at shutdown are destroyed without an outcome, and their partial files
    // are deleted.
    for (auto it = active.begin(); it != active.end();) it = drop(it);
}

}  // namespace net
