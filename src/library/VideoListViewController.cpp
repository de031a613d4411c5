/*
 * Runs the video manager page: a two-page pager holding the local recordings table (page 0) and
 * the cloud page (page 1), with import and edit-mode buttons and a bottom toolbar. The local list
 * is rebuilt from the "localVideos" table by loadLocalVideos and showLocalVideos, and every change
 * the page makes (rename, import, editor copy, upload state) is written to the database.
 * Thumbnails are made on a background queue and applied only by the latest task for their item. At
 * most four queued tasks run at once, and only for rows still visible, while ThumbnailBudget gives
 * up old pictures. Edit mode keeps one SelectArray across both pages through ListSelection; its
 * observer updates the title and the marks. Uploader notifications are passed to the main queue
 * before any state is touched.
 */
#include "library/VideoListViewController.h"

#include "common/TipService.h"
#include "av/Asset.h"
#include "av/AssetImageGenerator.h"
#include "av/AudioSession.h"
#include "base/AppIdentity.h"
#include "base/DeviceProfile.h"
#include "base/DispatchQueue.h"
#include "base/FileManager.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"
#include "base/URL.h"
#include "base/UserDefaults.h"
#include "base/WeakBind.h"
#include "common/DiskSpaceTool.h"
#include "common/LenientNumber.h"
#include "common/MovieFileName.h"
#include "common/ToolKit.h"
#include "db/DBManager.h"
#include "kits/Analytics.h"
#include "library/editor/VideoEditorViewController.h"
#include "publish/SharePageViewController.h"
#include "publish/VideoUploadToQiniu.h"
#include "ui/Font.h"
#include "ui/MoviePlayerViewController.h"
#include "ui/NavigationController.h"
#include "ui/PhotoLibrary.h"
#include "ui/Screen.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>

using ui::Color;

namespace {

const Color kBlue = Color::rgb(76, 165, 251);
const Color kShareBlue = Color::rgb(81, 147, 255);
const Color kPressedBlue = Color::rgb(75, 136, 248);
const Color kGreen = Color::rgb(61, 170, 73);
const Color kToolbarPressed = Color::rgb(230, 230, 230);
constexpr const char* kPageName = "VideoListPage";
constexpr const char* kUploadingTip = "视频正在上传中...";

// Every use names the same database through the shared manager.
DBManager& database() { return DBManager::instance().initWithDBName("myDATABASE"); }

// Counts UTF-8 code points by skipping continuation bytes, so the header's colour ranges count
// characters; for example, "1.5 MB" counts 6.
size_t characterCount(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// NaN, infinities, zero and negative values give 0. Values at or above the int32 maximum give that
// maximum. Anything else is truncated, so 12.9 gives 12.
int32_t wholeSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    if (seconds >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(seconds);
}

// Deleting follows the row's stored path only where that path is one of our recordings: a row
// edited to point elsewhere must not take a file outside the recordings' folder with it.
// Resolved, links and ".." taken, so that no damaged row leads a delete out of the folder.
bool isInVideoFolder(const std::string& path) {
    const std::string folder = VideoListViewController::videoFolder();
    // Both tests must hold: the path as given lies inside the folder, and its resolved parent is
    // the resolved folder, so a file in a subfolder is refused as well.
    return base::files::isInside(path, folder) &&
           base::files::deletingLastPathComponent(base::files::resolvedPath(path)) == base::files::resolvedPath(folder);
}

}  // namespace

// One save tap's counters: the saves started, the saves finished and the saves that succeeded.
struct VideoListViewController::SaveBatch {
    int exportNum = 0;
    int exportCounter = 0;
    int exportSuccessCounter = 0;
};

VideoListViewController::VideoListViewController() = default;
VideoListViewController::~VideoListViewController() = default;

std::string VideoListViewController::videoFolder() {
    // Without the trailing slash, so joined names and the folder compare as paths.
    return base::files::join(base::Sandbox::documents(), "video");
}

unsigned VideoListViewController::supportedInterfaceOrientations() const {
    // Pads turn to any orientation; other devices stay portrait.
    return base::DeviceProfile::current().isPad() ? ui::InterfaceOrientationMaskAll : ui::InterfaceOrientationMaskPortrait;
}

// ---- Views -------------------------------------------------------------------------------------

std::shared_ptr<ui::Button> VideoListViewController::makeBarButton(const std::string& title,
                                                                   const std::string& selectedTitle) {
    auto button = std::make_shared<ui::Button>(ui::Rect{0, 10, 42, 24});
    button->setTitle(title, ui::ControlStateNormal);
    // With no selected title, the selected state keeps the normal title.
    if (!selectedTitle.empty()) button->setTitle(selectedTitle, ui::ControlStateSelected);
    button->titleLabel()->setFont(ui::Font::boldSystemFont(14));
    button->setTitleColor(Color::whiteColor(), ui::ControlStateNormal);
    button->setTitleColor(Color::whiteColor(), ui::ControlStateSelected);
    button->layer().setBorderWidth(0.3);
    button->layer().setBorderColor(Color::whiteColor());
    button->layer().setCornerRadius(4);
    return button;
}

void VideoListViewController::loadView() {
    ViewController::loadView();
    // The cloud page is given only weak references to this page.
    cloudPage_->setManager(base::weakSelf(this), base::weakSelf(this));
    view()->setBackgroundColor(Color::whiteColor());

    titleLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 0, 200, 44});
    titleLabel_->setFont(ui::Font::boldSystemFont(20));
    titleLabel_->setTextColor(Color::whiteColor());
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setText("视频管理");
    navigationItem().setTitleView(titleLabel_);

    leftBtn_ = makeBarButton("导入", "");
    leftBtn_->setAccessibilityIdentifier("importButton");
    leftBtn_->addTarget(base::weakBind(this, &VideoListViewController::leftItemAction), ui::ControlEventTouchUpInside);
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(leftBtn_));

    // The right button's selected state is what rightItemAction reads to tell whether edit mode is
    // on.
    rightBtn_ = makeBarButton("选择", "取消");
    rightBtn_->setAccessibilityIdentifier("selectButton");
    rightBtn_->addTarget(base::weakCall(this, [](VideoListViewController& self, ui::Control& sender) {
                             self.rightItemAction(&sender);
                         }),
                         ui::ControlEventTouchUpInside);
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(rightBtn_));

    // The toolbar is built hidden and joins the view only when edit mode begins.
    makeToolbar();
    view()->addSubview(segmentedPager());
}

void VideoListViewController::makeToolbar() {
    const double w = ui::Screen::bounds().size.width;
    // This first frame comes from the screen height; layoutToolbar refits it to the view once the
    // view is loaded.
    bottomTool_ = std::make_shared<ui::View>(ui::Rect{0, ui::Screen::bounds().size.height - 49 - 64, w, 49});
    bottomTool_->setBackgroundColor(Color::whiteColor());
    bottomTool_->layer().setBorderWidth(0.5);
    bottomTool_->layer().setBorderColor(Color::rgb(230, 230, 230));
    bottomTool_->setHidden(true);

    auto toolButton = [](const std::string& title, const Color& color) {
        auto button = std::make_shared<ui::Button>();
        button->setTitle(title, ui::ControlStateNormal);
        button->titleLabel()->setFont(ui::Font::systemFont(14));
        button->setTitleColor(color, ui::ControlStateNormal);
        return button;
    };
    allBtn_ = toolButton("全选", Color::rgb(100, 100, 100));
    allBtn_->setTitle("取消全选", ui::ControlStateSelected);
    allBtn_->setTitleColor(Color::rgb(100, 100, 100), ui::ControlStateSelected);
    allBtn_->addTarget(base::weakBind(this, &VideoListViewController::selectAllAction), ui::ControlEventTouchUpInside);

    saveBtn_ = toolButton("保存到相册", kBlue);
    saveBtn_->setTitleColor(Color::rgb(100, 100, 100), ui::ControlStateSelected);
    auto pressed = [](ui::Control& sender) { sender.setBackgroundColor(kToolbarPressed); };
    saveBtn_->addTarget(pressed, ui::ControlEventTouchDown);
    saveBtn_->addTarget(base::weakBind(this, &VideoListViewController::saveVideoAction), ui::ControlEventTouchUpInside);

    deleteBtn_ = toolButton("删除", Color::red());
    deleteBtn_->addTarget(pressed, ui::ControlEventTouchDown);
    deleteBtn_->addTarget(base::weakBind(this, &VideoListViewController::deleteAction), ui::ControlEventTouchUpInside);

    linebg_ = std::make_shared<ui::View>();
    linebg_->setBackgroundColor(Color::rgb(220, 220, 220));
    linebg1_ = std::make_shared<ui::View>();
    linebg1_->setBackgroundColor(Color::rgb(220, 220, 220));
    // All five are added here. layoutToolbar takes the save button and second line out for the
    // cloud page and puts them back for the local one.
    for (const auto& v : std::vector<std::shared_ptr<ui::View>>{allBtn_, saveBtn_, deleteBtn_, linebg_, linebg1_})
        bottomTool_->addSubview(v);
    layoutToolbar();
}

