/*
 * Runs the feedback screen: two tabs, one with the conversation list, its contact-details header
 * and the input bar, the other with a web page of frequent questions. The kit object feedback_
 * holds the rows, the stored contact details, picture posting and the audio player; the table
 * reads rows() from it anew on every callback, while sending, resending and contact updates go to
 * the weak delegate_. viewDidLoad builds every view once, and most other methods use those views
 * without checking for them; updateLayoutWithOrientation then sets all frames from the screen
 * size. Keyboard notifications and the input's content-size observer move and resize the bar and
 * adjust the table's bottom inset, and the bar's edit mode switches its height between the two
 * ZLChatToolBar heights.
 */
#include "feedback/ZLFeedbackViewController.h"

#include "base/DeviceProfile.h"
#include "base/WeakBind.h"
#include "feedback/ZLFeedbackStrings.h"
#include "feedback/ZLPostTableViewCell.h"
#include "kits/FeedbackStore.h"
#include "ui/Application.h"
#include "ui/GestureRecognizer.h"
#include "ui/Keyboard.h"
#include "ui/Screen.h"
#include "ui/TextLayout.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Title colour of the selected tab and the colour of the line under it.
const ui::Color kTeal = ui::Color::rgb(36, 184, 187);
const char* const kPostCellId = "postCellId";

using kits::rowText;

// A row counts as failed only when it has an "is_failed" entry that converts to true; a missing
// key means not failed.
bool rowFailed(const base::Dictionary& row) {
    auto it = row.find("is_failed");
    return it != row.end() && it->second.toBool();
}

// Compares by version order, not as text; used for the status-bar gap and for which keyboard
// height to take.
bool isSystemAtLeast8() { return base::compareVersions(base::DeviceProfile::current().systemVersion, "8.0") >= 0; }

}  // namespace

ZLFeedbackViewController::ZLFeedbackViewController() {
    setTitle(feedback::localized("Feedback"));
}

