#pragma once
// The home tab: two record panels (landscape on top, portrait below) sharing the space between
// the bars, which the arrows and a vertical drag hand from one to the other; the one recording
// session of the app (start, ticks, stop, then drop, or merge and store as a "localVideos" row);
// the user button; and the one-time guide over the whole window.
//
// Everything here runs on the main thread; the merge's completion is moved there before use.

#include "av/MediaTypes.h"
#include "base/Date.h"
#include "base/NotificationCenter.h"
#include "recording/engine/CSScreenRecorder.h"
#include "recording/home/HomeView.h"
#include "ui/GestureRecognizer.h"
#include "ui/HoleOverlayView.h"
#include "ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

class HomeViewController : public ui::ViewController,
                           public CSScreenRecorderDelegate,
                           public ui::HoleOverlayViewDelegate {
public:
    HomeViewController();
    ~HomeViewController() override;
    std::string className() const override { return "HomeViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // `orientation`: one bit of ui::InterfaceOrientationMask.
    bool shouldAutorotateToInterfaceOrientation(unsigned orientation) const;

    // Record buttons.
    void landscapeRecordAction(ui::Button& sender);
    void verticalRecordAction(ui::Button& sender);
    // Panels.
    void handleArrowButtonAction(ui::Button& sender);
    void dragContentView(ui::PanGestureRecognizer& pan);
    void userCenter(ui::Button& sender);
    // Guide.
    void addHoledView();
    std::shared_ptr<ui::View> setpViewForHoled(const ui::Rect& frame);
    void lastStep(ui::Button& sender);

    // Engine.
    void screenRecorderDidStopRecording(CSScreenRecorder* recorder) override;
    void screenRecorderRecordingTimeChanged(CSScreenRecorder* recorder, double seconds) override;
    // The movie cannot be written on (a full disk): the recording stops as its stop button
    // stops it, and what was written is stored.
    void screenRecorderVideoWritingFailedWithError(CSScreenRecorder* recorder, const av::Error& error) override;
    // The screen gives no picture (none at all, or no more: the user stopped sharing it): the
    // recording stops as its stop button stops it; what was recorded is stored as usual.
    void screenRecorderFrameSourceFailedWithError(CSScreenRecorder* recorder, const av::Error& error) override;
    // Merge completion; may come on any thread.
    void mergedidFinish(const std::string& outputPath, const std::optional<av::Error>& error);

    // The length text of a recording of `seconds` whole seconds.
    static std::string lengthString(int seconds);

    // What became of the last recording that ended. Unlisted: the movie is kept in the library's
    // folder but its row is not written (yet); it is listed when the library lets it, or at the
    // next start.
    enum class Outcome { None, Stored, Dropped, Failed, Unlisted };
    // The tips for a movie kept while its row waits for the library, and for one whose row could
    // not be written.
    static constexpr const char* kWaitingTip = "视频已保存,稍后加入视频列表";
    static constexpr const char* kUnlistedTip = "视频已保存,未能加入视频列表";
    // What the user is told when the screen gave no picture (`stored`: a recording cut off by
    // it was kept). `desktop` is XDG_CURRENT_DESKTOP, which names the portal backend to install.
    static std::string frameSourceTip(const av::Error& error, bool stored, const std::string& desktop);
    // A home on a read-only mount: its recordings play, nothing new can be stored.
    static constexpr const char* kReadOnlyTip = "存储只读,只能观看,不能录制和修改";
    Outcome lastOutcome() const { return lastOutcome_; }
    // A recording runs, or one is being finished, merged and stored (or waits to start).
    bool isBusy() const { return recording_ || finishing_ || pendingStart_; }
    // The user has started a recording (it runs, or waits for the last one to be stored).
    bool isRecording() const { return recording_ || pendingStart_; }
    // Told when a recording cut off last time is stored while the user records anew: the app
    // stays on the recording, the stored one waits in the video manager.
    static constexpr const char* kRecoveredAsideTip = "已恢复上次未保存的录像,可在视频管理中查看";
    // The app is about to end: a running recording stops as its stop button would stop it (and is
    // stored or dropped as usual), and one waiting to start never starts.
    void stopForExit();

    const std::shared_ptr<HomeView>& topView() const { return _topView; }
    const std::shared_ptr<HomeView>& bottomView() const { return _bottomView; }
    const std::shared_ptr<ui::HoleOverlayView>& holedView() const { return _holedView; }
    const std::shared_ptr<CSScreenRecorder>& screenRecorder() const { return _screenRecorder; }
    unsigned recoderType() const { return recoderType_; }
    int videoTime() const { return videoTime_; }
    bool enterForeground() const { return enterForeground_; }
    const std::string& videoName() const { return _videoName; }
    const std::string& videoPath() const { return _videoPath; }
    const std::string& audioPath() const { return _audioPath; }
    const std::string& videoOutPath() const { return _videoOutPath; }
    double translationY() const { return translationY_; }

private:
    double availableHeight() const;
    // Lays both panels out for the arrangement, the taller in front, with the arrows' look.
    void arrangePanels(HomeView::Arrangement arrangement);
    void placeTallerPanelInFront();
    void setArrowImages(bool full);

    void recordAction(ui::Button& sender, bool landscape);
    void startRecording(bool landscape);
    void stopRecording(bool landscape);
    void beginRecording();
    void prepareRecord();
    void record();
    void stop();
    void mergeVideoAndAudio();
    // The engine's own movie moved into the recording's place: its picture, without the sound.
    bool keepPictureAlone(const std::string& outputPath);
    // A recording an earlier run of the app left unstored (killed while it recorded or merged)
    // is stored now, when its movie holds a picture.
    void storeLeftRecording();
    // What the session says when it is done; kept until the app is back in sight if it is away.
    void showSessionTip(const std::string& text);
    // Writes the recording's row; its outcome goes to rowWritten, `waited` when the library was
    // held at first and the session had already ended.
    void insertLoalVideos(const std::string& path);
    void rowWritten(bool stored, bool waited);
    void getVideoInfo(const std::string& path);
    void finishSession(Outcome outcome);

    std::shared_ptr<CSScreenRecorder> _screenRecorder;
    base::DateFormatter _dateFormatter;
    base::DateFormatter _dateFormatter2;
    unsigned recoderType_ = 0;
    int videoTime_ = 0;
    bool enterForeground_ = false;
    std::string _videoName;
    std::string _videoPath;
    std::string _audioPath;
    std::string _videoOutPath;
    int _length = 0;
    std::string _lengthString;

    // The session: a recording runs; the last one is being finished; a start waits for that.
    bool recording_ = false;
    bool finishing_ = false;
    bool pendingStart_ = false;
    Outcome lastOutcome_ = Outcome::None;
    // Why the movie stopped taking frames, when it failed.
    std::optional<av::Error> writeFailure_;
    // Why the screen gave no picture, when it did not.
    std::optional<av::Error> sourceFailure_;
    // The recording being stored is one an earlier run left.
    bool recovering_ = false;
    bool pictureAlone_ = false;  // the merge failed and the picture was kept without its sound
    std::string pendingTip_;

    std::shared_ptr<HomeView> _topView;
    std::shared_ptr<HomeView> _bottomView;
    double translationY_ = 0;
    double _topViewOriginH = 0;
    double _bottomOriginH = 0;
    std::shared_ptr<ui::HoleOverlayView> _holedView;
    std::shared_ptr<ui::View> _setpView;

    base::NotificationCenter::Token resignActive_;
    base::NotificationCenter::Token willEnterForeground_;
};
