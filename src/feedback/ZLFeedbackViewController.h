/*
 * Declares the controller for the feedback screen. It is its own table data source and delegate,
 * and also the delegate for alerts, the image picker and the web view. It is also the feedback
 * kit's data and audio player delegate, so callbacks about rows, taps, picked photos, the FAQ
 * page, fetched or posted messages and voice playback all arrive on this one object. The view
 * lifecycle overrides and the public actions work on the views that the accessors expose. The
 * private members hold state that lives between calls: keyboard observer tokens with their flag,
 * the voice button's animation timer, frame index and weakly held button, the current orientation,
 * and the row that a pending resend alert concerns.
 */
#pragma once
// The feedback screen: the conversation with the support team under the user's contact details,
// with its input bar, and the support team's FAQ page on a second tab. One instance serves the
// whole run; every caller presents it modally. The feedback kit behind it keeps and exchanges the
// messages; the screen owns presentation and input only.

#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "feedback/ZLChatToolBar.h"
#include "feedback/ZLFullScreenPhotoView.h"
#include "kits/Feedback.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/AlertView.h"
#include "ui/ImagePickerController.h"
#include "ui/NavigationBar.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"
#include "web/WebView.h"

#include <memory>
#include <optional>
#include <string>

class ZLFeedbackViewController : public ui::ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public ui::AlertViewDelegate,
                                 public ui::ImagePickerControllerDelegate,
                                 public web::WebViewDelegate,
                                 public kits::FeedbackDataDelegate,
                                 public kits::FeedbackAudioPlayerDelegate {
public:
    // This is the fixed height of every section header: tableViewHeightForHeaderInSection returns
    // it whatever the section.
    static constexpr double kHeaderHeight = 40;
    static constexpr int kResendAlertTag = 1;
    static constexpr double kVoiceFrameInterval = 0.3333;

    ZLFeedbackViewController();
    std::string className() const override { return "ZLFeedbackViewController"; }

    bool modalStyle = true;
    // Who hears what the user sends and edits: the feedback kit unless another is set. Held weakly.
    void setDelegate(std::weak_ptr<kits::ChatViewDelegate> delegate) { delegate_ = std::move(delegate); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void close();
    void touchFeedbackView();
    void touchFaqView();
    void sendButtonPressed();
    void presentPhotoLibrary();
    void leftButtonPressed();
    void sectionTapped();
    void setIsEditMode(bool editMode);
    void thumbButtonPressed(ui::Button& sender);
    void playRecordButtonPressed(ui::Button& sender);
    void stopPlayback();
    void scrollToBottomAnimated(bool animated);
    void updateLayoutWithOrientation(InterfaceOrientation orientation);

    // Whether a QQ number is one the support team can add: 5 to 11 digits, the first not 0.
    static bool isValidQQ(const std::string& qq);

    // The accessors return references to the shared pointers, so no ownership is added; a caller
    // that must keep a view beyond this controller has to copy the pointer.
    const std::shared_ptr<ui::NavigationBar>& navBar() const { return navBar_; }
    const std::shared_ptr<ui::Button>& feedbackButton() const { return feedbackButton_; }
    const std::shared_ptr<ui::Button>& faqButton() const { return faqButton_; }
    const std::shared_ptr<ui::View>& lineView() const { return lineView_; }
    const std::shared_ptr<ui::View>& feedbackView() const { return feedbackView_; }
    const std::shared_ptr<web::WebView>& faqView() const { return faqView_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& faqViewIndicator() const { return faqViewIndicator_; }
    const std::shared_ptr<ui::TableView>& mTableView() const { return mTableView_; }
    const std::shared_ptr<ZLChatToolBar>& inputToolBar() const { return inputToolBar_; }
    const std::shared_ptr<ui::Label>& infoLabel() const { return infoLabel_; }
    const std::shared_ptr<ui::Button>& infoButton() const { return infoButton_; }
    const std::shared_ptr<ZLFullScreenPhotoView>& fullScreenView() const { return fullScreenView_; }
    const std::optional<ui::IndexPath>& currentIndexPath() const { return currentIndexPath_; }
    bool isKeyboardShow() const { return isKeyboardShow_; }

    // Table
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;
    double tableViewHeightForHeaderInSection(ui::TableView&, int) override { return kHeaderHeight; }
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;
    void scrollViewWillBeginDragging(ui::ScrollView&) override;

    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;
    void imagePickerController(ui::ImagePickerController& picker, const ui::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;
    void webViewDidFinishLoad(web::WebView&) override;
    void webViewDidFailLoadWithError(web::WebView&, const web::LoadError&) override;

    // The kit reports the end of a fetch and of a post here. An empty optional means success, and
    // a value carries the kit's error.
    void feedbackGetFinished(const std::optional<kits::FeedbackError>& error) override;
    void feedbackPostFinished(const std::optional<kits::FeedbackError>& error) override;
    // A stop that the kit asks for goes through stopPlayback, so a stop from the kit and a stop
    // from the screen share one path.
    void feedbackStopPlayback() override { stopPlayback(); }
    void feedbackAudioPlayerDidFinishPlaying() override;

private:
    // The kit serves the whole run.
    kits::Feedback& feedback_ = kits::Feedback::shared();
    // Because this is weak, it keeps neither the kit nor a replacement delegate alive. Once its
    // owner is gone, a lock yields null, so every use has to check the locked pointer.
    std::weak_ptr<kits::ChatViewDelegate> delegate_ = kits::Feedback::sharedPointer();
    base::Array rows() const;
    void sendData(const base::Dictionary& message);
    void setHeaderText(const base::Dictionary& contactInfo);
    void updateHeaderColor();
    void keyboardWillShow(const base::Notification& notification);
    void keyboardWillHide(const base::Notification& notification);
    // Both the old and the new size are passed, so the change in the input's height can be taken
    // as their difference.
    void inputContentSizeChanged(ui::Size oldSize, ui::Size newSize);
    void scrollInputToBottom(bool animated);
    void startPlayback(const std::string& replyId, const std::shared_ptr<ui::Button>& button);
    void showAlert(const std::string& title, const std::string& message);

    std::shared_ptr<ui::NavigationBar> navBar_;
    std::shared_ptr<ui::Button> feedbackButton_;
    std::shared_ptr<ui::Button> faqButton_;
    std::shared_ptr<ui::View> lineView_;
    std::shared_ptr<ui::View> feedbackView_;
    std::shared_ptr<web::WebView> faqView_;
    std::shared_ptr<ui::ActivityIndicatorView> faqViewIndicator_;
    std::shared_ptr<ui::TableView> mTableView_;
    std::shared_ptr<ZLChatToolBar> inputToolBar_;
    std::shared_ptr<ui::View> infoView_;
    std::shared_ptr<ui::Label> infoLabel_;
    std::shared_ptr<ui::Button> infoButton_;
    // This is an optional rather than a sentinel path, so an empty value means no row, and section
    // 0, row 0 remains a real row.
    std::optional<ui::IndexPath> currentIndexPath_;
    // It starts as Unknown (0), a value that none of the four real orientations takes.
    InterfaceOrientation currentOrientation_ = InterfaceOrientation::Unknown;
    std::shared_ptr<ZLFullScreenPhotoView> fullScreenView_;
    bool isKeyboardShow_ = false;
    bool isObserving_ = false;
    double oneLineContentHeight_ = 0;
    // The frame counter for the voice button animation starts at 0 and is unsigned.
    unsigned long playRecordButtonAnimationIndex_ = 0;
    std::shared_ptr<base::Timer> playRecordButtonAnimationTimer_;
    std::weak_ptr<ui::Button> animatedButton_;  // the timer's user info
    // The failed row the open "Send again?" alert is about, as it was when the alert opened.
    std::optional<base::Dictionary> resendRow_;
    std::vector<base::NotificationCenter::Token> keyboardObservers_;
};