// Accepts 5 to 11 ASCII digits with no leading zero: "10001" passes, while "01234", "1234" and
// anything with a space or sign fail.
bool ZLFeedbackViewController::isValidQQ(const std::string& qq) {
    if (qq.size() < 5 || qq.size() > 11 || qq[0] < '1' || qq[0] > '9') return false;
    return std::all_of(qq.begin(), qq.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Returned by value and fetched on each call, so every table callback sees the kit's current rows;
// callers take one copy per call and index that copy.
base::Array ZLFeedbackViewController::rows() const { return feedback_.topicAndReplies(); }

void ZLFeedbackViewController::loadView() { setView(std::make_shared<ui::View>(ui::Screen::bounds())); }

void ZLFeedbackViewController::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(ui::Color::whiteColor());
    // This screen is handed below as delegate and data source to the web view and the table.
    auto self = base::sharedSelf(this);

    feedbackButton_ = std::make_shared<ui::Button>();
    feedbackButton_->setTitle("意见反馈", ui::ControlStateNormal);
    faqButton_ = std::make_shared<ui::Button>();
    faqButton_->setTitle("常见问题", ui::ControlStateNormal);
    // Both tabs share font and colours; only the selected state shows the teal title.
    for (const auto& tab : {feedbackButton_, faqButton_}) {
        tab->setTitleColor(ui::Color::black(), ui::ControlStateNormal);
        tab->setTitleColor(kTeal, ui::ControlStateSelected);
        tab->titleLabel()->setFont(ui::Font::systemFont(15));
        root->addSubview(tab);
    }
    feedbackButton_->addTarget(base::weakBindDroppingSender(this, &ZLFeedbackViewController::touchFeedbackView), ui::ControlEventTouchUpInside);
    faqButton_->addTarget(base::weakBindDroppingSender(this, &ZLFeedbackViewController::touchFaqView), ui::ControlEventTouchUpInside);
    lineView_ = std::make_shared<ui::View>();
    lineView_->setBackgroundColor(kTeal);
    root->addSubview(lineView_);

    faqView_ = std::make_shared<web::WebView>();
    faqView_->setBackgroundColor(ui::Color::whiteColor());
    faqView_->setDelegate(self);
    root->addSubview(faqView_);

    feedbackView_ = std::make_shared<ui::View>();
    feedbackView_->setBackgroundColor(ui::Color::whiteColor());
    root->addSubview(feedbackView_);

    mTableView_ = std::make_shared<ui::TableView>();
    mTableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    mTableView_->setAllowsSelection(true);
    mTableView_->setDataSource(self);
    mTableView_->setDelegate(self);
    mTableView_->registerClass<ZLPostTableViewCell>(kPostCellId);
    feedbackView_->addSubview(mTableView_);

    // The bar starts at chat height at the page's top; updateLayoutWithOrientation at the end of
    // this method moves it to the page's bottom.
    inputToolBar_ = ZLChatToolBar::create({0, 0, root->width(), ZLChatToolBar::kChatHeight});
    inputToolBar_->isAudioEnabled = feedback_.audioEnabled();
    inputToolBar_->rightButton()->addTarget(base::weakBindDroppingSender(this, &ZLFeedbackViewController::sendButtonPressed),
                                            ui::ControlEventTouchUpInside);
    inputToolBar_->plusButton()->addTarget(base::weakBindDroppingSender(this, &ZLFeedbackViewController::presentPhotoLibrary),
                                           ui::ControlEventTouchUpInside);
    // leftButton() makes the button on first use, so its target is in place before edit mode shows
    // it.
    inputToolBar_->leftButton()->addTarget(base::weakBindDroppingSender(this, &ZLFeedbackViewController::leftButtonPressed),
                                           ui::ControlEventTouchUpInside);
    feedbackView_->addSubview(inputToolBar_);

    navBar_ = std::make_shared<ui::NavigationBar>();
    navigationItem().setTitle(feedback::localized("Feedback"));
    auto closeItem = std::make_shared<ui::BarButtonItem>(feedback::localized("Close"),
                                                         base::weakBind(this, &ZLFeedbackViewController::close));
    navigationItem().setRightBarButtonItem(closeItem);
    navBar_->showItem(&navigationItem(), "", {});
    root->addSubview(navBar_);

    auto& center = base::NotificationCenter::defaultCenter();
    // The observers capture only a weak pointer, so they neither keep the screen alive nor call
    // into a destroyed one.
    std::weak_ptr<ZLFeedbackViewController> weak = self;
    keyboardObservers_.push_back(center.addObserver(ui::kKeyboardWillShowNotification, nullptr, [weak](const base::Notification& n) {
        if (auto page = weak.lock()) page->keyboardWillShow(n);
    }));
    keyboardObservers_.push_back(center.addObserver(ui::kKeyboardWillHideNotification, nullptr, [weak](const base::Notification& n) {
        if (auto page = weak.lock()) page->keyboardWillHide(n);
    }));
    // isKeyboardShow_ turns true only once the keyboard has fully appeared and false as soon as it
    // starts hiding; scrollViewWillBeginDragging reads it.
    keyboardObservers_.push_back(center.addObserver(ui::kKeyboardDidShowNotification, nullptr, [weak](const base::Notification&) {
        if (auto page = weak.lock()) page->isKeyboardShow_ = true;
    }));

    // An orientation never set yet falls back to portrait; touchFeedbackView then opens the
    // conversation tab and puts the underline on the left.
    updateLayoutWithOrientation(currentOrientation_ == InterfaceOrientation::Unknown ? InterfaceOrientation::Portrait
                                                                                    : currentOrientation_);
    touchFeedbackView();
}

// Lays the screen out top-down: status-bar gap, navigation bar, the 44-pt tab row, then one page
// shared by the conversation and the FAQ view, in which the table ends where the input bar begins.
void ZLFeedbackViewController::updateLayoutWithOrientation(InterfaceOrientation orientation) {
    if (orientation == InterfaceOrientation::Unknown) orientation = InterfaceOrientation::Portrait;
    currentOrientation_ = orientation;
    const bool landscape = isLandscape(orientation);
    ui::Size size = ui::Screen::bounds().size;
    // In landscape the longer side is always taken as the width, so 320×568 becomes 568×320.
    if (landscape && size.width < size.height) std::swap(size.width, size.height);
    const bool pad = base::DeviceProfile::current().isPad();
    // The 20-pt gap is kept in portrait, on a pad, or below system 8; only landscape phones on 8
    // or later get none. A portrait phone thus puts the tabs at 64 and the page at 108.
    const double statusBar = !landscape || !isSystemAtLeast8() || pad ? 20 : 0;
    const double navHeight = landscape ? 32 : 44;
    const double w = size.width, h = size.height;

    view()->setFrame({0, 0, w, h});
    navBar_->setFrame({0, statusBar, w, navHeight});
    const double tabTop = statusBar + navHeight;
    feedbackButton_->setFrame({0, tabTop, w / 2, 44});
    faqButton_->setFrame({w / 2, tabTop, w / 2, 44});
    // The underline follows the selected tab: left half for the conversation, right half for the
    // FAQ.
    lineView_->setFrame({faqButton_->isSelected() ? w / 2 : 0, tabTop + 42, w / 2, 2});
    const double pageTop = tabTop + 44;
    // Clamped at 0 so a screen shorter than the top rows gives an empty page rather than a
    // negative height.
    const ui::Rect page{0, pageTop, w, std::max(0.0, h - pageTop)};
    feedbackView_->setFrame(page);
    faqView_->setFrame(page);

    // Taken from the mode alone, so any height the bar grew to for long text is dropped here; a
    // 480-pt page in chat mode gives a 436-pt table and the bar at 436.
    const double barHeight = inputToolBar_->isEditMode() ? ZLChatToolBar::kEditHeight : ZLChatToolBar::kChatHeight;
    mTableView_->setFrame({0, 0, w, page.size.height - barHeight});
    inputToolBar_->setFrame({0, page.size.height - barHeight, w, barHeight});
    inputToolBar_->setNeedsLayout();
    // The header's pieces and the spinner exist only after their first use, hence the checks.
    if (infoButton_) infoButton_->setFrame({w - 100, 0, 100, kHeaderHeight});
    if (faqViewIndicator_) faqViewIndicator_->setCenter({w / 2, page.size.height / 2});
    if (fullScreenView_) {
        fullScreenView_->setOrientation(orientation);
        fullScreenView_->resetViewFrame();
    }
}

void ZLFeedbackViewController::viewWillAppear(bool) {
    auto self = base::sharedSelf(this);
    // Set again on each appearance because viewDidDisappear clears the table's delegate.
    feedback_.setDelegate(self);
    mTableView_->setDelegate(self);
    // A screen closed while editing the contact details would otherwise write the emptied input
    // below into the selected field of the fresh copy.
    if (inputToolBar_->isEditMode()) setIsEditMode(false);
    // The delegate is weak and asked only if it says it can reload.
    if (auto chat = delegate_.lock(); chat && chat->respondsToReloadData()) chat->reloadData();
    scrollToBottomAnimated(true);
    // The bar's editable copy of the details is replaced by the stored one before the header shows
    // it, so edits never sent are dropped.
    inputToolBar_->setContactInfo(feedback_.contactInfo());
    setHeaderText(inputToolBar_->contactInfo());
    updateHeaderColor();
    inputToolBar_->cleanInputText();
    // A keyboard or a tall input from the last visit may have raised the bottom inset; it starts
    // at 0 here.
    auto inset = mTableView_->contentInset();
    inset.bottom = 0;
    mTableView_->setContentInset(inset);
    view()->endEditing(true);
    // Laid out last, so the bar is back at chat height after edit mode was left above.
    updateLayoutWithOrientation(currentOrientation_);
}

void ZLFeedbackViewController::viewDidAppear(bool) {
    // The screen's bar is light: the status bar's text turns dark over it, as on the help page.
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::Default);
    // Guarded so repeated appearances install the size observer once; viewDidDisappear removes it
    // and clears the flag.
    if (!isObserving_) {
        isObserving_ = true;
        // The input was emptied on the way in: this is the height of one line.
        oneLineContentHeight_ = inputToolBar_->inputTextView()->contentSize().height;
        auto weak = base::weakSelf(this);
        // The text view keeps this closure and the screen keeps the text view, so only a weak
        // pointer to the screen is captured.
        inputToolBar_->inputTextView()->setContentSizeObserver([weak](ui::TextView&, ui::Size oldSize, ui::Size newSize) {
            if (auto page = weak.lock()) page->inputContentSizeChanged(oldSize, newSize);
        });
    }
    scrollToBottomAnimated(true);
    view()->endEditing(true);
}

