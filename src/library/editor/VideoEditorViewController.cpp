/*
 * Runs the movie editor screen, which holds a cover-frame preview, a trim-and-cover slider, a
 * rotate button, and cancel and done buttons. The slider reports the kept range and the cover time
 * through the two delegate methods, and the rotate button counts quarter turns and redraws the
 * preview. On done, a changed range asks for a new name, exports that range as a new movie and
 * then turns it. Otherwise a pending turn rewrites the original recording, and otherwise only a
 * moved cover time is written to the database. Exports and turns run off the main thread, count
 * themselves in pendingExports_, and report back on the main thread while holding the controller
 * alive.
 */
#include "library/editor/VideoEditorViewController.h"

#include "common/OutOfSpace.h"
#include "common/TipService.h"
#include "av/Asset.h"
#include "av/AssetExportSession.h"
#include "av/AssetImageGenerator.h"
#include "base/FileManager.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"
#include "base/URL.h"
#include "base/WeakBind.h"
#include "common/MovieFileName.h"
#include "db/DBManager.h"
#include "kits/Analytics.h"
#include "recording/engine/THCaptureUtilities.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

const ui::Color kBarGrey = ui::Color::rgb(37, 37, 37);
const ui::Color kLightYellow{0.996, 0.951, 0.502, 1};
const ui::Color kYellow{0.992, 0.902, 0.004, 1};
constexpr const char* kPageName = "EditorPage";

// Only a string that parses as a file URL yields a path. Any other string, including a URL of
// another scheme, gives an empty path.
std::string pathOfURL(const std::string& url) {
    auto parsed = base::URL::parse(url);
    return parsed && parsed->isFileURL() ? parsed->filePath() : std::string();
}

// Cuts n characters off the end, so "clip.mov" with 4 gives "clip". A text of n characters or
// fewer gives an empty string.
std::string dropLastCharacters(const std::string& text, size_t n) {
    return text.size() > n ? text.substr(0, text.size() - n) : std::string();
}

// Builds the look shared by the two title-bar buttons: the given title, a 14-point font and the
// bar button background.
std::shared_ptr<ui::Button> barButton(const ui::Rect& frame, const std::string& title) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setTitle(title, ui::ControlStateNormal);
    button->titleLabel()->setFont(ui::Font::systemFont(14));
    button->setBackgroundImage(ui::Image::named("editor_btn_bg.png"), ui::ControlStateNormal);
    return button;
}

// A display matrix read back from a file is only nearly whole: snap it before comparing.
bool near(double value, double whole) { return std::fabs(value - whole) < 1e-3; }

}  // namespace

// Reads only the first video track's preferred transform and names its turn in degrees. (a,b,c,d)
// near (0,1,-1,0) is 90, near (0,-1,1,0) is 270, and near (-1,0,0,-1) is 180. A missing asset, a
// missing video track, or any unmatched matrix gives 0.
uint32_t VideoEditorViewController::getVideoTransformWithURL(const std::string& path) {
    auto asset = av::Asset::open(path);
    if (!asset) return 0;
    auto tracks = asset->tracksWithMediaType(av::MediaType::Video);
    if (tracks.empty()) return 0;
    const av::AffineTransform& t = tracks.front().preferredTransform;
    if (near(t.a, 0) && near(t.b, 1) && near(t.c, -1) && near(t.d, 0)) return 90;
    if (near(t.a, 0) && near(t.b, -1) && near(t.c, 1) && near(t.d, 0)) return 270;
    if (near(t.a, 1) && near(t.b, 0) && near(t.c, 0)) return 0;
    if (near(t.a, -1) && near(t.b, 0) && near(t.c, 0) && near(t.d, -1)) return 180;
    return 0;
}

// Adds the recorded turn to the user's quarter turns and maps the sum, modulo 360, to radians. For
// example, 90 plus three quarter turns is 360, which gives 0, and 90 plus one is 180, which gives
// pi. A sum that is not a multiple of 90 also gives 0.
float VideoEditorViewController::rotationAngle(uint32_t shareVideoAngle, uint32_t rotatoTime) {
    switch ((shareVideoAngle + 90 * rotatoTime) % 360) {
        case 90: return float(std::numbers::pi / 2);
        case 180: return float(std::numbers::pi);
        case 270: return float(3 * std::numbers::pi / 2);
        default: return 0;
    }
}