void VideoListViewController::layoutToolbar() {
    const double w = ui::Screen::bounds().size.width;
    const bool local = segmentedPagerIndex_ == 0;
    // Until the view is loaded, the frame from makeToolbar stays.
    if (isViewLoaded()) bottomTool_->setFrame({0, view()->bounds().size.height - 49, w, 49});
    if (local) {
        // The local page splits the bar into thirds with 1-point gaps. With w = 320 the buttons
        // start at 0, about 107.7 and about 214.3.
        allBtn_->setFrame({0, 1, w / 3, 49});
        saveBtn_->setFrame({allBtn_->right() + 1, 1, w / 3 - 1, 49});
        deleteBtn_->setFrame({saveBtn_->right() + 1, 1, w / 3 - 1, 49});
        deleteBtn_->setTitle("删除", ui::ControlStateNormal);
        saveBtn_->setHidden(false);
        linebg1_->setHidden(false);
        if (!saveBtn_->superview()) bottomTool_->addSubview(saveBtn_);
        if (!linebg1_->superview()) bottomTool_->addSubview(linebg1_);
    } else {
        saveBtn_->setHidden(true);
        linebg1_->setHidden(true);
        saveBtn_->removeFromSuperview();
        linebg1_->removeFromSuperview();
        // The cloud page has two halves, and the delete button's title changes with it.
        allBtn_->setFrame({0, 1, w / 2, 49});
        deleteBtn_->setFrame({allBtn_->right() + 1, 1, w / 2 - 1, 49});
        deleteBtn_->setTitle("清除记录", ui::ControlStateNormal);
    }
    // The dividers are 20 points shorter than the buttons and centred on them.
    const double lineHeight = allBtn_->height() - 20;
    linebg_->setFrame({0, 0, 1, lineHeight});
    // The first divider sits at w / 3 on the local page and at w / 2 on the cloud page; the
    // second, at 2w / 3, is hidden on the cloud page.
    linebg_->setCenter({local ? w / 3 : w / 2, allBtn_->frame().center().y});
    linebg1_->setFrame({0, 0, 1, lineHeight});
    linebg1_->setCenter({2 * w / 3, allBtn_->frame().center().y});
}

// Built once on first use, with this page as its data source and delegate.
const std::shared_ptr<ui::SegmentedPager>& VideoListViewController::segmentedPager() {
    if (!segmentedPager_) {
        segmentedPager_ = std::make_shared<ui::SegmentedPager>();
        segmentedPager_->setAccessibilityIdentifier("videoPager");
        auto self = base::sharedSelf(this);
        segmentedPager_->setDataSource(std::weak_ptr<ui::SegmentedPagerDataSource>(self));
        segmentedPager_->setDelegate(std::weak_ptr<ui::SegmentedPagerDelegate>(self));
        // The 49-point margin keeps the pages clear of the toolbar.
        segmentedPager_->setBottomMargin(49.0);
        segmentedPager_->pager()->setBounces(false);
        auto& control = *segmentedPager_->segmentedControl();
        control.setBackgroundColor(Color::whiteColor());
        control.setFont(ui::Font::systemFont(16));
        control.setTextColor(Color::gray());
        control.setSelectedTextColor(kBlue);
        control.setSelectionIndicatorColor(kBlue);
        control.setSelectionIndicatorHeight(3.0);
        control.setBottomBorder(Color::rgb(76, 165, 251, 0.7), 0.5);
    }
    return segmentedPager_;
}

// Built once on first use and served as page 0 by segmentedPagerViewForPageAtIndex.
const std::shared_ptr<ui::TableView>& VideoListViewController::tableView() {
    if (!tableView_) {
        tableView_ = std::make_shared<ui::TableView>(ui::Rect{}, ui::TableViewStyle::Plain);
        tableView_->setAccessibilityIdentifier("localVideoTable");
        auto self = base::sharedSelf(this);
        tableView_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
        tableView_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
        tableView_->setTableFooterView(std::make_shared<ui::View>());
        tableView_->setSeparatorInset({0, 0, 0, 0});
    }
    return tableView_;
}

void VideoListViewController::viewDidLoad() {
    auto& center = base::NotificationCenter::defaultCenter();
    // The uploader posts from its own threads: the page's state is only touched on the main queue.
    uploadingObserver_ = center.addObserver(kuploadingNotification, nullptr, [weak = weak_from_this()](const auto&) {
        base::dispatchMain(base::weakCall(weak, [](ui::ViewController& self) {
            static_cast<VideoListViewController&>(self).uploading();
        }));
    });
    uploadFinishObserver_ =
        center.addObserver(kuploadFinishNotification, nullptr, [weak = weak_from_this()](const base::Notification& n) {
            base::dispatchMain(base::weakCall(weak, [n](ui::ViewController& self) {
                static_cast<VideoListViewController&>(self).uploadFinish(n);
            }));
        });
    loginOutObserver_ = center.addObserver(kLoginOutNotification, nullptr, [weak = weak_from_this()](const auto&) {
        base::dispatchMain(base::weakCall(weak, [](ui::ViewController& self) {
            static_cast<VideoListViewController&>(self).cloudPage_->clearCloudTableView();
        }));
    });
    // Every change to the shared selection calls selectionChanged on this page.
    selectArray_->setObserver(base::weakBindDroppingSender(this, &VideoListViewController::selectionChanged));
    loadLocalVideos();
    cloudPage_->load();
}

void VideoListViewController::viewWillAppear(bool) {
    loadLocalVideos();
    kits::Analytics::shared().beginLogPageView(kPageName);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, false);
    cloudPage_->managerWillAppear(segmentedPagerIndex_ == 1);
    // The selection is emptied on each appearance, and showLocalVideos empties it again when the
    // rows arrive.
    selectArray_->removeAll();
}

void VideoListViewController::viewWillDisappear(bool) { kits::Analytics::shared().endLogPageView(kPageName); }

void VideoListViewController::viewDidLayoutSubviews() {
    segmentedPager()->setFrame(view()->bounds());
    layoutToolbar();
}

// ---- Pager -------------------------------------------------------------------------------------

std::string VideoListViewController::segmentedPagerTitleForSectionAtIndex(ui::SegmentedPager&, int index) {
    return index == 0 ? "本地视频" : "云端视频";
}

std::shared_ptr<ui::View> VideoListViewController::segmentedPagerViewForPageAtIndex(ui::SegmentedPager&, int index) {
    if (index == 0) return tableView();
    return cloudTableView();
}