void ZLFeedbackViewController::viewWillDisappear(bool) {
    // Gives back the light status-bar text that viewDidAppear switched away from.
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent);
    view()->endEditing(true);
    if (faqViewIndicator_) faqViewIndicator_->stopAnimating();
}

void ZLFeedbackViewController::viewDidDisappear(bool) {
    if (isObserving_) {
        // An empty observer detaches the size callback while the screen is off view.
        inputToolBar_->inputTextView()->setContentSizeObserver({});
        isObserving_ = false;
    }
    mTableView_->setDelegate({});
    view()->endEditing(true);
}

void ZLFeedbackViewController::close() {
    // Leaving edit mode first puts the bar back at chat height and the keyboard type back to
    // default.
    if (inputToolBar_ && inputToolBar_->isEditMode()) setIsEditMode(false);
    view()->endEditing(true);
    dismissViewController(true);
}

// Shows the conversation; the FAQ spinner is stopped in case its page is still loading.
void ZLFeedbackViewController::touchFeedbackView() {
    feedbackButton_->setSelected(true);
    faqButton_->setSelected(false);
    feedbackView_->setHidden(false);
    faqView_->setHidden(true);
    if (faqViewIndicator_) faqViewIndicator_->stopAnimating();
    lineView_->setLeft(0);
    view()->endEditing(true);
}

