#pragma once
// The one uploader of the publishing road: registers a recording with the maker's server (request
// code 1), uploads the file into the cloud object store resumably under the key and token the
// server issued, tells the server of the success (code 2) and posts the cover (code 3). Every
// progress step is announced app-wide ("kuploadingNotification") and to `mydelegate`; the end of
// every upload is announced with "kuploadFinishNotification", object 0, and the user info "ok",
// "videoKey" and "filePath".
//
// One upload runs at a time: a start while another is still running waits until that one has
// completed, and each upload has a cancellation flag of its own.

#include "publish/VideoUploadToQiniuDelegate.h"

#include "net/CloudUploadManager.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

inline constexpr const char* kuploadingNotification = "kuploadingNotification";
inline constexpr const char* kuploadFinishNotification = "kuploadFinishNotification";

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
    // Request code 2.
    void postVideoUploadResult(const std::string& memberId, const std::string& videoKey, const std::string& isSuccess);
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