void VideoListViewController::segmentedPagerDidSelectViewWithIndex(ui::SegmentedPager&, int index) {
    // The stored index decides which list the toolbar, selection and long press work on.
    segmentedPagerIndex_ = index;
    if (index == 1) cloudPage_->opened();
}

// ---- The local list ----------------------------------------------------------------------------

void VideoListViewController::refreshTableView() {
    loadLocalVideos();
    // The page switch would leave a selection made on the other page behind.
    if (isEditorFlag_) rightItemAction(nullptr);
    // The pager scrolls back to the local page, animated.
    segmentedPager()->scrollToPage(0, true);
}

void VideoListViewController::loadLocalVideos() {
    // Asked after every write this page made, so the rows include them. The list is replaced when
    // the library answers: at once, unless another program holds it.
    database().doQueryAllWithTable("localVideos",
                                   base::weakCall(this, [](VideoListViewController& self, const DBRows& rows) {
                                       self.showLocalVideos(rows);
                                   }));
}

void VideoListViewController::showLocalVideos(const DBRows& rows) {
    // A selection names items of the list being replaced.
    selectArray_->removeAll();
    // Select-all is reset along with the selection; allBtn_ does not exist until the toolbar is
    // built.
    selectAllFlag_ = false;
    if (allBtn_) allBtn_->setSelected(false);
    videoItemArray_.clear();
    // Rows are taken in reverse, so the last row the query returns is shown at the top.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) videoItemArray_.push_back(VideoItem::fromRow(*it));
    tableView()->reloadData();
}

// Returns null for a row outside the list; button tags reach the handlers through here.
std::shared_ptr<VideoItem> VideoListViewController::itemAt(int row) const {
    if (row < 0 || size_t(row) >= videoItemArray_.size()) return nullptr;
    return videoItemArray_[size_t(row)];
}

// Matches by pointer, so an item of a replaced list is never found and gives -1.
int VideoListViewController::rowOf(const std::shared_ptr<VideoItem>& item) const {
    for (size_t i = 0; i < videoItemArray_.size(); ++i)
        if (videoItemArray_[i] == item) return int(i);
    return -1;
}

std::shared_ptr<LocalVideoListCell> VideoListViewController::cellFor(const std::shared_ptr<VideoItem>& item) {
    const int row = rowOf(item);
    // Returns null when the item is not a row or the table has not been built.
    if (row < 0 || !tableView_) return nullptr;
    return std::dynamic_pointer_cast<LocalVideoListCell>(
        tableView_->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
}

// The ranges index characters as characterCount counts them. Digits start after the two-character
// prefix, the used size 8 characters after the count, and the free/total pair 3 characters after
// the used size. For example, count 12 (n = 2) with used "3 MB" (u = 4) gives ranges starting at
// 2, 12 and 19.
VideoListViewController::HeaderLine VideoListViewController::headerLine(int count, const std::string& used,
                                                                        const std::string& free,
                                                                        const std::string& total) {
    HeaderLine line;
    line.text = "共有" + std::to_string(count) + "个视频,占用空间" + used + ",剩余" + free + "/" + total;
    const size_t n = std::to_string(count).size();
    const size_t u = characterCount(used), f = characterCount(free), t = characterCount(total);
    line.ranges = {{2, n, kBlue}, {n + 10, u, kBlue}, {n + u + 13, f + 1 + t, kBlue}};
    return line;
}

// Screens at least 568 tall scale the 126-point row in proportion, so 667 gives about 148; shorter
// screens keep 126.
double VideoListViewController::rowHeightForScreenHeight(double h) { return h / 568 >= 1 ? h * 126 / 568 : 126; }

// Upload states 2 and 3 get their own titles in green, and any other state gets the default share
// look. uploadFinish writes 2 for a failed upload, and isUploadingItem treats 3 as uploading.
std::pair<std::string, Color> VideoListViewController::shareLook(int uploadState) {
    if (uploadState == 2) return {"继续", kGreen};
    if (uploadState == 3) return {"上传中", kGreen};
    return {"分享", kShareBlue};
}

int VideoListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return int(videoItemArray_.size());
}

double VideoListViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return rowHeightForScreenHeight(ui::Screen::bounds().size.height);
}

// A new header is built on each call, reading the folder size and the disk space right then.
std::shared_ptr<ui::View> VideoListViewController::tableViewViewForHeaderInSection(ui::TableView&, int) {
    const double w = ui::Screen::bounds().size.width;
    auto header = std::make_shared<ui::View>(ui::Rect{0, 0, w, 18});
    header->setBackgroundColor(Color::rgb(245, 245, 245));
    const auto used = DiskSpaceTool::folderSizeAtPath(videoFolder());
    // When the folder size has no value, zero bytes is formatted in its place.
    const HeaderLine line = headerLine(int(videoItemArray_.size()),
                                       used ? *used : DiskSpaceTool::humanReadableStringFromBytes(0),
                                       DiskSpaceTool::freeDiskSpaceInBytes(), DiskSpaceTool::totalDiskSpaceInBytes());
    auto label = std::make_shared<ui::Label>(ui::Rect{10, 0, w, 18});
    label->setAccessibilityIdentifier("localVideoHeader");
    label->setFont(ui::Font::systemFont(10));
    label->setTextColor(Color::gray());
    label->setText(line.text);
    label->setColoredRanges(line.ranges);
    header->addSubview(label);
    auto rule = std::make_shared<ui::View>(ui::Rect{0, 17.5, w, 0.5});
    rule->setBackgroundColor(Color::rgb(200, 200, 200));
    header->addSubview(rule);
    return header;
}

std::shared_ptr<ui::TableViewCell> VideoListViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                          ui::IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<LocalVideoListCell>(table.dequeueReusableCellWithIdentifier("Cell"));
    // A new cell is set up once here; its targets are added only here, so a reused cell never
    // gains a second set.
    if (!cell) {
        cell = std::make_shared<LocalVideoListCell>("Cell");
        cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
        cell->videoBtn->layer().setBorderWidth(0.5);
        cell->videoBtn->layer().setBorderColor(Color::rgb(245, 245, 245));
        cell->shareBtn->layer().setCornerRadius(13);
        cell->editorBtn->layer().setCornerRadius(13);
        cell->editorBtn->layer().setBorderWidth(0.5);
        cell->editorBtn->layer().setBorderColor(kShareBlue);
        cell->editorBtn->setTitleColor(kShareBlue, ui::ControlStateNormal);
        cell->editorBtn->setTitleColor(Color::whiteColor(), ui::ControlStateHighlighted);
        // The stretched image is made once and shared by every cell; if the image is missing it
        // stays null.
        if (!highLightedImg_) {
            if (auto image = ui::Image::named("kz_play_bg.png"))
                highLightedImg_ =
                    image->stretchable(int(image->size().width / 2), int(image->size().height / 2));
        }
        cell->videoBtn->setBackgroundImage(highLightedImg_, ui::ControlStateSelected);
        cell->videoBtn->setBackgroundImage(highLightedImg_, ui::ControlStateHighlighted);
        cell->videoImgView->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        cell->videoImgView->setContentMode(ui::ContentMode::ScaleAspectFill);
        cell->videoImgView->setClipsToBounds(true);

        // Every button handler finds its item through the button's tag, which configure sets to
        // the row.
        cell->videoBtn->addTarget(base::weakBind(this, &VideoListViewController::playVideo),
                                  ui::ControlEventTouchUpInside);
        cell->updateName->addTarget(base::weakBind(this, &VideoListViewController::updateName),
                                    ui::ControlEventTouchUpInside);
        cell->shareBtn->addTarget(base::weakBind(this, &VideoListViewController::shareActionTouchDown),
                                  ui::ControlEventTouchDown);
        cell->shareBtn->addTarget(base::weakBind(this, &VideoListViewController::shareAction),
                                  ui::ControlEventTouchUpInside);
        cell->editorBtn->addTarget(base::weakBind(this, &VideoListViewController::videoEditorTouchDown),
                                   ui::ControlEventTouchDown);
        cell->editorBtn->addTarget(base::weakBind(this, &VideoListViewController::videoEditor),
                                   ui::ControlEventTouchUpInside);
        cell->selectBtn->addTarget(base::weakBind(this, &VideoListViewController::updateSelectAction),
                                   ui::ControlEventTouchUpInside);
        // On the row rather than the play button: the button takes no touches in edit mode, where a
        // long press must still reach the page to leave it.
        auto press = std::make_shared<ui::LongPressGestureRecognizer>(
            base::weakBind(this, &VideoListViewController::longPressAction));
        // A press must last a full second.
        press->minimumPressDuration = 1.0;
        cell->contentView()->addGestureRecognizer(press);
    }
    configure(*cell, indexPath.row);
    return cell;
}