void ZLFeedbackViewController::touchFaqView() {
    feedbackButton_->setSelected(false);
    faqButton_->setSelected(true);
    feedbackView_->setHidden(true);
    faqView_->setHidden(false);
    lineView_->setLeft(view()->width() / 2);
    // The FAQ page is requested again on every tap of the tab, not only the first.
    faqView_->loadRequest(kits::Feedback::faqURL());
    // The spinner is made once, centred in the FAQ view and kept; updateLayoutWithOrientation
    // recentres it later.
    if (!faqViewIndicator_) {
        faqViewIndicator_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
        faqViewIndicator_->setHidesWhenStopped(true);
        faqViewIndicator_->setCenter({faqView_->width() / 2, faqView_->height() / 2});
        faqView_->addSubview(faqViewIndicator_);
    }
    faqViewIndicator_->startAnimating();
    view()->endEditing(true);
}

// Either load outcome stops the spinner, so a failed page doesn't leave it turning.
void ZLFeedbackViewController::webViewDidFinishLoad(web::WebView&) {
    if (faqViewIndicator_) faqViewIndicator_->stopAnimating();
}

void ZLFeedbackViewController::webViewDidFailLoadWithError(web::WebView&, const web::LoadError&) {
    if (faqViewIndicator_) faqViewIndicator_->stopAnimating();
}

// --- the conversation ---------------------------------------------------------------------------

int ZLFeedbackViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return int(rows().size()); }

std::shared_ptr<ui::TableViewCell> ZLFeedbackViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                             ui::IndexPath indexPath) {
    auto cell = std::static_pointer_cast<ZLPostTableViewCell>(table.dequeueReusableCellWithIdentifier(kPostCellId));
    const auto all = rows();
    // rows() is read again here, so an index past its end returns the reused cell unconfigured.
    if (indexPath.row < 0 || size_t(indexPath.row) >= all.size()) return cell;
    cell->configCell(all[size_t(indexPath.row)].toDictionary());
    // The tag carries the row index to playRecordButtonPressed and thumbButtonPressed; old targets
    // are removed first, or a reused cell would gain one more target each time it is shown.
    cell->playRecordButton()->setTag(indexPath.row);
    cell->playRecordButton()->removeAllTargets();
    cell->playRecordButton()->addTarget(base::weakBind(this, &ZLFeedbackViewController::playRecordButtonPressed),
                                        ui::ControlEventTouchUpInside);
    if (const auto& thumb = cell->thumbImageButton()) {
        thumb->setTag(indexPath.row);
        thumb->removeAllTargets();
        thumb->addTarget(base::weakBind(this, &ZLFeedbackViewController::thumbButtonPressed), ui::ControlEventTouchUpInside);
    }
    return cell;
}

// Text rows are measured at the table width less 40 pt, plus 28 pt, so text 34 pt high gives a
// 62-pt row; rows without text are 77 pt with a "pic_id" and 60 pt without.
double ZLFeedbackViewController::tableViewHeightForRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) {
    const auto all = rows();
    if (indexPath.row < 0 || size_t(indexPath.row) >= all.size()) return 0;
    const auto& row = all[size_t(indexPath.row)].toDictionary();
    const std::string content = rowText(row, "content");
    if (!content.empty()) {
        ui::TextStyle style;
        style.font = ui::Font::systemFont(14);
        style.numberOfLines = 0;
        style.lineBreakMode = ui::LineBreakMode::WordWrap;
        // At least 1 pt wide, so a table not yet laid out can still be measured.
        return ui::measureText(content, style, {std::max(1.0, table.width() - 40), 0}).height + 28;
    }
    if (row.count("pic_id")) return 77;
    return 60;
}

// Built once and cached; setHeaderText and updateLayoutWithOrientation reuse its label and button.
std::shared_ptr<ui::View> ZLFeedbackViewController::tableViewViewForHeaderInSection(ui::TableView&, int) {
    if (!infoView_) {
        infoView_ = std::make_shared<ui::View>(ui::Rect{0, 0, feedbackView_->width(), kHeaderHeight});
        infoView_->setBackgroundColor(ui::Color::rgb(238, 238, 238));
        // Two lines of the 12-pt font need 34 pt with the fonts the app draws with.
        infoLabel_ = std::make_shared<ui::Label>(ui::Rect{4, 3, feedbackView_->width() - 90, 34});
        infoLabel_->setNumberOfLines(0);
        infoLabel_->setBackgroundColor(ui::Color::clear());
        infoLabel_->setFont(ui::Font::systemFont(12));
        infoLabel_->setAccessibilityIdentifier("feedback.contact");
        infoView_->addSubview(infoLabel_);
        // The button covers the header's right 100 pt; a tap on it or anywhere on the header
        // enters edit mode through sectionTapped.
        infoButton_ = std::make_shared<ui::Button>(ui::Rect{feedbackView_->width() - 100, 0, 100, kHeaderHeight});
        infoButton_->setBackgroundColor(ui::Color::clear());
        infoButton_->setTitle(feedback::localized("Update info"), ui::ControlStateNormal);
        infoButton_->setTitleColor(ui::Color::black(), ui::ControlStateNormal);
        infoButton_->titleLabel()->setFont(ui::Font::systemFont(15));
        infoButton_->addTarget(base::weakBindDroppingSender(this, &ZLFeedbackViewController::sectionTapped), ui::ControlEventTouchUpInside);
        infoView_->addSubview(infoButton_);
        infoView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
            base::weakBindDroppingSender(this, &ZLFeedbackViewController::sectionTapped)));
        setHeaderText(inputToolBar_->contactInfo());
        updateHeaderColor();
    }
    return infoView_;
}