// Cuts out of the frame the part the preview shows. size is in screen points and is scaled by k,
// the frame's pixels per screen point. For a 1920x1080 frame, a 375-point screen and size 320x180,
// k is 5.12 and the cut is 1638.4x921.6 at (140.8, 79.2), rounded to 1638x922 at (141, 79). A
// non-positive width, height or screen width gives null.
std::shared_ptr<ui::Image> VideoEditorViewController::originImage(const ui::Image& image, ui::Size size,
                                                                  double screenWidth) {
    const double width = image.pixelWidth(), height = image.pixelHeight();
    if (screenWidth <= 0 || width <= 0 || height <= 0) return nullptr;
    const double k = width / screenWidth;
    const double w = size.width * k, h = size.height * k;
    // Since k is width over screenWidth, this test holds just when the screen is wider than 320
    // points. On a 320-point screen the cut starts at the left edge.
    const double x = width > 320 * k ? (width - w) / 2 : 0;
    const double y = (height - h) / 2;
    // A frame flatter than the preview has less height than the cut asks for: keep what is there.
    ui::Rect cut = ui::Rect{x, y, w, h}.intersection({0, 0, width, height});
    return image.cropped({std::round(cut.minX()), std::round(cut.minY()), std::round(cut.width()),
                          std::round(cut.height())});
}

// Trimmed copies are written into the video folder under the sandbox's documents directory.
std::string VideoEditorViewController::videoFolder() const {
    return base::files::join(base::Sandbox::documents(), "video");
}

// Builds the screen top to bottom. A 20-point strip comes first, then a 44-point title bar from y
// 20 with cancel and done. The 16:9 preview starts at y 74, the rotate button sits 10 points under
// it and the slider 35 points under it, and the hint is 60 points under the slider. On a 375-point
// screen the preview is about 210.9 points high and the slider starts near y 319.9.
void VideoEditorViewController::loadView() {
    ViewController::loadView();
    const double W = ui::Screen::bounds().width();
    auto& root = *view();
    root.setBackgroundColor(ui::Color::black());

    auto title = std::make_shared<ui::Label>(ui::Rect{0, 20, W, 44});
    title->setBackgroundColor(kBarGrey);
    title->setFont(ui::Font::boldSystemFont(20));
    title->setTextColor(ui::Color::whiteColor());
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setText("视频编辑");
    root.addSubview(title);

    cancelBtn_ = barButton({10, 25, 55, 32}, "取消");
    cancelBtn_->setAccessibilityIdentifier("editorCancelButton");
    cancelBtn_->addTarget(base::weakBind(this, &VideoEditorViewController::turnBack), ui::ControlEventTouchUpInside);
    root.addSubview(cancelBtn_);
    doneBtn_ = barButton({W - 65, 25, 55, 32}, "完成");
    doneBtn_->setAccessibilityIdentifier("editorDoneButton");
    doneBtn_->addTarget(base::weakBind(this, &VideoEditorViewController::finishEditor),
                        ui::ControlEventTouchUpInside);
    root.addSubview(doneBtn_);

    auto statusStrip = std::make_shared<ui::View>(ui::Rect{0, 0, W, 20});
    statusStrip->setBackgroundColor(kBarGrey);
    root.addSubview(statusStrip);

    const double previewHeight = W * 9 / 16;
    preImgView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, W, previewHeight});
    preImgView_->setCenter({W / 2, 74 + previewHeight / 2});
    preImgView_->setAccessibilityIdentifier("editorPreview");
    root.addSubview(preImgView_);
    const double previewBottom = 74 + previewHeight;

    // A movie URL that does not parse gives the slider an empty file URL instead of stopping the
    // build.
    myKZVideoRangeSlider_ = std::make_shared<KZVideoRangeSlider>(ui::Rect{10, previewBottom + 35, W - 20, 100},
                                                                 base::URL::parse(shareVideo_.fileURL)
                                                                     .value_or(base::URL::fileURL("")));
    myKZVideoRangeSlider_->topBorder()->setBackgroundColor(kLightYellow);
    myKZVideoRangeSlider_->bottomBorder()->setBackgroundColor(kYellow);
    root.addSubview(myKZVideoRangeSlider_);

    rotateBtn_ = std::make_shared<VideoEditorRotateBtn>(ui::Rect{W - 75, previewBottom + 10, 65, 40});
    rotateBtn_->setTitle("旋转", ui::ControlStateNormal);
    rotateBtn_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    rotateBtn_->setImage(ui::Image::named("video_editor_btn"), ui::ControlStateNormal);
    rotateBtn_->addTarget(base::weakBind(this, &VideoEditorViewController::rotateVideo),
                          ui::ControlEventTouchUpInside);
    root.addSubview(rotateBtn_);

    auto hint = std::make_shared<ui::Label>(ui::Rect{0, myKZVideoRangeSlider_->bottom() + 60, W, 21});
    hint->setText("拖动黄色浮条选择视频封面，拖动左右黄色滑块截取视频");
    hint->setTextAlignment(ui::TextAlignment::Center);
    hint->setFont(ui::Font::systemFont(12));
    hint->setTextColor(ui::Color::whiteColor());
    root.addSubview(hint);
}