// The select mark shows only in edit mode, and the row's buttons ignore touches there, so a tap
// reaches the row and selects it.
void VideoListViewController::applyEditState(LocalVideoListCell& cell, const std::shared_ptr<VideoItem>& item) {
    cell.selectBtn->setHidden(!isEditorFlag_);
    cell.selectBtn->setSelected(isEditorFlag_ && localSelection_.isSelected(item));
    for (const auto& button : {cell.videoBtn, cell.shareBtn, cell.editorBtn, cell.updateName})
        button->setUserInteractionEnabled(!isEditorFlag_);
}

void VideoListViewController::configure(LocalVideoListCell& cell, int row) {
    // A row outside the list leaves the cell as it was.
    auto item = itemAt(row);
    if (!item) return;
    cell.setSelectionStyle(ui::TableViewCellSelectionStyle::Default);
    applyEditState(cell, item);
    // The cover may be null here; makeThumbnail below asks for one.
    cell.videoImgView->setImage(item->videoCover);
    // The row counts as just shown for the budget, but only when it already has a cover.
    thumbnails_.shown(item);
    makeThumbnail(item, false);

    cell.title->setText(item->title());
    cell.dateLable->setText(item->videoCreateDate ? dateFormatter_.format(*item->videoCreateDate) : std::string());
    cell.timeLable->setText(item->videoLengthString);
    cell.sizeLable->setText(DiskSpaceTool::humanReadableStringFromBytes(item->videoSize));
    const auto [shareTitle, shareColor] = shareLook(item->uploadSeccuss);
    cell.shareBtn->setTitle(shareTitle, ui::ControlStateNormal);
    cell.shareBtn->setBackgroundColor(shareColor);
    // Tags are set again on every configure, because a reused cell may now show another row.
    for (const auto& button : {cell.shareBtn, cell.videoBtn, cell.editorBtn, cell.updateName, cell.selectBtn})
        button->setTag(row);
}

void VideoListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    // Outside edit mode a row tap does nothing beyond the deselect.
    if (isEditorFlag_) updateSelectArray(indexPath.row);
}

// ---- Thumbnails --------------------------------------------------------------------------------

void VideoListViewController::getImage(const std::string&, int row) {
    if (auto item = itemAt(row)) makeThumbnail(item, false);
}

void VideoListViewController::getCoverImage(const std::string&, int row) {
    if (auto item = itemAt(row)) makeThumbnail(item, true);
}

void VideoListViewController::makeThumbnail(const std::shared_ptr<VideoItem>& item, bool again) {
    // A normal request is skipped when a cover exists or a task is pending, while a repeated
    // request always starts one.
    if (!again && (item->videoCover || item->coverPending)) return;
    item->coverPending = true;
    // A repeated request starts at once, outside the queue and the four-task count, and does not
    // measure the length again.
    if (again) return startThumbnail(item, true, false);
    // A fling through a long library passes every row: made at once, each picture would wait
    // behind those of rows long gone by before the rows it stopped on got theirs. Looked at once
    // the table has laid out the rows it shows now.
    waitingThumbnails_.push_back(item);
    // One pass is dispatched for each queued item; passes that find the queue empty or the limit
    // reached do nothing.
    base::dispatchMain(base::weakBind(this, &VideoListViewController::makeNextThumbnails));
}

void VideoListViewController::makeNextThumbnails() {
    // At most four queued tasks run at a time; each one finished frees a slot through
    // thumbnailMade.
    constexpr int kThumbnailsAtOnce = 4;
    while (thumbnailsMaking_ < kThumbnailsAtOnce && !waitingThumbnails_.empty()) {
        // Entries are weak, so items of a replaced list fall out here.
        auto item = waitingThumbnails_.front().lock();
        waitingThumbnails_.pop_front();
        // An item is skipped once it is no longer pending or already has a cover, for example when
        // a repeated task finished meanwhile.
        if (!item || !item->coverPending || item->videoCover) continue;
        if (!isShowing(item)) {
            // Asked again when it shows again.
            item->coverPending = false;
            continue;
        }
        ++thumbnailsMaking_;
        startThumbnail(item, false, true);
    }
}

// True only while the item's row is among the table's visible rows.
bool VideoListViewController::isShowing(const std::shared_ptr<VideoItem>& item) {
    const int row = rowOf(item);
    if (row < 0 || !tableView_) return false;
    const auto visible = tableView_->indexPathsForVisibleRows();
    return std::any_of(visible.begin(), visible.end(), [row](const ui::IndexPath& path) { return path.row == row; });
}

void VideoListViewController::startThumbnail(const std::shared_ptr<VideoItem>& item, bool again, bool counted) {
    // The task reads copies and hands its results back: the item is only ever touched on the main queue.
    const std::string path = item->videoOriginPath;
    const double coverTime = item->videoCoverTime;
    const bool measure = !again;
    // Each start numbers its task; thumbnailMade compares the number to tell the latest task.
    const uint32_t task = ++item->coverTask;
    auto done = base::weakBind(this, &VideoListViewController::thumbnailMade);
    // The captured item stays alive until the result is back on the main queue.
    base::DispatchQueue::global().async([path, coverTime, measure, counted, task, item, done]() mutable {
        std::shared_ptr<ui::Image> image;
        double duration = 0;
        if (auto asset = av::Asset::open(path)) {
            const av::Time d = asset->duration();
            duration = d.seconds();
            double t = coverTime;
            // A cover time outside (0, duration] falls back to the middle, so 0 with a 40-second
            // movie gives 20 seconds.
            if (t <= 0 || t > duration) t = duration / 2;
            auto generator = av::AssetImageGenerator::assetImageGeneratorWithAsset(asset);
            generator->appliesPreferredTrackTransform = true;
            generator->maximumSize = {480, 480};
            // A duration without a timescale falls back to 600 for the frame time.
            if (auto picture = generator->copyImageAtTime(av::Time::seconds(t, d.timescale > 0 ? d.timescale : 600)))
                image = ui::Image::withPixelBuffer(*picture);
        }
        // No frame gives an empty picture, so the row does not ask again.
        if (!image) image = ui::Image::withColor(Color::clear(), {1, 1});
        // The length is 0 when the movie did not open.
        const int32_t seconds = wholeSeconds(duration);
        base::dispatchMain([done, item, image, seconds, measure, counted, task] {
            done(item, image, seconds, measure, counted, task);
        });
    });
}

void VideoListViewController::thumbnailMade(const std::shared_ptr<VideoItem>& item, std::shared_ptr<ui::Image> image,
                                            int32_t seconds, bool measured, bool counted, uint32_t task) {
    // Only the latest task's picture shows: an earlier one may have read the movie before it changed.
    if (task == item->coverTask) showThumbnail(item, std::move(image), seconds, measured);
    // Only queued tasks hold a slot, so only they free one and pull the next items.
    if (counted) {
        --thumbnailsMaking_;
        makeNextThumbnails();
    }
}