void ZLFeedbackViewController::setHeaderText(const base::Dictionary& contactInfo) {
    // Makes the header first if the table hasn't asked for it yet, so infoLabel_ exists; the four
    // values then fill the placeholders in order QQ, phone, email, other.
    tableViewViewForHeaderInSection(*mTableView_, 0);
    infoLabel_->setText(feedback::formatObjects(feedback::localized("QQ: %@ Phone: %@ \nEmail: %@ Other: %@"),
                                                {kits::contactValue(contactInfo, "contact.qq"),
                                                 kits::contactValue(contactInfo, "contact.phone"),
                                                 kits::contactValue(contactInfo, "contact.email"),
                                                 kits::contactValue(contactInfo, "contact.plain")}));
}

// The colour follows the stored details, not the bar's copy: red while they carry a true
// "is_failed", black otherwise.
void ZLFeedbackViewController::updateHeaderColor() {
    if (!infoLabel_) return;
    const auto stored = feedback_.contactInfo();
    auto failed = stored.find("is_failed");
    infoLabel_->setTextColor(failed != stored.end() && failed->second.toBool() ? ui::Color::red() : ui::Color::black());
}

void ZLFeedbackViewController::scrollToBottomAnimated(bool animated) {
    const int count = mTableView_->numberOfRowsInSection(0);
    // With fewer than two rows nothing scrolls; otherwise the last row is brought to the bottom.
    if (count < 2) return;
    mTableView_->scrollToRowAtIndexPath({0, count - 1}, ui::TableViewScrollPosition::Bottom, animated);
}

void ZLFeedbackViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    // Dragging the list hides the keyboard, but only once it has fully shown.
    if (isKeyboardShow_) view()->endEditing(true);
}

// --- sending ------------------------------------------------------------------------------------

void ZLFeedbackViewController::sendButtonPressed() {
    // In edit mode Send takes the bar's copy of the details before edit mode is left, shows it in
    // the header and hands it to the delegate; nothing is added to the conversation.
    if (inputToolBar_->isEditMode()) {
        base::Dictionary edited = inputToolBar_->contactInfo();
        setIsEditMode(false);
        setHeaderText(edited);
        inputToolBar_->cleanInputText();
        if (auto chat = delegate_.lock(); chat && chat->respondsToUpdateUserInfo()) chat->updateUserInfo(edited);
        return;
    }
    // A chat message first needs a valid QQ number in the bar's details (see isValidQQ).
    if (!isValidQQ(kits::contactValue(inputToolBar_->contactInfo(), "contact.qq"))) {
        showAlert("温馨提示", "请先填写正确QQ等联系信息，谢谢");
        return;
    }
    // The button may still stand from a moment when the text was valid.
    if (!ZLChatToolBar::isSendable(inputToolBar_->inputTextView()->text())) return;
    // The trimmed text is taken before the input is cleared.
    base::Dictionary message{{"content", inputToolBar_->textContent()}};
    inputToolBar_->cleanInputText();
    setIsEditMode(false);
    sendData(message);
}

// Reloads and scrolls both before and after the delegate sends, pointing currentIndexPath_ at the
// last row each time, so the list shows any row the send adds; with no rows currentIndexPath_
// keeps its old value.
void ZLFeedbackViewController::sendData(const base::Dictionary& message) {
    mTableView_->reloadData();
    scrollToBottomAnimated(true);
    int count = mTableView_->numberOfRowsInSection(0);
    if (count > 0) currentIndexPath_ = ui::IndexPath{0, count - 1};
    if (auto chat = delegate_.lock(); chat && chat->respondsToSendButtonPressed()) chat->sendButtonPressed(message);
    mTableView_->reloadData();
    count = mTableView_->numberOfRowsInSection(0);
    if (count > 0) currentIndexPath_ = ui::IndexPath{0, count - 1};
    scrollToBottomAnimated(true);
}

