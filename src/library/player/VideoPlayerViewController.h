#pragma once
// Plays a server video inside a web page, full screen, with a back button and the video's title
// over it. Lists present it, animated, for a video whose key is missing or empty: the page is then
// the app's "v.html" playing the video's own address. Given a key, it shows the community site's
// page of that key. Main thread only.

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ViewController.h"
#include "web/WebView.h"

#include <memory>
#include <string>

class VideoPlayerViewController : public ui::ViewController, public web::WebViewDelegate {
public:
    VideoPlayerViewController();
    ~VideoPlayerViewController() override;
    std::string className() const override { return "VideoPlayerViewController"; }

    void setVideoUrl(std::string videoUrl) { videoUrl_ = std::move(videoUrl); }
    const std::string& videoUrl() const { return videoUrl_; }
    void setQnKey(std::string qnKey) { qnKey_ = std::move(qnKey); }
    const std::string& qnKey() const { return qnKey_; }
    void setMytitle(std::string mytitle) { mytitle_ = std::move(mytitle); }
    const std::string& mytitle() const { return mytitle_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;

    void turnBack(ui::Button& sender);

    void webViewDidFinishLoad(web::WebView& webView) override;

    // The address the page loads; "" when none forms (then there is no web view).
    std::string pageAddress() const;

    const std::shared_ptr<web::WebView>& webViewPlayer() const { return webViewPlayer_; }
    const std::shared_ptr<ui::Button>& backBtn() const { return backBtn_; }
    const std::shared_ptr<ui::Label>& titleLable() const { return titleLable_; }

private:
    std::shared_ptr<web::WebView> webViewPlayer_;
    std::shared_ptr<ui::Button> backBtn_;
    std::shared_ptr<ui::Label> titleLable_;
    std::string videoUrl_;
    std::string qnKey_;
    std::string mytitle_;
};