void VideoListViewController::showThumbnail(const std::shared_ptr<VideoItem>& item, std::shared_ptr<ui::Image> image,
                                            int32_t seconds, bool measured) {
    // Adding the new picture to the budget may take the covers of other, older items.
    item->coverPending = false;
    item->videoCover = std::move(image);
    thumbnails_.shown(item);
    // Only queued tasks measure the length; repeated ones leave it as it was.
    if (measured) {
        item->videoLength = seconds;
        item->videoLengthString = ToolKit::lengthString(seconds);
    }
    // A visible row gets the picture directly, without a reload.
    if (auto cell = cellFor(item)) cell->videoImgView->setImage(item->videoCover);
}

// ---- Row operations ----------------------------------------------------------------------------

void VideoListViewController::showTip(const std::string& text) {
    TipService::instance().show(text);
}

bool VideoListViewController::isUploadingItem(const VideoItem& item) const {
    // Both the page-wide flag and the item's state 3 are needed.
    return isUploading_ && item.uploadSeccuss == 3;
}

void VideoListViewController::playVideo(ui::Button& sender) {
    auto item = itemAt(sender.tag());
    if (!item) return;
    // The button stays selected for 0.2 seconds, then flips back.
    sender.setSelected(!sender.isSelected());
    base::dispatchAfter(0.2, base::weakCall(sender.weak_from_this(), [](ui::View& v) {
                            auto& button = static_cast<ui::Button&>(v);
                            button.setSelected(!button.isSelected());
                        }));
    fileURL_ = base::URL::fileURL(item->videoOriginPath).string();
    // The audio category is set before the player is made and presented.
    av::AudioSession::sharedInstance().setCategory(av::AudioSession::kCategorySoloAmbient, 0, nullptr);
    auto player = std::make_shared<ui::MoviePlayerViewController>(fileURL_);
    player->moviePlayer()->prepareToPlay();
    ui::presentMoviePlayerViewControllerAnimated(*this, player);
}

void VideoListViewController::updateName(ui::Button& sender) {
    auto item = itemAt(sender.tag());
    if (!item) return;
    if (auto cell = cellFor(item)) {
        // The strip behind the title flashes for 0.2 seconds.
        cell->titleBg->setHidden(false);
        base::dispatchAfter(0.2, base::weakCall(cell->titleBg->weak_from_this(), [](ui::View& bg) {
                                bg.setHidden(true);
                            }));
    }
    // The uploader holds the file open under this path.
    if (isUploadingItem(*item)) {
        showTip(kUploadingTip);
        return;
    }
    // Only a weak reference is held while the alert is up.
    renamingItem_ = item;
    auto self = base::sharedSelf(this);
    auto alert = std::make_shared<ui::AlertView>("视频重命名", "请输入视频新名字",
                                                 std::weak_ptr<ui::AlertViewDelegate>(self), "取消",
                                                 std::vector<std::string>{"确定"});
    alert->setAlertViewStyle(ui::AlertViewStyle::PlainTextInput);
    // The field starts with the title, without the extension.
    alert->textFieldAtIndex(0)->setText(item->title());
    // The tag tells this alert apart in alertViewClickedButtonAtIndex.
    alert->setTag(kRenameAlertTag);
    alert->show();
}

void VideoListViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) {
    // Only the rename alert's second button goes on; the first cancels.
    if (alert.tag() != kRenameAlertTag || buttonIndex != 1) return;
    auto item = renamingItem_.lock();
    renamingItem_.reset();
    // The list may have been rebuilt while the alert was up: the item must still be one of its rows.
    if (!item || rowOf(item) < 0) return;
    auto field = alert.textFieldAtIndex(0);
    renameItem(item, field ? field->text() : std::string());
}

void VideoListViewController::renameItem(const std::shared_ptr<VideoItem>& item, const std::string& title) {
    // Checked again, because an upload may have started while the alert was up.
    if (isUploadingItem(*item)) {
        showTip(kUploadingTip);
        return;
    }
    // An empty name has its own tip; NotAName and TooLong share one.
    switch (MovieFileName::check(title)) {
        case MovieFileName::Verdict::Empty: showTip("视频文件名不可以为空"); return;
        case MovieFileName::Verdict::NotAName:
        case MovieFileName::Verdict::TooLong: showTip("视频名字不可用,请换一个名字"); return;
        case MovieFileName::Verdict::Ok: break;
    }
    ToolKit::createFolder(videoFolder());
    std::string newPath;
    // SameName leaves everything as it was; Taken, Refused and Failed each give a tip and change
    // nothing.
    switch (MovieFileName::moveInto(item->videoOriginPath, videoFolder(), title, &newPath)) {
        case MovieFileName::MoveResult::Moved: break;
        case MovieFileName::MoveResult::SameName: return;
        case MovieFileName::MoveResult::Taken: showTip("该视频名字已经重复，请重试"); return;
        case MovieFileName::MoveResult::Refused:
        case MovieFileName::MoveResult::Failed: showTip("视频重命名失败,请重试"); return;
    }
    // The row follows the file only now that the file has moved.
    const std::string oldPath = item->videoOriginPath;
    item->videoName = MovieFileName::fileName(title);
    item->videoOriginPath = newPath;
    // The row is found by its old path, since originPath is the key every update and query uses.
    database().updateWithTable("localVideos", {{"name", item->videoName}, {"originPath", newPath}},
                               {{"originPath", oldPath}}, {});
    if (const int row = rowOf(item); row >= 0)
        tableView()->reloadRowsAtIndexPaths({ui::IndexPath::forRow(row, 0)}, ui::TableViewRowAnimation::Automatic);
}

void VideoListViewController::shareActionTouchDown(ui::Button& sender) { sender.setBackgroundColor(kPressedBlue); }

// Restores the colour for the item's current upload state, but only while its row is visible.
void VideoListViewController::resetShareButton(const std::weak_ptr<VideoItem>& weakItem) {
    auto item = weakItem.lock();
    if (!item) return;
    if (auto cell = cellFor(item)) cell->shareBtn->setBackgroundColor(shareLook(item->uploadSeccuss).second);
}

void VideoListViewController::shareAction(ui::Button& sender) {
    sender.setBackgroundColor(kPressedBlue);
    auto item = itemAt(sender.tag());
    if (!item) return;
    // Every way out gives the button its colour back: a refused tap must not leave it looking pressed.
    base::dispatchAfter(0.5, [done = base::weakBind(this, &VideoListViewController::resetShareButton),
                              weakItem = std::weak_ptr<VideoItem>(item)] { done(weakItem); });
    // While an upload runs, only the item in state 3 may open the share page.
    if (isUploading_ && item->uploadSeccuss != 3) return showTip(kUploadingTip);
    if (item->videoSize > kMaxUploadBytes) return showTip("抱歉,上传的视频不允许超出800M");
    // A length equal to kMinUploadSeconds is refused as well.
    if (item->videoLength <= kMinUploadSeconds) return showTip("抱歉,上传的视频要求大于10秒");

    fileURL_ = base::URL::fileURL(item->videoOriginPath).string();
    ShareVideo video;
    video.fileURL = fileURL_;
    video.uploadFilePath = item->videoOriginPath;
    // Both paths point to the recording itself.
    video.originFilePath = item->videoOriginPath;
    video.videoLength = item->videoLength;
    video.videoSize = item->videoSize;
    video.videoName = item->videoName;
    video.coverTime = item->videoCoverTime;
    auto page = std::make_shared<SharePageViewController>();
    page->setShareVideo(video);
    page->setHidesBottomBarWhenPushed(true);
    // When the share page is dismissed, the row is read again from the database.
    page->setDismissBlock([done = base::weakBind(this, &VideoListViewController::sharePageReturned),
                           weakItem = std::weak_ptr<VideoItem>(item)] { done(weakItem); });
    if (auto* nav = navigationController()) nav->pushViewController(page, true);
}