void ZLFeedbackViewController::feedbackPostFinished(const std::optional<kits::FeedbackError>& error) {
    // A message the service will never take is said to be so, or its red row would be resent for ever.
    if (error && (error->code == kits::kFeedbackErrorNotConnected || error->code == kits::kFeedbackErrorRefused))
        showAlert(error->localizedDescription, "");
    // After every post, with or without an error, the header colour is refreshed and the
    // conversation fetched again.
    updateHeaderColor();
    // currentIndexPath_ is set only after this screen sent or a row was tapped; only then is the
    // table reloaded at once.
    if (currentIndexPath_) mTableView_->reloadData();
    // The answer to this fetch reaches feedbackGetFinished, which reloads and scrolls.
    feedback_.get();
}

void ZLFeedbackViewController::feedbackGetFinished(const std::optional<kits::FeedbackError>&) {
    mTableView_->reloadData();
    scrollToBottomAnimated(true);
}

void ZLFeedbackViewController::showAlert(const std::string& title, const std::string& message) {
    auto alert = std::make_shared<ui::AlertView>(title, message,
                                                 base::sharedSelf(this),
                                                 feedback::localized("OK"));
    alert->show();
}

void ZLFeedbackViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    // Any tap records the row; only a failed row offers a resend, and the row itself is kept in
    // resendRow_ because the rows may shift before the alert is answered.
    currentIndexPath_ = indexPath;
    const auto all = rows();
    if (indexPath.row >= 0 && size_t(indexPath.row) < all.size()) {
        const auto& row = all[size_t(indexPath.row)].toDictionary();
        if (rowFailed(row)) {
            resendRow_ = row;
            auto alert = std::make_shared<ui::AlertView>(
                feedback::localized("Send again?"), "",
                base::sharedSelf(this), feedback::localized("Cancel"),
                std::vector<std::string>{feedback::localized("Resend")});
            alert->setTag(kResendAlertTag);
            alert->show();
        }
    }
    view()->endEditing(true);
}

void ZLFeedbackViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) {
    // Other alerts, such as showAlert's, are told apart by tag and ignored.
    if (alertView.tag() != kResendAlertTag) return;
    // resendRow_ is emptied whatever the answer, so a later alert can never resend a stale row;
    // Resend is index 1, after Cancel.
    std::optional<base::Dictionary> tapped = std::move(resendRow_);
    resendRow_.reset();
    if (buttonIndex != 1 || !tapped) return;
    // Rows may have come and gone since the alert opened: the tapped row goes out again only if it
    // is still in the conversation and still failed, and never another row in its place.
    const std::string replyId = rowText(*tapped, "reply_id");
    // A row matches on reply_id and type together, so a text and a picture sharing a reply_id stay
    // different rows.
    for (const auto& value : rows()) {
        const auto& row = value.toDictionary();
        if (rowText(row, "reply_id") != replyId || rowText(row, "type") != rowText(*tapped, "type")) continue;
        if (auto chat = delegate_.lock(); chat && rowFailed(row) && chat->respondsToSendButtonPressed()) chat->sendButtonPressed(row);
        return;
    }
}

// --- photos -------------------------------------------------------------------------------------

void ZLFeedbackViewController::presentPhotoLibrary() {
    auto picker = std::make_shared<ui::ImagePickerController>();
    // Picks only from the saved photos, not from the camera.
    picker->sourceType = ui::ImagePickerSourceType::SavedPhotosAlbum;
    picker->setDelegate(base::sharedSelf(this));
    presentViewController(picker, true);
}

void ZLFeedbackViewController::imagePickerController(ui::ImagePickerController& picker, const ui::ImagePickerMediaInfo& info) {
    // The kit makes the picture ready to send on another thread: a phone's photo, encoded here,
    // would hold the screen for seconds.
    if (info.originalImage) feedback_.postPicture(info.originalImage);
    picker.dismissViewController(true);
}

void ZLFeedbackViewController::imagePickerControllerDidCancel(ui::ImagePickerController& picker) {
    picker.dismissViewController(true);
}

void ZLFeedbackViewController::thumbButtonPressed(ui::Button& sender) {
    const auto all = rows();
    const int index = sender.tag();
    if (index < 0 || size_t(index) >= all.size()) return;
    // The thumbnail's frame is taken in the screen's view before the keyboard goes, and handed to
    // the photo view with the picture.
    const ui::Rect thumbRect = sender.convertRectToView(sender.bounds(), view().get());
    inputToolBar_->inputTextView()->resignFirstResponder();
    auto image = feedback_.imageForPicId(rowText(all[size_t(index)].toDictionary(), "pic_id"));
    if (!image) return;
    auto window = ui::Window::keyWindow();
    if (!window) return;
    // The photo view goes on the key window, above the bars and tabs; it is kept in
    // fullScreenView_ so a turn relays it out, and the callback drops it again.
    fullScreenView_ = std::make_shared<ZLFullScreenPhotoView>(window->bounds());
    fullScreenView_->setOrientation(currentOrientation_);
    window->addSubview(fullScreenView_);
    auto weak = base::weakSelf(this);
    fullScreenView_->addImage(image, thumbRect, [weak] {
        if (auto page = weak.lock()) page->fullScreenView_.reset();
    });
}

