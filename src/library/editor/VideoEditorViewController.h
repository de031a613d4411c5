#pragma once
// The modal editor of one local recording: a cover preview over the trim and cover slider. "完成"
// writes a trimmed copy under a typed name (handed to the delegate, then turned in place), turns
// the recording itself in quarter turns, or stores a new cover time in its row.
//
// Every file it writes is made whole under a hidden temporary beside its target and only then
// renamed into place, so a failed or interrupted export leaves the recording and the copy as they
// were. File work and every message run on the main thread; the exports run on their own.

#include "av/AssetExportSession.h"
#include "av/MediaTypes.h"
#include "common/ShareVideo.h"
#include "library/editor/KZVideoRangeSlider.h"
#include "library/editor/VideoEditorRotateBtn.h"
#include "library/editor/VideoEditorViewControllerDelegate.h"
#include "ui/AlertView.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class VideoEditorViewController : public ui::ViewController,
                                  public KZVideoRangeSliderDelegate,
                                  public ui::AlertViewDelegate {
public:
    static constexpr int kNameAlertTag = 1601;

    std::string className() const override { return "VideoEditorViewController"; }

    void setDelegate(std::weak_ptr<VideoEditorViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<VideoEditorViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setShareVideo(const ShareVideo& video) { shareVideo_ = video; }
    const ShareVideo& shareVideo() const { return shareVideo_; }
    void setFileSerialNum(int serial) { fileSerialNum_ = serial; }
    int fileSerialNum() const { return fileSerialNum_; }

    float startTime() const { return startTime_; }
    float stopTime() const { return stopTime_; }
    uint32_t shareVideoAngle() const { return shareVideoAngle_; }
    uint32_t rotatoTime() const { return rotatoTime_; }
    float shareVideoTime() const { return shareVideoTime_; }
    float shareVideoCoverTime() const { return shareVideoCoverTime_; }
    const std::shared_ptr<KZVideoRangeSlider>& slider() const { return myKZVideoRangeSlider_; }
    const std::shared_ptr<ui::ImageView>& preImgView() const { return preImgView_; }
    const std::shared_ptr<VideoEditorRotateBtn>& rotateBtn() const { return rotateBtn_; }
    const std::shared_ptr<ui::Button>& cancelBtn() const { return cancelBtn_; }
    const std::shared_ptr<ui::Button>& doneBtn() const { return doneBtn_; }
    // Whether an export or a turn this editor started has yet to report.
    bool isBusy() const { return pendingExports_ > 0; }

    // The recording's own rotation in degrees (0, 90, 180 or 270) from its first video track;
    // 0 for anything else.
    static uint32_t getVideoTransformWithURL(const std::string& path);
    // What the turn passes to the rotation: the total of the recording's own angle and the
    // quarter turns, modulo a full turn, in radians.
    static float rotationAngle(uint32_t shareVideoAngle, uint32_t rotatoTime);
    // The middle of a frame cut to `size` points of a screen `screenWidth` points wide.
    static std::shared_ptr<ui::Image> originImage(const ui::Image& image, ui::Size size, double screenWidth);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskPortrait; }
    bool shouldAutorotate() const override { return false; }

    // Buttons.
    void turnBack(ui::Control& sender);
    void finishEditor(ui::Control& sender);
    void rotateVideo(ui::Control& sender);

    // KZVideoRangeSliderDelegate
    void videoRangeDidChangeLeftPosition(KZVideoRangeSlider&, float leftPosition, float rightPosition) override;
    void videoRangeDidGestureStateEndedMiddlePosition(KZVideoRangeSlider&, float middlePosition) override;
    // ui::AlertViewDelegate: the name alert.
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

private:
    std::string videoFolder() const;
    bool rangeChanged() const;
    void getCoverImg(float coverTime, uint32_t rotatoTime);
    void updateName();
    void saveEditorVideo(const std::string& title);
    void trimFinished(const std::string& title, const std::string& temporary, av::AssetExportSession::Status status,
                      const std::optional<av::Error>& error);
    // "编辑失败", saying so when the disk is full.
    void showFailure(const std::optional<av::Error>& error);
    void rotateShareVideoWithRotatoTimeAndOriginFilePath();
    void rotateShareVideoWithRotatoTime();
    // Completions of the turns, on the main thread.
    void rotateFinish(const std::string& outputPath, const std::optional<av::Error>& error);
    void rotateFinish2(const std::string& outputPath, const std::optional<av::Error>& error);
    void updateDBLocalVideosTableCoverTime();
    void showTip(const std::string& text);
    // Turns `input` by the total angle into a temporary beside it, then hands the result to
    // `finish` on the main thread; the editor lives until then.
    void rotateInto(const std::string& input, const std::string& temporary,
                    void (VideoEditorViewController::*finish)(const std::string&, const std::optional<av::Error>&));

    float startTime_ = 0;
    float stopTime_ = 0;
    std::shared_ptr<KZVideoRangeSlider> myKZVideoRangeSlider_;
    std::shared_ptr<ui::ImageView> preImgView_;
    std::string rotateVideoOutPath_;
    std::shared_ptr<VideoEditorRotateBtn> rotateBtn_;
    uint32_t shareVideoAngle_ = 0;
    uint32_t rotatoTime_ = 0;
    float shareVideoCoverTime_ = 0;
    float shareVideoTime_ = 0;
    std::string outPath_, inPath_;
    std::weak_ptr<VideoEditorViewControllerDelegate> delegate_;
    ShareVideo shareVideo_;
    int fileSerialNum_ = 1;

    std::shared_ptr<ui::Button> cancelBtn_, doneBtn_;
    double frameDuration_ = 0;  // seconds of one frame of the movie, 0 when unknown
    int pendingExports_ = 0;
};