void VideoListViewController::sharePageReturned(const std::weak_ptr<VideoItem>& weakItem) {
    auto item = weakItem.lock();
    if (!item) return;
    // Only the upload state and the cover time are read again, by the item's path.
    database().doQueryAllWithTableColumnListConditionMap(
        "localVideos", {"uploadSeccuss", "coverTime"}, {{"originPath", item->videoOriginPath}},
        [done = base::weakBind(this, &VideoListViewController::sharePageRowRead), weakItem](const DBRows& rows) {
            done(weakItem, rows);
        });
}

void VideoListViewController::sharePageRowRead(const std::weak_ptr<VideoItem>& weakItem, const DBRows& rows) {
    auto item = weakItem.lock();
    if (!item) return;
    // With no row returned, the item's fields stay as they were.
    if (!rows.empty()) {
        const DBRow& row = rows.front();
        if (auto it = row.find("uploadSeccuss"); it != row.end()) item->uploadSeccuss = lenient::int32(it->second);
        if (auto it = row.find("coverTime"); it != row.end()) item->videoCoverTime = lenient::float32(it->second);
    }
    const int row = rowOf(item);
    if (row < 0) return;
    // The cover is made again because the cover time may have changed.
    makeThumbnail(item, true);
    tableView()->reloadRowsAtIndexPaths({ui::IndexPath::forRow(row, 0)}, ui::TableViewRowAnimation::Automatic);
}

void VideoListViewController::videoEditorTouchDown(ui::Button& sender) { sender.setBackgroundColor(kShareBlue); }

// Counts the items with the same name plus the items whose names contain the title followed by
// "(". For "a.mov" and one copy "a(1).mov" this gives 2; a row outside the list gives 0.
int VideoListViewController::fileSerialNum(int row) const {
    auto item = itemAt(row);
    if (!item) return 0;
    const std::string copyPrefix = item->title() + "(";
    int k = 0;
    for (const auto& other : videoItemArray_) {
        if (other->videoName == item->videoName) ++k;
        if (other->videoName.find(copyPrefix) != std::string::npos) ++k;
    }
    return k;
}

void VideoListViewController::videoEditor(ui::Button& sender) {
    sender.setBackgroundColor(kShareBlue);
    auto item = itemAt(sender.tag());
    if (!item) return;
    kits::Analytics::shared().event("video_editor_bymanagement");
    fileURL_ = base::URL::fileURL(item->videoOriginPath).string();
    // This page receives the editor's results through changeShareVideoInfo and shareVideoTurned.
    auto editor = std::make_shared<VideoEditorViewController>();
    editor->setDelegate(std::weak_ptr<VideoEditorViewControllerDelegate>(
        base::sharedSelf(this)));
    ShareVideo video;
    video.fileURL = fileURL_;
    video.originFilePath = item->videoOriginPath;
    video.videoName = item->videoName;
    editor->setShareVideo(video);
    editor->setFileSerialNum(fileSerialNum(sender.tag()));
    // The editor button's colour is cleared once the editor is presented.
    presentViewController(editor, true, base::weakCall(sender.weak_from_this(), [](ui::View& button) {
                              button.setBackgroundColor(Color::clear());
                          }));
}

// Sets the members length_ and lengthString_ as a side effect, which the inserts read right after.
// It returns false when the movie does not open or has no duration.
bool VideoListViewController::getVideoInfo(const std::string& path) {
    auto asset = av::Asset::open(path);
    const double duration = asset ? asset->duration().seconds() : 0;
    length_ = wholeSeconds(duration);
    lengthString_ = ToolKit::lengthString(length_);
    return duration > 0;
}

void VideoListViewController::changeShareVideoInfo(const ShareVideo& video) {
    // The copy's name became its file name in the editor; a row names only a movie that is there.
    const std::string& path = video.uploadFilePath;
    // Any failure leaves no row: the copy's name must check as Ok, its file must exist and it must
    // play.
    if (MovieFileName::check(dropLastCharacters(video.videoName, 4)) != MovieFileName::Verdict::Ok ||
        !base::files::exists(path) || !getVideoInfo(path))
        return;
    char coverTime[64];
    // %f writes six decimals, so 2.5 becomes "2.500000".
    std::snprintf(coverTime, sizeof coverTime, "%f", double(video.coverTime));
    database().insertWithTable("localVideos",
                               {{"name", video.videoName},
                                {"originPath", path},
                                {"lengthString", lengthString_},
                                {"length", std::to_string(length_)},
                                {"size", std::to_string(DiskSpaceTool::fileSizeAtPath(path))},
                                {"coverPath", ""},
                                {"coverTime", coverTime},
                                {"createDate", dateFormatter2_.format(base::now())},
                                {"uploadSeccuss", "0"}},
                               {});
}

// Every row showing this path gets a new thumbnail, outside the queue.
void VideoListViewController::shareVideoTurned(const std::string& path) {
    // The list was rebuilt when the editor closed, while the turn was still being written: its
    // thumbnail shows the movie as it lay before.
    for (const auto& item : videoItemArray_)
        if (item->videoOriginPath == path) makeThumbnail(item, true);
}

// ---- Import ------------------------------------------------------------------------------------

void VideoListViewController::leftItemAction(ui::Control& sender) {
    // The import button stays pressed until the picker has been presented.
    sender.setBackgroundColor(kPressedBlue);
    auto picker = std::make_shared<ui::ImagePickerController>();
    picker->setDelegate(std::weak_ptr<ui::ImagePickerControllerDelegate>(
        base::sharedSelf(this)));
    picker->allowsEditing = false;
    picker->sourceType = ui::ImagePickerSourceType::PhotoLibrary;
    picker->mediaTypes = {ui::kMediaTypeMovie};
    picker->videoQuality = ui::ImagePickerQuality::Medium;
    presentViewController(picker, true, base::weakCall(sender.weak_from_this(), [](ui::View& button) {
                              button.setBackgroundColor(Color::clear());
                          }));
}

std::string VideoListViewController::nextImportName() const {
    // The name is the import's second, as "createDate" and the publish page read it; a second
    // already taken by a recording or an earlier import moves on to the next free one.
    double at = std::floor(base::now());
    for (int i = 0; i < 100000; ++i, at += 1) {
        const std::string name = dateFormatter2_.format(at);
        const std::string fileName = name + MovieFileName::kExtension;
        bool taken = base::files::exists(base::files::join(videoFolder(), fileName));
        // A name is taken by a file in the folder or by any listed row's name.
        for (const auto& item : videoItemArray_) taken = taken || item->videoName == fileName;
        if (!taken) return name;
    }
    return {};
}

void VideoListViewController::imagePickerController(ui::ImagePickerController& picker,
                                                     const ui::ImagePickerMediaInfo& info) {
    std::string imported;
    if (info.mediaType == ui::kMediaTypeMovie) {
        std::string source;
        // An address that does not parse leaves the source empty, and no copy is made.
        if (auto url = base::URL::parse(info.mediaURL)) source = url->filePath();
        const std::string name = nextImportName();
        if (!name.empty()) {
            importVideoPath_ = base::files::join(videoFolder(), name + MovieFileName::kExtension);
            ToolKit::createFolder(videoFolder());
            // Copied beside and renamed into place: the list never sees half a movie, and the
            // rename refuses to replace a file that appeared meanwhile.
            const std::string temporary = base::files::temporaryPathBeside(importVideoPath_);
            if (!source.empty() && base::files::copy(source, temporary)) {
                // A failed move removes the temporary file, and the import is empty.
                if (base::files::move(temporary, importVideoPath_)) imported = importVideoPath_;
                else base::files::remove(temporary);
            }
        }
    }
    // The import is finished only after the picker is dismissed; an empty path means nothing was
    // imported.
    picker.dismissViewController(true, [done = base::weakBind(this, &VideoListViewController::importDismissed),
                                        imported] { done(imported); });
}

