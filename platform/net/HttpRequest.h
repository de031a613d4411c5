#pragma once
// One HTTP exchange. A POST of form data (URL-encoded fields, or multipart with one file part)
// finishes with whatever status the server answered. A GET is a download, to memory or to a file:
// only a 2xx reply is content; any other status fails it (the status is still kept). Started at
// once (the transport runs a few side by side) or handed to a RequestQueue. Every handler runs on
// the main run loop, exactly once per start: finished or failed.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace net {

enum class ErrorCode {
    None = 0,
    ConnectionFailure,  // refused, reset, dropped mid-reply, name not resolved, TLS refused, reply too large
    TimedOut,           // past the request's time-out (see setTimeOutSeconds)
    Cancelled,          // cancel() or a queue that gave up after a failure
    UnableToCreateRequest,  // bad address, or the file part cannot be read
    BadStatus,          // a download answered with a status other than 2xx
    FileWriteFailure,   // a download's file could not be written
};

struct Error {
    ErrorCode code = ErrorCode::None;
    std::string message;
    explicit operator bool() const { return code != ErrorCode::None; }
};

// The error texts the pages may show.
extern const char* const kTimedOutMessage;   // "The request timed out"
extern const char* const kCancelledMessage;  // "The request was cancelled"

struct FilePart {
    std::string path;         // read when the request is sent
    std::string fieldName;    // the form field the part belongs to
    std::string fileName;     // last component of `path`
    std::string contentType;  // registered for the extension, "application/octet-stream" if none
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

enum class Method { Post, Get };

class HttpRequest : public std::enable_shared_from_this<HttpRequest> {
public:
    using Handler = std::function<void(const std::shared_ptr<HttpRequest>&)>;
    // Bytes received so far and the length the server announced (-1 when it announced none).
    using ProgressHandler = std::function<void(int64_t received, int64_t expected)>;

    static std::shared_ptr<HttpRequest> create(std::string url);
    // A GET of `url`: to memory, or to `destinationPath` when one is given.
    static std::shared_ptr<HttpRequest> download(std::string url, std::string destinationPath = {});

    // Sent exactly as given: the caller escapes the query values.
    const std::string& url() const { return url_; }

    void setTag(int tag) { tag_ = tag; }
    int tag() const { return tag_; }

    // A form request fails when it has not finished this long after it started; one with a file
    // part, and a download, when no byte has moved for this long.
    void setTimeOutSeconds(double seconds) { timeOutSeconds_ = seconds; }
    double timeOutSeconds() const { return timeOutSeconds_; }

    void setRequestMethod(Method method) { method_ = method; }
    Method requestMethod() const { return method_; }

    // GET only. The body goes to a file beside `path` and replaces `path` only once the whole
    // 2xx reply is in: a failed or cancelled download leaves whatever was there before.
    void setDownloadDestinationPath(std::string path) { destination_ = std::move(path); }
    const std::string& downloadDestinationPath() const { return destination_; }
    // GET only. Main thread, while the reply arrives; at least once more when the last byte is in.
    void setDownloadProgressHandler(ProgressHandler handler) { onProgress_ = std::move(handler); }

    void addPostValue(std::string name, std::string value);
    const FormFields& postValues() const { return fields_; }
    // Adds the file at `path` as a file part under the form field `fieldName`; the request then
    // goes out as multipart form data.
    void setFile(const std::string& path, const std::string& fieldName);
    const std::vector<FilePart>& files() const { return files_; }

    // The body as it goes out, with its content type (multipart bodies are built by the transport).
    std::string contentType() const;
    std::string urlEncodedBody() const;

    void setCompletionHandler(Handler handler) { onFinished_ = std::move(handler); }
    void setFailedHandler(Handler handler) { onFailed_ = std::move(handler); }

    // Main thread. Returns at once; a handler runs on a later turn of the main loop.
    void startAsynchronous();
    // Main thread. Performs the exchange on the calling thread and runs the handler before returning.
    void startSynchronous();
    // Main thread. A request not yet finished fails with ErrorCode::Cancelled (its failed handler
    // runs on a later turn); a finished one is left alone.
    void cancel();

    bool isStarted() const { return state_ != State::Idle; }
    bool isFinished() const { return state_ == State::Done; }
    bool isCancelled() const { return error_.code == ErrorCode::Cancelled; }

    // Valid once finished; a download that failed on its status keeps the status (and no body).
    int responseStatusCode() const { return status_; }
    const std::string& responseString() const { return body_; }
    const Error& error() const { return error_; }

    // Queues are told after the owner's handler has run.
    void setQueueHook(std::function<void(bool failed)> hook) { queueHook_ = std::move(hook); }

    // The transport hands the outcome back on the main thread; the first outcome wins.
    void deliver(int status, std::string body, Error error);
    // The transport reports a download's progress on the main thread; dropped once it is done.
    void deliverProgress(int64_t received, int64_t expected);

    explicit HttpRequest(std::string url) : url_(std::move(url)) {}

private:
    // Checks that the request can go out at all; fails it (on a later turn) when it cannot.
    bool checkSendable();
    void failLater(Error error);

    std::string url_;
    Method method_ = Method::Post;
    std::string destination_;
    ProgressHandler onProgress_;
    int tag_ = 0;
    double timeOutSeconds_ = 10;
    FormFields fields_;
    std::vector<FilePart> files_;
    Handler onFinished_;
    Handler onFailed_;
    std::function<void(bool)> queueHook_;
    // Cancelling: a cancellation is on its way and wins over any late outcome of the transfer.
    enum class State { Idle, Running, Cancelling, Done };
    State state_ = State::Idle;
    int status_ = 0;
    std::string body_;
    Error error_;
};

}  // namespace net