// --- contact details ----------------------------------------------------------------------------

void ZLFeedbackViewController::sectionTapped() { setIsEditMode(true); }

void ZLFeedbackViewController::setIsEditMode(bool editMode) {
    const auto& textView = inputToolBar_->inputTextView();
    // The text view resigns and takes focus again around the relayout, so the keyboard reopens for
    // edit mode; leaving resets the keyboard type to default before the keyboard is dismissed.
    if (editMode) {
        inputToolBar_->setIsEditMode(true);
        textView->resignFirstResponder();
        updateLayoutWithOrientation(currentOrientation_);
        textView->becomeFirstResponder();
    } else {
        inputToolBar_->setIsEditMode(false);
        updateLayoutWithOrientation(currentOrientation_);
        textView->setKeyboardType(ui::KeyboardType::Default);
        textView->resignFirstResponder();
    }
}

// Cancel drops the edits by restoring the stored details; in chat mode the button does nothing.
void ZLFeedbackViewController::leftButtonPressed() {
    if (!inputToolBar_->isEditMode()) return;
    setIsEditMode(false);
    inputToolBar_->cleanInputText();
    inputToolBar_->setContactInfo(feedback_.contactInfo());
}

// --- keyboard and input height ------------------------------------------------------------------

void ZLFeedbackViewController::keyboardWillShow(const base::Notification& notification) {
    if (!isViewLoaded()) return;
    const ui::Rect end = ui::Keyboard::frameEnd(notification);
    const ui::Rect converted = view()->convertRectToView(end, nullptr);
    // From system 8 the end frame's own height is used, earlier the height of its converted rect.
    const double keyboardHeight = isSystemAtLeast8() ? end.size.height : converted.size.height;
    ui::AnimationOptions options;
    options.duration = ui::Keyboard::animationDuration(notification);
    options.curve = ui::Keyboard::animationCurve(notification);
    ui::Animation::animate(options, [&] {
        const double barHeight = inputToolBar_->height();
        // The bar sits on the keyboard; the inset is the keyboard plus 10 pt plus whatever the bar
        // grew past 44, so a 216-pt keyboard and a 44-pt bar give 226.
        inputToolBar_->setTop(feedbackView_->height() - keyboardHeight - barHeight);
        auto inset = mTableView_->contentInset();
        inset.bottom = converted.size.height + 10 + barHeight - ZLChatToolBar::kChatHeight;
        mTableView_->setContentInset(inset);
    });
    scrollToBottomAnimated(true);
}

void ZLFeedbackViewController::keyboardWillHide(const base::Notification& notification) {
    // Cleared before the view check, so dragging stops hiding the keyboard even when the view
    // isn't loaded.
    isKeyboardShow_ = false;
    if (!isViewLoaded()) return;
    ui::AnimationOptions options;
    options.duration = ui::Keyboard::animationDuration(notification);
    options.curve = ui::Keyboard::animationCurve(notification);
    ui::Animation::animate(options, [&] {
        const double barHeight = inputToolBar_->height();
        // The bar returns to the page's bottom; the inset keeps 10 pt plus any extra bar height,
        // so a 60-pt bar gives 26.
        inputToolBar_->setTop(feedbackView_->height() - barHeight);
        auto inset = mTableView_->contentInset();
        inset.bottom = barHeight + 10 - ZLChatToolBar::kChatHeight;
        mTableView_->setContentInset(inset);
    });
}

void ZLFeedbackViewController::scrollInputToBottom(bool animated) {
    const auto& textView = inputToolBar_->inputTextView();
    // Scrolls to the last line; the max with 0 keeps text shorter than the view at its top.
    const double bottom = std::max(0.0, textView->contentSize().height - textView->bounds().size.height);
    textView->setContentOffset({textView->contentOffset().x, bottom}, animated);
}

