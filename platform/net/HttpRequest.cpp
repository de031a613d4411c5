/*
 * Holds one HTTP request: its method, form fields, files and handlers. It is Idle until started,
 * then Running, possibly Cancelling, and finally Done. Starting first checks that the request can
 * be sent, then either hands it to the shared transport or performs it blocking. Every outcome,
 * including failures found before sending and cancellation, arrives through `deliver`, which acts
 * only once. Those early failures are posted to the main run loop, so handlers never run inside
 * the call that started or cancelled the request.
 */
#include "net/HttpRequest.h"

#include "base/RunLoop.h"
#include "base/URL.h"
#include "net/HttpTransport.h"
#include "net/MimeType.h"

#include <sys/stat.h>
#include <unistd.h>

namespace net {

const char* const kTimedOutMessage = "The request timed out";
const char* const kCancelledMessage = "The request was cancelled";

std::shared_ptr<HttpRequest> HttpRequest::create(std::string url) {
    return std::make_shared<HttpRequest>(std::move(url));
}

std::shared_ptr<HttpRequest> HttpRequest::download(std::string url, std::string destinationPath) {
    auto request = create(std::move(url));
    request->setRequestMethod(Method::Get);
    request->setDownloadDestinationPath(std::move(destinationPath));
    return request;
}

void HttpRequest::addPostValue(std::string name, std::string value) {
    fields_.emplace_back(std::move(name), std::move(value));
}

// The file name is the part after the last slash, or the whole path when it has none. The content
// type is guessed from the path.
void HttpRequest::setFile(const std::string& path, const std::string& fieldName) {
    const auto slash = path.find_last_of('/');
    files_.push_back({path, fieldName, slash == std::string::npos ? path : path.substr(slash + 1),
                      mimeTypeForPath(path)});
}

std::string HttpRequest::contentType() const {
    if (!files_.empty()) return "multipart/form-data";
    return "application/x-www-form-urlencoded; charset=utf-8";
}

std::string HttpRequest::urlEncodedBody() const {
    return base::buildQuery(base::QueryItems(fields_.begin(), fields_.end()));
}

// A GET carrying a form is refused. Each file must exist, be a regular file and be readable. A
// failure is posted rather than delivered at once, and the state is already Running, so the
// request cannot be started again.
bool HttpRequest::checkSendable() {
    if (method_ == Method::Get && (!fields_.empty() || !files_.empty())) {
        failLater({ErrorCode::UnableToCreateRequest, "A download carries no form"});
        return false;
    }
    for (const auto& file : files_) {
        struct stat info {};
        if (::stat(file.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(file.path.c_str(), R_OK) != 0) {
            failLater({ErrorCode::UnableToCreateRequest, "No readable file to upload: " + file.fileName});
            return false;
        }
    }
    return true;
}

// `shared_from_this` keeps the request alive until the posted failure runs, so the request must be
// owned by a shared_ptr, as `create` makes it.
void HttpRequest::failLater(Error error) {
    auto self = shared_from_this();
    base::RunLoop::main().post([self, error = std::move(error)]() mutable { self->deliver(0, {}, std::move(error)); });
}

// The state changes before the check, so a second start returns at once even when the check fails.
void HttpRequest::startAsynchronous() {
    if (state_ != State::Idle) return;
    state_ = State::Running;
    if (!checkSendable()) return;
    HttpTransport::shared().start(shared_from_this());
}

void HttpRequest::startSynchronous() {
    if (state_ != State::Idle) return;
    state_ = State::Running;
    if (!checkSendable()) return;
    auto outcome = HttpTransport::performBlocking(*this);
    deliver(outcome.status, std::move(outcome.body), std::move(outcome.error));
}

// An Idle request can be cancelled too. A Running one is dropped from the transport first. The
// posted Cancelled error then becomes the only result `deliver` accepts.
void HttpRequest::cancel() {
    if (state_ == State::Done || state_ == State::Cancelling) return;
    if (state_ == State::Running) HttpTransport::shared().abandon(shared_from_this());
    state_ = State::Cancelling;
    failLater({ErrorCode::Cancelled, kCancelledMessage});
}

// A result that arrives after a cancel, carrying anything but the Cancelled error, is dropped. The
// request counts as failed when `error_` converts to true.
void HttpRequest::deliver(int status, std::string body, Error error) {
    if (state_ == State::Done) return;
    if (state_ == State::Cancelling && error.code != ErrorCode::Cancelled) return;
    state_ = State::Done;
    status_ = status;
    body_ = std::move(body);
    error_ = std::move(error);
    auto self = shared_from_this();
    const bool failed = bool(error_);
    if (failed) {
        if (onFailed_) onFailed_(self);
    } else if (onFinished_) {
        onFinished_(self);
    }
    // Handlers capture their owner; drop them so a finished request holds nobody alive.
    onFinished_ = nullptr;
    onFailed_ = nullptr;
    onProgress_ = nullptr;
    // The hook is moved out and cleared before it is called, so it runs at most once even if it
    // re-enters this request.
    if (auto hook = std::move(queueHook_)) {
        queueHook_ = nullptr;
        hook(failed);
    }
}

// Progress is passed on only while Running, so none reaches a handler after a cancel or the end.
void HttpRequest::deliverProgress(int64_t received, int64_t expected) {
    if (state_ != State::Running || !onProgress_) return;
    // A copy: the handler may cancel this request, which must not destroy the running function.
    auto handler = onProgress_;
    handler(received, expected);
}

}  // namespace net