// Duration and frame rate come from the edited movie's fileURL, but the recorded turn comes from
// originFilePath. stopTime_ and shareVideoTime_ both start at the duration, so a range the user
// never touches compares as unchanged.
void VideoEditorViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // The slider holds the controller only weakly, through a weak_ptr.
    myKZVideoRangeSlider_->setDelegate(
        std::weak_ptr<KZVideoRangeSliderDelegate>(base::sharedSelf(this)));

    const std::string moviePath = pathOfURL(shareVideo_.fileURL);
    double duration = 0;
    if (auto asset = av::Asset::open(moviePath)) {
        duration = asset->duration().seconds();
        auto tracks = asset->tracksWithMediaType(av::MediaType::Video);
        // A track without a positive frame rate leaves frameDuration_ untouched, and rangeChanged
        // then relies on its 1/60-second fallback whenever that value is not positive.
        if (!tracks.empty() && tracks.front().nominalFrameRate > 0)
            frameDuration_ = 1.0 / tracks.front().nominalFrameRate;
    }
    stopTime_ = shareVideoTime_ = float(duration);
    shareVideoAngle_ = getVideoTransformWithURL(shareVideo_.originFilePath);
    shareVideoCoverTime_ = shareVideo_.coverTime;
    rotatoTime_ = 0;
}

void VideoEditorViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    kits::Analytics::shared().beginLogPageView(kPageName);
    // Passing the stored cover time lets a zero cover time be replaced by the movie's midpoint.
    // The preview always starts with no quarter turns here.
    getCoverImg(shareVideo_.coverTime, 0);
}

void VideoEditorViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    kits::Analytics::shared().endLogPageView(kPageName);
}

// Reads the frame at the cover time with the track's own turn applied, then rebuilds the preview
// for the given quarter turns. A cover time of 0 is first replaced by half the duration and stored
// back into shareVideo_. If the movie or the frame cannot be read, the preview's image is cleared.
void VideoEditorViewController::getCoverImg(float coverTime, uint32_t rotatoTime) {
    const double W = ui::Screen::bounds().width();
    auto asset = av::Asset::open(pathOfURL(shareVideo_.fileURL));
    std::shared_ptr<av::PixelBuffer> frame;
    if (asset) {
        auto generator = av::AssetImageGenerator::assetImageGeneratorWithAsset(asset);
        generator->appliesPreferredTrackTransform = true;
        const av::Time duration = asset->duration();
        if (coverTime == 0) shareVideo_.coverTime = float(duration.seconds() * 0.5);
        frame = generator->copyImageAtTime(av::Time::seconds(shareVideo_.coverTime, duration.timescale));
    }
    auto image = frame ? ui::Image::withPixelBuffer(*frame) : nullptr;

    const ui::Point center = preImgView_->center();
    // The view is taken out and its transform reset before its bounds change, so the new bounds
    // are not applied through the old rotation. It is added back at the same centre at the end.
    preImgView_->removeFromSuperview();
    preImgView_->setTransform(ui::Transform::identity());
    preImgView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    preImgView_->setClipsToBounds(true);
    preImgView_->setBounds({0, 0, W, W * 9 / 16});
    // With no turn or a half turn, the preview shows the centred cut matching 320x180 screen
    // points.
    preImgView_->setImage(image ? originImage(*image, {320, 180}, W) : nullptr);
    // For one or three quarter turns the bounds swap to W*9/16 by W, which after the rotation
    // cover the same W-wide 16:9 area. A recording turned 0 or 180 degrees then shows the whole
    // frame stretched instead of the cut.
    if (rotatoTime == 1 || rotatoTime == 3) {
        preImgView_->setBounds({0, 0, W * 9 / 16, W});
        if (shareVideoAngle_ == 0 || shareVideoAngle_ == 180) {
            preImgView_->setContentMode(ui::ContentMode::ScaleToFill);
            preImgView_->setImage(image);
        }
    }
    // Quarter-turn counts above 3 are held at 3.
    const double turn = rotatoTime >= 3 ? 3 : rotatoTime;
    preImgView_->setTransform(ui::Transform::rotation(turn * std::numbers::pi / 2));
    preImgView_->setCenter(center);
    view()->addSubview(preImgView_);
}