void ZLFeedbackViewController::inputContentSizeChanged(ui::Size oldSize, ui::Size newSize) {
    if (inputToolBar_->isEditMode() || newSize.height == oldSize.height) return;
    // The bar is as tall as its text needs beyond one line, from 44 pt up to the top of the
    // conversation (64 pt below the page's top in portrait, 32 in landscape); past that the text
    // scrolls inside it. Taken from the text's height itself, so the bar is back at 44 pt
    // whenever the text is one line again, however it scrolled meanwhile.
    oneLineContentHeight_ = std::min(oneLineContentHeight_, newSize.height);
    const double limit = isLandscape(currentOrientation_) ? 32 : 64;
    const double bottom = inputToolBar_->bottom();
    // tallest never goes below 44, so a bar already near the top is never squeezed.
    const double tallest = std::max(ZLChatToolBar::kChatHeight, bottom - limit);
    const double wanted =
        std::clamp(ZLChatToolBar::kChatHeight + newSize.height - oneLineContentHeight_, ZLChatToolBar::kChatHeight, tallest);
    // applied is the change in bar height; zero means only the text inside scrolls.
    const double applied = wanted - inputToolBar_->height();
    if (applied != 0) {
        inputToolBar_->setFrame({inputToolBar_->left(), bottom - wanted, inputToolBar_->width(), wanted});
        inputToolBar_->layoutIfNeeded();
        // The last rows stay clear of the bar as it grows and shrinks.
        auto inset = mTableView_->contentInset();
        inset.bottom = std::max(0.0, inset.bottom + applied);
        mTableView_->setContentInset(inset);
    }
    // Shrinking text jumps to its end at once; growing text at full height scrolls to its end with
    // animation.
    if (newSize.height < oldSize.height) scrollInputToBottom(false);
    else if (wanted >= tallest) scrollInputToBottom(true);
    scrollToBottomAnimated(false);
}

// --- voice --------------------------------------------------------------------------------------

void ZLFeedbackViewController::playRecordButtonPressed(ui::Button& sender) {
    const auto all = rows();
    const int index = sender.tag();
    if (index < 0 || size_t(index) >= all.size()) return;
    const std::string replyId = rowText(all[size_t(index)].toDictionary(), "reply_id");
    // The sender is turned into a shared pointer so the frame timer can hold it weakly.
    auto button = std::static_pointer_cast<ui::Button>(sender.shared_from_this());
    auto& player = feedback_.audioPlayer();
    // Tapping the playing row stops it, tapping another row stops it and plays the new one, and
    // with nothing playing the tapped row plays.
    if (player.isPlaying()) {
        const std::string playing = player.replyId();
        stopPlayback();
        if (replyId != playing) startPlayback(replyId, button);
    } else {
        startPlayback(replyId, button);
    }
}

// The player reports to this screen, which feedbackAudioPlayerDidFinishPlaying needs; any earlier
// timer is invalidated so only one button animates.
void ZLFeedbackViewController::startPlayback(const std::string& replyId, const std::shared_ptr<ui::Button>& button) {
    auto& player = feedback_.audioPlayer();
    player.setDelegate(base::sharedSelf(this));
    player.playWithReplyId(replyId);
    playRecordButtonAnimationIndex_ = 0;
    animatedButton_ = button;
    std::weak_ptr<ui::Button> weakButton = button;
    auto weak = base::weakSelf(this);
    auto tick = [weak, weakButton](base::Timer&) {
        auto page = weak.lock();
        auto target = weakButton.lock();
        if (!page || !target) return;
        char name[40];
        // The counter cycles the frames 1, 2, 3: index 0 gives "_01" and index 4 gives "_02".
        std::snprintf(name, sizeof name, "zelna_fb_audio_play_%02lu", page->playRecordButtonAnimationIndex_ % 3 + 1);
        target->setImage(ui::Image::named(name), ui::ControlStateNormal);
        ++page->playRecordButtonAnimationIndex_;
    };
    if (playRecordButtonAnimationTimer_) playRecordButtonAnimationTimer_->invalidate();
    playRecordButtonAnimationTimer_ = base::Timer::schedule(kVoiceFrameInterval, true, tick);
    // The first frame is shown at once rather than after the first interval.
    tick(*playRecordButtonAnimationTimer_);
}

void ZLFeedbackViewController::feedbackAudioPlayerDidFinishPlaying() {
    // Playback ending on its own puts the button back to its resting image and stops the frames.
    if (auto button = animatedButton_.lock()) button->setImage(ui::Image::named("zelna_fb_audio_play_default"), ui::ControlStateNormal);
    if (playRecordButtonAnimationTimer_) playRecordButtonAnimationTimer_->invalidate();
}

void ZLFeedbackViewController::stopPlayback() {
    feedback_.audioPlayer().stop();
    // The icon is reset only while the timer still runs, that is while a button is animating; the
    // timer is invalidated either way.
    if (playRecordButtonAnimationTimer_ && playRecordButtonAnimationTimer_->isValid()) {
        if (auto button = animatedButton_.lock())
            button->setImage(ui::Image::named("zelna_fb_audio_play_default"), ui::ControlStateNormal);
    }
    if (playRecordButtonAnimationTimer_) playRecordButtonAnimationTimer_->invalidate();
}