void VideoListViewController::importDismissed(const std::string& path) {
    if (path.empty()) return;
    // getVideoInfo here also supplies the length written below.
    if (!getVideoInfo(path)) {
        // Not a movie that plays: no row for it.
        base::files::remove(path);
        return;
    }
    // The file's base name is also stored as the row's createDate.
    const std::string name = base::files::deletingPathExtension(base::files::lastPathComponent(path));
    database().insertWithTable("localVideos",
                               {{"name", name + MovieFileName::kExtension},
                                {"originPath", path},
                                {"lengthString", lengthString_},
                                {"length", std::to_string(length_)},
                                {"size", std::to_string(DiskSpaceTool::fileSizeAtPath(path))},
                                {"coverPath", ""},
                                {"coverTime", "0"},
                                {"createDate", name},
                                {"uploadSeccuss", "0"}},
                               {});
    // Reloads the rows, leaves edit mode and shows the local page.
    refreshTableView();
}

void VideoListViewController::imagePickerControllerDidCancel(ui::ImagePickerController& picker) {
    picker.dismissViewController(true);
}

// ---- Upload state ------------------------------------------------------------------------------

void VideoListViewController::uploading() { isUploading_ = true; }

void VideoListViewController::uploadFinish(const base::Notification& notification) {
    // Kind 1 refreshes the cloud list after 0.2 seconds, kind 0 is an ended upload, and any other
    // kind is ignored.
    const int64_t kind = notification.object.toInt();
    if (kind == 1) {
        base::dispatchAfter(0.2, base::weakBind(this, &VideoListViewController::refreshCloudVideos));
        return;
    }
    if (kind != 0) return;
    // The flag is cleared even when the notification names no file.
    isUploading_ = false;
    auto value = [&](const char* key) {
        auto it = notification.userInfo.find(key);
        return it == notification.userInfo.end() ? base::Value() : it->second;
    };
    const bool ok = value("ok").toBool();
    const std::string filePath = value("filePath").toString();
    const std::string videoKey = value("videoKey").toString();
    if (filePath.empty()) return;
    // The upload names the file it sent: the recording itself, or the copy its row keeps as "uploadPath".
    database().doQueryAllWithTableColumnListConditionMap(
        "localVideos", {"originPath"}, {{"uploadPath", filePath}},
        [done = base::weakBind(this, &VideoListViewController::uploadEnded), filePath, videoKey, ok](const DBRows& byUpload) {
            std::string originPath = filePath;
            if (!byUpload.empty()) {
                if (auto it = byUpload.front().find("originPath"); it != byUpload.front().end()) originPath = it->second;
            }
            // A failed upload can be continued. The store's acceptance is not yet an upload: only
            // the server's confirmation marks the row uploaded, and until it comes the next publish
            // sends the confirmation again instead of the file: for the key it was stored under,
            // which a refused confirmation may already have taken away.
            database().doQueryAllWithTableColumnListConditionMap(
                "localVideos", {"uploadSeccuss", "videokey"}, {{"originPath", originPath}},
                [done, originPath, videoKey, ok](const DBRows& current) {
                    auto column = [&](const char* name) {
                        if (current.empty()) return std::string();
                        auto it = current.front().find(name);
                        return it == current.front().end() ? std::string() : it->second;
                    };
                    // A confirmed row (1) is never written over. A success whose key differs from
                    // the stored one writes nothing and reports the current state. A success with
                    // the same key writes kStoredUploadState, and a failure writes 2.
                    const int now = lenient::int32(column("uploadSeccuss"));
                    const bool confirmed = now == 1;
                    if (ok && !confirmed && column("videokey") != videoKey) return done(originPath, now);
                    const int state = confirmed ? 1 : ok ? kStoredUploadState : 2;
                    if (!confirmed)
                        database().updateWithTable("localVideos", {{"uploadSeccuss", std::to_string(state)}},
                                                   {{"originPath", originPath}}, {});
                    done(originPath, state);
                });
        });
}

// Updates every item with this path, along with the share button of any visible row.
void VideoListViewController::uploadEnded(const std::string& originPath, int state) {
    for (size_t row = 0; row < videoItemArray_.size(); ++row) {
        auto& item = videoItemArray_[row];
        if (item->videoOriginPath != originPath) continue;
        item->uploadSeccuss = state;
        if (auto cell = cellFor(item)) {
            const auto [title, color] = shareLook(state);
            cell->shareBtn->setTitle(title, ui::ControlStateNormal);
            cell->shareBtn->setBackgroundColor(color);
        }
    }
}

void VideoListViewController::refreshCloudVideos() {
    // Leaves edit mode, shows the cloud page without animation, reloads its first page and then
    // the local list.
    if (isEditorFlag_) rightItemAction(nullptr);
    segmentedPager()->scrollToPage(1, false);
    cloudPage_->clearCloudTableView();
    cloudPage_->queryCloudVideoList(ListPaging::kFirstLoad);
    loadLocalVideos();
}

// ---- Edit mode ---------------------------------------------------------------------------------

void VideoListViewController::rightItemAction(ui::Control*) {
    // A selected right button means edit mode is on; the sender is not used, so callers pass null.
    if (rightBtn_ && rightBtn_->isSelected()) leaveEditMode();
    else enterEditMode();
}

void VideoListViewController::enterEditMode() {
    // Forces the view to load, so the buttons and toolbar exist before they are changed.
    view();
    isEditorFlag_ = true;
    if (auto* tabs = tabBarController()) tabs->tabBar().setHidden(true);
    titleLabel_->setText("选中了0个视频");
    segmentedPager()->setLocked(true);
    rightBtn_->setSelected(true);
    rightBtn_->setBackgroundColor(kPressedBlue);
    leftBtn_->setHidden(true);
    // Visible local rows are restyled here; the cloud page restyles its own rows through
    // setEditing.
    if (segmentedPagerIndex_ == 0) forVisibleRows(std::bind_front(&VideoListViewController::applyEditState, this));
    cloudPage_->setEditing(true);
    layoutToolbar();
    // The toolbar is added again each time, because leaving edit mode removes it.
    view()->addSubview(bottomTool_);
    bottomTool_->setHidden(false);
}

void VideoListViewController::leaveEditMode() {
    isEditorFlag_ = false;
    if (auto* tabs = tabBarController()) tabs->tabBar().setHidden(false);
    allBtn_->setSelected(false);
    allBtn_->setBackgroundColor(Color::clear());
    selectAllFlag_ = false;
    segmentedPager()->setLocked(false);
    rightBtn_->setSelected(false);
    rightBtn_->setBackgroundColor(Color::clear());
    leftBtn_->setHidden(false);
    bottomTool_->removeFromSuperview();
    bottomTool_->setHidden(true);
    // Emptying the selection makes selectionChanged set the count title, so the page title must be
    // set after this line.
    selectArray_->removeAll();
    titleLabel_->setText("视频管理");
    forVisibleRows(std::bind_front(&VideoListViewController::applyEditState, this));
    cloudPage_->setEditing(false);
}

void VideoListViewController::selectionChanged() {
    // titleLabel_ is null until loadView, while the selection can change earlier.
    if (titleLabel_) titleLabel_->setText("选中了" + std::to_string(selectArray_->count()) + "个视频");
    showLocalMarks();
    cloudPage_->showSelection();
}

void VideoListViewController::showLocalMarks() {
    if (!tableView_) return;
    forVisibleRows([this](LocalVideoListCell& cell, const std::shared_ptr<VideoItem>& item) {
        cell.selectBtn->setSelected(isEditorFlag_ && localSelection_.isSelected(item));
    });
}

