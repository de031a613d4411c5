#pragma once
// What the receiver of the uploader's reports implements. The receiver is also the reply receiver
// of the uploader's server requests, so it implements HttpClientDelegate as well.

#include <string>

class VideoUploadToQiniuDelegate {
public:
    virtual ~VideoUploadToQiniuDelegate() = default;
    // updateProgress:videoKey: — the fraction (0 to 1) of the file stored so far. Arrives on the
    // upload client's thread: screen work moves to the main queue.
    virtual void updateProgress(float percent, const std::string& videoKey) { (void)percent, (void)videoKey; }
};
