#pragma once
// The one uploader of the publishing road: registers a recording with the maker's server (request
// code 1), uploads the file into the cloud object store resumably under the key and token the
// server issued, tells the server of the success (code 2) and posts the cover (code 3). Every
// progress step is announced app-wide ("kuploadingNotification") and to `mydelegate`; the end of
// every upload is announced with "kuploadFinishNotification", object 0, and the user info "ok",
// "videoKey", "filePath" and the store's part counts "partCount", "partsHeld" (stored before this
// upload began) and "partsSent".
//
// The store's acceptance is not the end: a recording counts as uploaded only once the server
// confirms it (code 2). The confirmation marks the recording's row uploaded even when no publish
// page is there to take the reply.
//
// One upload runs at a time: a start while another is still running waits until that one has
// completed, and each upload has a cancellation flag of its own.

#include "publish/VideoUploadToQiniuDelegate.h"

#include "net/CloudUploadManager.h"
#include "net/HttpRequest.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

inline constexpr const char* kuploadingNotification = "kuploadingNotification";
inline constexpr const char* kuploadFinishNotification = "kuploadFinishNotification";
// "uploadSeccuss" of a recording the cloud store holds whole while the server has not confirmed
// it: the next publish sends only the confirmation. Beside 0 (not uploaded), 1 (confirmed), 2
// (paused or failed) and 3 (running); rows written before it existed never hold it, and the
// start-up's reset of a running state leaves it alone.
inline constexpr int kStoredUploadState = 4;

class VideoUploadToQiniu {
public:
    // Every creation yields this one object, made on first use and kept for the process's life.
    static VideoUploadToQiniu& instance();

    // Main thread. Starts one upload (or queues it behind the one still running) and returns.
    void uploadToQiniu(const std::string& memberId, const std::string& videoKey, const std::string& token,
                       const std::string& filePath, const std::string& coverPath, const std::string& videoTitle);
    // Any thread. The running upload (and any waiting one) stops at the client's next check and
    // completes as not OK.
    void CancleUpload();
    // Whether the upload now running was asked to stop.
    bool isCancle() const;

    // Request code 1.
    void postVideoEntityBackToken(const std::string& memberId, const std::string& videoTitle,
                                  const std::string& gameName, const std::string& width, const std::string& height,
                                  const std::string& timeLength, const std::string& channel);
    // Request code 2. Its reply goes to the receiver of now; a confirmation also marks the row of
    // `videoKey` uploaded.
    void postVideoUploadResult(const std::string& memberId, const std::string& videoKey, const std::string& isSuccess);
    // Whether a code-2 reply's message confirms the upload: a new video, or one the server holds already.
    static bool isConfirmation(const std::string& message);
    // The video key a code-2 request (its form) or a code-3 request (its query) was sent for.
    static std::string videoKeyOf(const std::shared_ptr<net::HttpRequest>& request);
    // Request code 3.
    void postVideoCover(const std::string& coverPath, const std::string& videoKey);

    // The weak receiver of progress and of the three requests' replies; any thread.
    std::weak_ptr<VideoUploadToQiniuDelegate> mydelegate() const;
    void setMydelegate(std::weak_ptr<VideoUploadToQiniuDelegate> delegate);

    // Tests and the benchmark choose the store's address and the part size.
    void setUploadConfig(net::CloudUploadConfig config);
    // Uploads started or waiting and not yet completed.
    size_t uploadsInFlight() const;
    // The files of those uploads, the running one first.
    std::vector<std::string> filesInFlight() const;

private:
    struct Upload {
        std::string memberId, videoKey, token, filePath, coverPath, videoTitle;
        std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    };

    VideoUploadToQiniu() = default;
    void start(const Upload& upload);
    void finished(const Upload& upload, const net::CloudUploadResponse& response);

    mutable std::mutex mutex_;
    std::weak_ptr<VideoUploadToQiniuDelegate> mydelegate_;
    net::CloudUploadConfig config_;
    std::shared_ptr<Upload> running_;
    std::deque<std::shared_ptr<Upload>> waiting_;
};