void VideoEditorViewController::rotateVideo(ui::Control&) {
    // Each press adds one quarter turn and wraps after four, so 3 becomes 0 and the movie is back
    // to unturned.
    rotatoTime_ = (rotatoTime_ + 1) % 4;
    getCoverImg(shareVideo_.coverTime, rotatoTime_);
}

void VideoEditorViewController::turnBack(ui::Control&) { dismissViewController(true); }

// With 30 frames a second the tolerance is 1/60 s. A 10-second movie kept from 0 to 9.99 counts as
// unchanged, and one kept from 0 to 9.9 counts as changed.
bool VideoEditorViewController::rangeChanged() const {
    // The slider's seconds come from float points: an untouched range may differ from the
    // movie's duration by a rounding, never by half a frame.
    const double tolerance = frameDuration_ > 0 ? frameDuration_ / 2 : 1.0 / 60;
    return std::fabs(double(stopTime_) - double(startTime_) - double(shareVideoTime_)) > tolerance;
}

// Each press takes one path, checked in this order. A changed range starts naming and export,
// which turns the copy afterwards. Otherwise a pending turn rewrites the recording. Otherwise a
// cover time that differs from both its stored value and the default midpoint is written to the
// database before closing.
void VideoEditorViewController::finishEditor(ui::Control&) {
    if (rangeChanged()) {
        updateName();
        return;
    }
    if (rotatoTime_ != 0) {
        rotateShareVideoWithRotatoTime();
        return;
    }
    if (shareVideo_.coverTime != shareVideoCoverTime_ && shareVideo_.coverTime != shareVideoTime_ * 0.5f)
        updateDBLocalVideosTableCoverTime();
    dismissViewController(true);
}

// Only stores the range in seconds; nothing is exported until done is pressed.
void VideoEditorViewController::videoRangeDidChangeLeftPosition(KZVideoRangeSlider&, float leftPosition,
                                                                 float rightPosition) {
    startTime_ = leftPosition;
    stopTime_ = rightPosition;
}

// Redraws the preview at the new cover time, keeping the current quarter turns.
void VideoEditorViewController::videoRangeDidGestureStateEndedMiddlePosition(KZVideoRangeSlider&,
                                                                             float middlePosition) {
    shareVideo_.coverTime = middlePosition;
    getCoverImg(shareVideo_.coverTime, rotatoTime_);
}

// Offers the movie's name without its last four characters, followed by the serial number in
// brackets, so "clip.mov" with serial 2 becomes "clip(2)". The answer comes back through
// alertViewClickedButtonAtIndex, matched by kNameAlertTag.
void VideoEditorViewController::updateName() {
    auto alert = std::make_shared<ui::AlertView>(
        "视频名字", "请输入视频名字",
        std::weak_ptr<ui::AlertViewDelegate>(base::sharedSelf(this)),
        "取消", std::vector<std::string>{"确定"});
    alert->setAlertViewStyle(ui::AlertViewStyle::PlainTextInput);
    alert->textFieldAtIndex(0)->setText(dropLastCharacters(shareVideo_.videoName, 4) + "(" +
                                        std::to_string(fileSerialNum_) + ")");
    alert->setTag(kNameAlertTag);
    alert->show();
}

void VideoEditorViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) {
    // Only the confirm button of the name prompt goes on; cancel and any other alert do nothing.
    if (alert.tag() != kNameAlertTag || buttonIndex != alert.firstOtherButtonIndex()) return;
    auto field = alert.textFieldAtIndex(0);
    const std::string title = field ? field->text() : std::string();
    // The typed name becomes a file name in our folder: it may not reach out of it.
    switch (MovieFileName::check(title)) {
        case MovieFileName::Verdict::Empty: showTip("视频文件名不可以为空"); return;
        case MovieFileName::Verdict::NotAName:
        case MovieFileName::Verdict::TooLong: showTip("视频名字不可用,请换一个名字"); return;
        case MovieFileName::Verdict::Ok: break;
    }
    saveEditorVideo(title);
}

// Refuses a name whose file already exists in the folder. It then stores the new name and target
// path in shareVideo_ before the export has run.
void VideoEditorViewController::saveEditorVideo(const std::string& title) {
    const std::string target = MovieFileName::pathIn(videoFolder(), title);
    if (base::files::exists(target)) {
        showTip("该视频名字已经重复，请重试");
        return;
    }
    shareVideo_.videoName = MovieFileName::fileName(title);
    shareVideo_.uploadFilePath = target;

    auto asset = av::Asset::open(pathOfURL(shareVideo_.fileURL));
    auto presets = av::AssetExportSession::exportPresetsCompatibleWithAsset(asset);
    std::shared_ptr<av::AssetExportSession> session;
    // A session is created only when the asset lists the medium-quality preset, and that session
    // uses the passthrough preset.
    if (std::find(presets.begin(), presets.end(), av::AssetExportSession::kPresetMediumQuality) != presets.end())
        session = av::AssetExportSession::create(asset, av::AssetExportSession::kPresetPassthrough);
    if (!session) {
        // A movie that cannot be exported is an edit that failed, not one that did nothing.
        showTip("编辑失败");
        return;
    }
    base::files::createDirectory(videoFolder());
    // The copy is made whole beside its name and moved there only once complete: the list never
    // meets half a movie, and a failed export leaves nothing behind.
    const std::string temporary = base::files::temporaryPathBeside(target);
    // The range is given in the asset's own timescale as a start and a length. Keeping 2.5 to 7.5
    // seconds gives start 2.5 and duration 5.
    const int32_t scale = asset->duration().timescale;
    session->outputPath = temporary;
    session->outputFileType = av::AssetExportSession::kFileTypeQuickTimeMovie;
    session->timeRange = av::TimeRange{av::Time::seconds(startTime_, scale),
                                       av::Time::seconds(double(stopTime_) - double(startTime_), scale)};
    // Raised before the export starts and lowered on the main thread when its outcome arrives.
    ++pendingExports_;
    // The export holds the editor until its outcome is told, even when the user has closed it.
    auto self = base::sharedSelf(this);
    session->exportAsynchronously([self, session, title, temporary] {
        // Status and error are read in the export's callback and carried to the main thread, where
        // every file move, removal and tip happens.
        base::dispatchMain([self, title, temporary, status = session->status(), error = session->error()] {
            --self->pendingExports_;
            self->trimFinished(title, temporary, status, error);
        });
    });
}

// Adds the out-of-space words in front only when the error is recognised as lack of space.
void VideoEditorViewController::showFailure(const std::optional<av::Error>& error) {
    showTip(error && isOutOfSpace(*error) ? std::string(kOutOfSpaceWords) + "编辑失败" : "编辑失败");
}

// A cancelled or failed export removes the temporary file and shows its own tip. A completed one
// is moved into the folder under the title, and only then is the delegate told, a success tip
// shown and the new copy turned in place.
void VideoEditorViewController::trimFinished(const std::string& title, const std::string& temporary,
                                             av::AssetExportSession::Status status,
                                             const std::optional<av::Error>& error) {
    if (status == av::AssetExportSession::Status::Cancelled) {
        base::files::remove(temporary);
        showTip("编辑取消");
        return;
    }
    if (status != av::AssetExportSession::Status::Completed) {
        base::files::remove(temporary);
        showFailure(error);
        return;
    }
    switch (MovieFileName::moveInto(temporary, videoFolder(), title)) {
        case MovieFileName::MoveResult::Moved: break;
        case MovieFileName::MoveResult::Taken:
            // Another file took the name while the copy was being made; it stays as it is.
            base::files::remove(temporary);
            showTip("该视频名字已经重复，请重试");
            return;
        default:
            base::files::remove(temporary);
            showTip("编辑失败");
            return;
    }
    if (auto delegate = delegate_.lock()) delegate->changeShareVideoInfo(shareVideo_);
    showTip("编辑成功");
    inPath_ = shareVideo_.uploadFilePath;
    // Runs after every successful trim, with whatever quarter turns are set at that moment.
    rotateShareVideoWithRotatoTimeAndOriginFilePath();
}