// A visible cell whose row lies beyond the list passes a null item, which applyEditState treats as
// unselected.
void VideoListViewController::forVisibleRows(const RowAction& action) {
    for (const auto& cell : tableView()->visibleCells())
        if (auto local = std::dynamic_pointer_cast<LocalVideoListCell>(cell))
            if (auto path = tableView_->indexPathForCell(*local)) action(*local, itemAt(path->row));
}

void VideoListViewController::longPressAction(ui::GestureRecognizer& recognizer) {
    if (recognizer.state() != ui::GestureState::Began) return;
    // Only a press on the video itself counts, as it did when the press was the play button's.
    auto* content = recognizer.view();
    std::shared_ptr<ui::View> videoButton;
    if (content)
        for (const auto& sub : content->subviews())
            if (sub->accessibilityIdentifier() == "videoBtn") videoButton = sub;
    if (!videoButton || !videoButton->frame().contains(recognizer.locationInView(content))) return;

    // A long press enters edit mode, or leaves it when it is on.
    rightItemAction(nullptr);
    // Only a press that entered edit mode goes on to select the row under the finger.
    if (!isEditorFlag_) return;
    const auto& table = segmentedPagerIndex_ == 0 ? tableView() : cloudTableView()->tableView();
    if (auto path = table->indexPathForRowAtPoint(recognizer.locationInView(table.get()))) updateSelectArray(path->row);
}

void VideoListViewController::updateSelectAction(ui::Button& sender) { updateSelectArray(sender.tag()); }

void VideoListViewController::updateSelectArray(int row) {
    // The marks follow the selection (selectionChanged).
    if (segmentedPagerIndex_ == 0) localSelection_.toggle(row);
    else if (segmentedPagerIndex_ == 1) cloudPage_->selection().toggle(row);
}

void VideoListViewController::selectAllAction(ui::Control&) {
    // Both pages' selections are emptied, and select-all then fills only the current page.
    selectArray_->removeAll();
    if (selectAllFlag_) {
        selectAllFlag_ = false;
        allBtn_->setSelected(false);
        allBtn_->setBackgroundColor(Color::clear());
    } else {
        selectAllFlag_ = true;
        allBtn_->setSelected(true);
        allBtn_->setBackgroundColor(kToolbarPressed);
        if (segmentedPagerIndex_ == 0) localSelection_.selectAll();
        else if (segmentedPagerIndex_ == 1) cloudPage_->selection().selectAll();
    }
}

void VideoListViewController::deleteAction(ui::Control& sender) {
    sender.setBackgroundColor(Color::clear());
    if (segmentedPagerIndex_ == 0) {
        std::vector<ui::IndexPath> gone;
        bool skippedUpload = false;
        std::vector<std::shared_ptr<VideoItem>> deleted;
        // Goes in selection order; uploading items are left out and reported once with a tip.
        for (const auto& item : localSelection_.selected()) {
            // Its file is being read by the uploader.
            if (isUploadingItem(*item)) {
                skippedUpload = true;
                continue;
            }
            deleted.push_back(item);
        }
        // An earlier version listed one movie twice when the home was reached by two spellings
        // (through a link and by its own path): a file another row still shows stays.
        std::set<std::string> kept;
        // The resolved paths of all rows not being deleted.
        for (const auto& item : videoItemArray_)
            if (std::find(deleted.begin(), deleted.end(), item) == deleted.end())
                kept.insert(base::files::resolvedPath(item->videoOriginPath));
        for (const auto& item : deleted) {
            // The file goes only if it lies directly in the folder and no remaining row shows it;
            // the database row is deleted either way.
            if (isInVideoFolder(item->videoOriginPath) && !kept.count(base::files::resolvedPath(item->videoOriginPath)))
                base::files::remove(item->videoOriginPath);
            database().deleteWithTable("localVideos", {{"originPath", item->videoOriginPath}}, {});
            // Rows are taken from the list before anything is erased from it.
            gone.push_back(ui::IndexPath::forRow(rowOf(item), 0));
        }
        std::sort(gone.begin(), gone.end());
        // Erasing from the highest row down keeps the lower indices valid, so rows 1 and 3 are
        // erased as 3, then 1.
        for (auto it = gone.rbegin(); it != gone.rend(); ++it)
            videoItemArray_.erase(videoItemArray_.begin() + it->row);
        selectArray_->removeAll();
        if (!gone.empty()) tableView()->deleteRowsAtIndexPaths(gone, ui::TableViewRowAnimation::Fade);
        tableView()->reloadData();
        if (skippedUpload) showTip(kUploadingTip);
        // The selection is empty but edit mode is still on, so this call leaves it.
        rightItemAction(nullptr);
        kits::Analytics::shared().endEvent("bt_video_delete");
    } else {
        cloudPage_->deleteSelected();
        selectArray_->removeAll();
        rightItemAction(nullptr);
    }
}

void VideoListViewController::saveVideoAction(ui::Control& sender) {
    sender.setBackgroundColor(Color::clear());
    // Each tap is a batch of its own: saves of an earlier tap still finishing count there.
    auto batch = std::make_shared<SaveBatch>();
    const auto items = localSelection_.selected();
    batch->exportNum = int(items.size());
    // Every save reports back to the same batch.
    for (const auto& item : items) saveVideoToPhotosAlbum(item->videoOriginPath, batch);
    selectArray_->removeAll();
    rightItemAction(nullptr);
}

void VideoListViewController::saveVideoToPhotosAlbum(const std::string& path, const std::shared_ptr<SaveBatch>& batch) {
    ui::PhotoLibrary::saveVideoAtPathToSavedPhotosAlbum(
        path, [done = base::weakBind(this, &VideoListViewController::saveFinished), batch](
                  const std::string&, const std::optional<av::Error>& error) { done(batch, !error.has_value()); });
}

// A batch of one gives a tip for each result. Larger batches wait until every save has reported:
// if all succeeded, one tip; otherwise the success and failure counts. The permission alert
// appears only when nothing was saved, so 3 saves with 2 successes give the count tip and no
// alert.
void VideoListViewController::saveFinished(const std::shared_ptr<SaveBatch>& batch, bool ok) {
    ++batch->exportCounter;
    if (ok) ++batch->exportSuccessCounter;
    if (batch->exportNum == 1) {
        if (ok) {
            showTip("成功保存到相册");
        } else {
            showTip("保存到相册失败");
            showPermissionAlert();
        }
        return;
    }
    if (batch->exportCounter < batch->exportNum) return;
    if (batch->exportSuccessCounter == batch->exportNum) {
        showTip(std::to_string(batch->exportNum) + "个视频成功保存到相册");
        return;
    }
    showTip(std::to_string(batch->exportSuccessCounter) + "个视频保存成功, " +
            std::to_string(batch->exportCounter - batch->exportSuccessCounter) + "个视频保存失败");
    if (batch->exportSuccessCounter == 0) showPermissionAlert();
}

void VideoListViewController::showPermissionAlert() {
    // The app's name is put into the alert's message three times.
    const std::string name = base::appIdentity().name;
    auto alert = std::make_shared<ui::AlertView>(
        "温馨提示",
        "请确保'" + name + "'拥有访问相册权限.请打开手机'设置'->'" + name + "'->开启访问相册权限 或者'设置'->'隐私'->'照片'->开启'" +
            name + "'访问相册权限",
        std::weak_ptr<ui::AlertViewDelegate>(), "确定");
    alert->show();
}

// ---- The cloud page's edit-mode messages ------------------------------------------------------

void VideoListViewController::didSelectRowAtIndex(int row) {
    // Taps on cloud rows use the same toggle, which selects on the cloud page's selection while
    // that page shows.
    if (isEditorFlag_) updateSelectArray(row);
}

void VideoListViewController::longPressCloudTableViewCell(ui::GestureRecognizer& recognizer) {
    longPressAction(recognizer);
}