// Shared by both turning paths. It counts the job, turns input into temporary by the recorded turn
// plus the quarter turns, and calls finish on the main thread with the resulting path and error.
// The captured pointer keeps the controller alive until then.
void VideoEditorViewController::rotateInto(const std::string& input, const std::string& temporary,
                                           void (VideoEditorViewController::*finish)(const std::string&,
                                                                                     const std::optional<av::Error>&)) {
    ++pendingExports_;
    auto self = base::sharedSelf(this);
    THCaptureUtilities::mergeVideoOutVideo(
        input, temporary, rotationAngle(shareVideoAngle_, rotatoTime_),
        [self, finish](const std::string& path, const std::optional<av::Error>& error) {
            base::dispatchMain([self, finish, path, error] {
                --self->pendingExports_;
                ((*self).*finish)(path, error);
            });
        });
}

// Turns the trimmed copy into a temporary file beside it; outPath_ keeps that temporary path.
void VideoEditorViewController::rotateShareVideoWithRotatoTimeAndOriginFilePath() {
    outPath_ = base::files::temporaryPathBeside(inPath_);
    rotateInto(inPath_, outPath_, &VideoEditorViewController::rotateFinish2);
}

void VideoEditorViewController::rotateFinish2(const std::string& outputPath, const std::optional<av::Error>& error) {
    // The copy is replaced in one rename, so its row (already written) always names a whole movie.
    if (error || !base::files::exists(inPath_)) {
        base::files::remove(outputPath);
        if (error) showFailure(error);  // the copy is kept, unturned
        return;
    }
    // The editor closes only when the turned file has replaced the trimmed copy; otherwise it
    // stays open.
    if (base::files::replaceItem(inPath_, outputPath)) dismissViewController(true);
}

// The turn runs in the background while the cover time is written and the editor closes at once,
// and rotateFinish completes the work later. The cover time is written here even when it did not
// move.
void VideoEditorViewController::rotateShareVideoWithRotatoTime() {
    rotateVideoOutPath_ = base::files::temporaryPathBeside(shareVideo_.originFilePath);
    rotateInto(shareVideo_.originFilePath, rotateVideoOutPath_, &VideoEditorViewController::rotateFinish);
    updateDBLocalVideosTableCoverTime();
    dismissViewController(true);
}

void VideoEditorViewController::rotateFinish(const std::string& outputPath, const std::optional<av::Error>& error) {
    // A recording renamed or deleted meanwhile is not brought back under its old name.
    if (error || !base::files::exists(shareVideo_.originFilePath)) {
        base::files::remove(outputPath);
        if (error) showFailure(error);  // the recording is kept, unturned
        return;
    }
    // A failed replace reports nothing. On success the delegate learns which recording was turned.
    if (!base::files::replaceItem(shareVideo_.originFilePath, outputPath)) return;
    if (auto delegate = delegate_.lock()) delegate->shareVideoTurned(shareVideo_.originFilePath);
}

// Writes the cover time as "%f" text with six decimals, so 5.5 becomes "5.500000", into the
// localVideos rows whose originPath matches this recording.
void VideoEditorViewController::updateDBLocalVideosTableCoverTime() {
    char coverTime[64];
    std::snprintf(coverTime, sizeof coverTime, "%f", double(shareVideo_.coverTime));
    DBManager::instance().initWithDBName("myDATABASE").updateWithTable(
        "localVideos", {{"coverTime", coverTime}}, {{"originPath", shareVideo_.originFilePath}}, {});
}

// Every message on this screen goes through the shared tip service.
void VideoEditorViewController::showTip(const std::string& text) {
    TipService::instance().show(text);
}
