/*
 * Runs the picker sheet: a top bar with a cancel button over either a camera shutter or a
 * four-column album grid, built as a table whose rows each hold four tiles. Once access is
 * granted, reload fills items_ and the grid. Each row asks thumbnailFor, which returns a cached
 * picture or queues one decoding job per path on a serial queue and patches the visible tiles when
 * the job lands. A tap goes through pickAt: a movie is exported to a fresh tmp/ file, and a photo
 * is decoded off the main thread, then returned directly or handed to PhotoEditView to place a
 * square. preparing_ and editView_ block further picks while that work is under way, a pick ends
 * in finish, and background work holds the controller weakly, dropping its result if the
 * controller is gone.
 */
#include "ui/ImagePickerController.h"

#include "av/Asset.h"
#include "av/AssetExportSession.h"
#include "av/AssetImageGenerator.h"
#include "av/CameraCapture.h"
#include "base/DispatchQueue.h"
#include "base/FileManager.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"
#include "base/URL.h"
#include "base/WeakBind.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Screen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace ui {

namespace {

// Grid geometry: four tiles per row with 2 points between them, across and down alike, since row
// height adds kSpacing too.
constexpr int kColumns = 4;
constexpr double kSpacing = 2;
// The bar covers a 20-point strip above the 44-point title and buttons, which layout places at y
// 20.
constexpr double kBarHeight = 64;
const Color kBarColor = Color::rgb(247, 247, 247);
const Color kTint = Color::rgb(0, 122, 255);

std::string durationText(double seconds) {
    int s = int(std::max(0.0, std::round(seconds)));
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
    return text;
}

// Maps the picker's video quality to an export preset; Medium and any other value take the medium
// preset.
const char* presetFor(ImagePickerQuality quality) {
    switch (quality) {
        case ImagePickerQuality::High:
            return av::AssetExportSession::kPresetPassthrough;
        case ImagePickerQuality::Low:
            return av::AssetExportSession::kPresetLowQuality;
        default:
            return av::AssetExportSession::kPresetMediumQuality;
    }
}

}  // namespace

// Default cancel handling: a delegate that does not override this still gets the sheet dismissed.
void ImagePickerControllerDelegate::imagePickerControllerDidCancel(ImagePickerController& picker) {
    picker.dismissViewController(true);
}

// One thumbnail: the picture, and for a movie its length over a dark strip at the bottom.
class PhotoTile : public Control {
public:
    // The subviews ignore touches so the tile itself, a Control, receives the taps.
    PhotoTile() {
        image_->setContentMode(ContentMode::ScaleAspectFill);
        image_->setClipsToBounds(true);
        image_->setBackgroundColor(Color::rgb(230, 230, 230));
        strip_->setBackgroundColor(Color::rgb(0, 0, 0, 0.5));
        length_->setFont(Font::systemFont(11));
        length_->setTextColor(Color::whiteColor());
        length_->setTextAlignment(TextAlignment::Right);
        for (const auto& v : std::vector<std::shared_ptr<View>>{image_, strip_, length_}) {
            v->setUserInteractionEnabled(false);
            addSubview(v);
        }
        setClipsToBounds(true);
    }
    std::string className() const override { return "PhotoTile"; }

    // A null item hides the tile, which fills the empty slots of a last row that is not full (9
    // items leave three hidden tiles in row 3). path_ is what arriving thumbnails are matched
    // against. A movie whose length is not yet known (seconds 0) shows an empty label until
    // setPicture supplies the length.
    void show(const PhotoLibrary::Item* item, std::shared_ptr<Image> thumbnail, double seconds) {
        path_ = item ? item->path : "";
        setHidden(!item);
        setAccessibilityIdentifier(item ? "photo:" + item->name : "");
        image_->setImage(std::move(thumbnail));
        bool movie = item && item->isMovie;
        strip_->setHidden(!movie);
        length_->setHidden(!movie);
        length_->setText(movie && seconds > 0 ? durationText(seconds) : "");
    }
    const std::string& path() const { return path_; }
    // Called when a thumbnail lands for this tile's path; the length text changes only while the
    // label is visible, which is only for movies.
    void setPicture(std::shared_ptr<Image> image, double seconds) {
        image_->setImage(std::move(image));
        if (!length_->isHidden()) length_->setText(seconds > 0 ? durationText(seconds) : "");
    }

    // The strip and label are 16 points high along the bottom edge; the label stops 4 points short
    // of the right edge.
    void layoutSubviews() override {
        Rect b = bounds();
        image_->setFrame(b);
        strip_->setFrame({0, b.size.height - 16, b.size.width, 16});
        length_->setFrame({0, b.size.height - 16, b.size.width - 4, 16});
    }

private:
    std::string path_;
    std::shared_ptr<ImageView> image_ = std::make_shared<ImageView>();
    std::shared_ptr<View> strip_ = std::make_shared<View>();
    std::shared_ptr<Label> length_ = std::make_shared<Label>();
};

// A row of the grid: four tiles.
class PhotoGridCell : public TableViewCell {
public:
    // The four tiles are made once per cell and reused on every configure. There is no selection
    // style, so a tap on a tile does not highlight the row.
    explicit PhotoGridCell(const std::string& identifier) : TableViewCell(TableViewCellStyle::Default, identifier) {
        setSelectionStyle(TableViewCellSelectionStyle::None);
        for (int i = 0; i < kColumns; ++i) {
            auto tile = std::make_shared<PhotoTile>();
            tiles_.push_back(tile);
            contentView()->addSubview(tile);
        }
    }
    std::string className() const override { return "PhotoGridCell"; }

    // Places tile i of the row at x = i·(side + kSpacing) and binds it to item row·4 + i. With
    // side 78.5, tile 1 of row 2 is item 9 at x 80.5. Indices past the end hide the tile.
    void configure(ImagePickerController& picker, int row) {
        double side = picker.tileSize();
        for (int i = 0; i < kColumns; ++i) {
            size_t index = size_t(row * kColumns + i);
            const auto* item = index < picker.items_.size() ? &picker.items_[index] : nullptr;
            auto& tile = tiles_[size_t(i)];
            tile->setFrame({i * (side + kSpacing), 0, side, side});
            // Cells are reused for other rows, so the old targets must go; otherwise a tap would
            // also pick the item this tile showed before.
            tile->removeAllTargets();
            double seconds = 0;
            if (item && item->isMovie) {
                // durations_ is filled by the thumbnail job; until then seconds stays 0.
                auto it = picker.durations_.find(item->path);
                if (it != picker.durations_.end()) seconds = it->second;
            }
            // thumbnailFor may return null and start loading; the picture then arrives through
            // setPicture.
            tile->show(item, item ? picker.thumbnailFor(*item) : nullptr, seconds);
            // The target holds the picker weakly and captures the index, so a tap after the picker
            // is gone does nothing.
            if (item)
                tile->addTarget(base::weakCall(picker.weak_from_this(),
                                               [index](ViewController& page, Control&) {
                                                   static_cast<ImagePickerController&>(page).pickAt(index);
                                               }),
                                ControlEventTouchUpInside);
        }
    }

    const std::vector<std::shared_ptr<PhotoTile>>& tiles() const { return tiles_; }

private:
    std::vector<std::shared_ptr<PhotoTile>> tiles_;
};

// Placing the square of an edited picture: the picture fits the screen's width, the square its
// shorter side, and a drag moves the square along the longer one.
class PhotoEditView : public View {
public:
    // The picker is held weakly, so this view does not keep it alive.
    PhotoEditView(ImagePickerController& picker, std::shared_ptr<Image> image)
        : picker_(std::static_pointer_cast<ImagePickerController>(picker.shared_from_this())),
          image_(std::move(image)) {
        setBackgroundColor(Color::black());
        setAccessibilityIdentifier("imagePicker.edit");
        picture_->setImage(image_);
        picture_->setContentMode(ContentMode::ScaleToFill);
        addSubview(picture_);
        for (auto& shade : shades_) {
            shade = std::make_shared<View>();
            shade->setBackgroundColor(Color::rgb(0, 0, 0, 0.6));
            shade->setUserInteractionEnabled(false);
            addSubview(shade);
        }
        frame_->layer().setBorderWidth(1);
        frame_->layer().setBorderColor(Color::whiteColor());
        frame_->setUserInteractionEnabled(false);
        addSubview(frame_);
        title_->setText("移动和缩放");
        title_->setTextColor(Color::whiteColor());
        title_->setFont(Font::systemFont(17));
        title_->setTextAlignment(TextAlignment::Center);
        addSubview(title_);
        auto button = [this](const std::string& text, const std::string& id) {
            auto b = std::make_shared<Button>();
            b->setTitle(text, ControlStateNormal);
            b->setTitleColor(Color::whiteColor(), ControlStateNormal);
            b->titleLabel()->setFont(Font::systemFont(17));
            b->setAccessibilityIdentifier(id);
            addSubview(b);
            return b;
        };
        back_ = button("取消", "imagePicker.editCancel");
        choose_ = button("选取", "imagePicker.choose");
        double w = image_->pixelWidth(), h = image_->pixelHeight();
        // The square's side is the shorter pixel side, and offset_ is its start along the longer
        // side: a 4000×3000 picture gives side 3000 and offset 500.
        side_ = std::min(w, h);
        offset_ = (std::max(w, h) - side_) / 2;  // centred to begin with
    }
    std::string className() const override { return "PhotoEditView"; }

    // Actions bind to the view weakly, so they are wired once it is owned.
    void wire() {
        back_->addTarget(base::weakBind(this, &PhotoEditView::back), ControlEventTouchUpInside);
        choose_->addTarget(base::weakBind(this, &PhotoEditView::choose), ControlEventTouchUpInside);
        addGestureRecognizer(std::make_shared<PanGestureRecognizer>(base::weakBind(this, &PhotoEditView::moved)));
    }

    // The square in the picture's pixels.
    Rect cropRect() const {
        // Width at least equal to height counts as wide, so a square picture moves along x with no
        // room (offset stays 0).
        bool wide = image_->pixelWidth() >= image_->pixelHeight();
        return wide ? Rect{offset_, 0, side_, side_} : Rect{0, offset_, side_, side_};
    }

    void layoutSubviews() override {
        Rect b = bounds();
        title_->setFrame({0, 20, b.size.width, 44});
        double w = image_->pixelWidth(), h = image_->pixelHeight();
        // The picture fits between a 64-point top band and a 60-point bottom band (124 together),
        // at the smaller of the two scales. For bounds of 320×568 and 4000×3000 pixels the scale
        // is min(0.08, 0.148) = 0.08, so the picture shows at 320×240, y 166, and offset 500 puts
        // the square at x 40, 240 points wide.
        scale_ = std::min(b.size.width / w, (b.size.height - 64 - 60) / h);
        Rect shown{(b.size.width - w * scale_) / 2, 64 + (b.size.height - 124 - h * scale_) / 2, w * scale_,
                   h * scale_};
        picture_->setFrame(shown);
        Rect crop = cropRect();
        Rect square{shown.origin.x + crop.origin.x * scale_, shown.origin.y + crop.origin.y * scale_,
                    crop.size.width * scale_, crop.size.height * scale_};
        frame_->setFrame(square);
        // The four shades darken the space above, below, left and right of the square between the
        // bands; their heights clamp to zero when the square touches a band.
        shades_[0]->setFrame({0, 64, b.size.width, std::max(0.0, square.origin.y - 64)});
        shades_[1]->setFrame({0, square.maxY(), b.size.width, std::max(0.0, b.size.height - 60 - square.maxY())});
        shades_[2]->setFrame({0, square.origin.y, square.origin.x, square.size.height});
        shades_[3]->setFrame({square.maxX(), square.origin.y, b.size.width - square.maxX(), square.size.height});
        back_->setFrame({10, b.size.height - 52, 70, 44});
        choose_->setFrame({b.size.width - 80, b.size.height - 52, 70, 44});
    }

private:
    // Converts the drag along the longer side from points to pixels by dividing by the display
    // scale, then clamps offset_ to [0, longer − shorter]. At scale 0.08, a 16-point drag moves
    // the square 200 pixels. The translation is reset on every call, so each call adds only the
    // new movement.
    void moved(GestureRecognizer& recognizer) {
        auto& pan = static_cast<PanGestureRecognizer&>(recognizer);
        Point t = pan.translationInView(this);
        bool wide = image_->pixelWidth() >= image_->pixelHeight();
        // The lower bound keeps the division finite when layout has produced a zero scale from
        // empty bounds.
        double along = (wide ? t.x : t.y) / std::max(scale_, 1e-6);
        double room = std::max(image_->pixelWidth(), image_->pixelHeight()) - side_;
        offset_ = std::clamp(offset_ + along, 0.0, room);
        pan.setTranslation({0, 0}, this);
        setNeedsLayout();
    }
    // Clearing editView_ lets pickAt accept taps again; the grid stays as it was.
    void back(Control&) {
        if (auto picker = picker_.lock()) picker->editView_.reset();
        removeFromSuperview();
    }
    void choose(Control&) {
        auto picker = picker_.lock();
        if (!picker) return;
        // The crop is rounded to whole pixels before cropping; originalImage stays the full
        // picture and editedImage is the square.
        Rect crop = cropRect();
        crop = {std::round(crop.origin.x), std::round(crop.origin.y), std::round(crop.size.width),
                std::round(crop.size.height)};
        ImagePickerMediaInfo info;
        info.mediaType = kMediaTypeImage;
        info.originalImage = image_;
        info.editedImage = image_->cropped(crop);
        info.cropRect = crop;
        removeFromSuperview();
        // finish comes last: it resets editView_, the controller's reference to this view, and
        // this method touches nothing afterwards.
        picker->finish(info);
    }

    std::weak_ptr<ImagePickerController> picker_;
    std::shared_ptr<Image> image_;
    std::shared_ptr<ImageView> picture_ = std::make_shared<ImageView>();
    std::shared_ptr<View> frame_ = std::make_shared<View>();
    std::shared_ptr<View> shades_[4];
    std::shared_ptr<Label> title_ = std::make_shared<Label>();
    std::shared_ptr<Button> back_, choose_;
    double side_ = 0, offset_ = 0, scale_ = 1;
};

// Thumbnail jobs run one at a time on their own serial queue, in the order the rows ask for them.
ImagePickerController::ImagePickerController() : thumbnailQueue_(base::DispatchQueue::serial("ui.picker-thumbnails")) {}

ImagePickerController::~ImagePickerController() = default;

// Empty when the source is unavailable. The camera offers images only; the album offers images and
// movies.
std::vector<std::string> ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType type) {
    if (!PhotoLibrary::isSourceTypeAvailable(type)) return {};
    if (type == ImagePickerSourceType::Camera) return {kMediaTypeImage};
    return {kMediaTypeImage, kMediaTypeMovie};
}

void ImagePickerController::loadView() {
    auto root = std::make_shared<View>();
    root->setBackgroundColor(Color::whiteColor());
    setView(root);
}

void ImagePickerController::viewDidLoad() {
    auto root = view();
    bar_ = std::make_shared<View>();
    bar_->setBackgroundColor(kBarColor);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::boldSystemFont(17));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    cancelButton_ = std::make_shared<Button>();
    cancelButton_->setTitle("取消", ControlStateNormal);
    cancelButton_->setTitleColor(kTint, ControlStateNormal);
    cancelButton_->titleLabel()->setFont(Font::systemFont(17));
    cancelButton_->setAccessibilityIdentifier("imagePicker.cancel");
    cancelButton_->addTarget(base::weakBind(this, &ImagePickerController::cancel), ControlEventTouchUpInside);
    bar_->addSubview(titleLabel_);
    bar_->addSubview(cancelButton_);

    // The message label starts hidden; showMessage always sets its text and its visibility
    // together.
    messageLabel_ = std::make_shared<Label>();
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setTextAlignment(TextAlignment::Center);
    messageLabel_->setTextColor(Color::gray());
    messageLabel_->setFont(Font::systemFont(15));
    messageLabel_->setHidden(true);
    root->addSubview(messageLabel_);

    // Camera sheet: a black background and a round 64-point shutter. With no camera available, the
    // shutter is disabled and the message is shown instead.
    if (sourceType == ImagePickerSourceType::Camera) {
        titleLabel_->setText("拍照");
        root->setBackgroundColor(Color::black());
        shutterButton_ = std::make_shared<Button>();
        shutterButton_->setTitle("拍照", ControlStateNormal);
        shutterButton_->setTitleColor(Color::black(), ControlStateNormal);
        shutterButton_->setBackgroundColor(Color::whiteColor());
        shutterButton_->layer().setCornerRadius(32);
        shutterButton_->setAccessibilityIdentifier("imagePicker.shutter");
        shutterButton_->addTarget(base::weakBind(this, &ImagePickerController::takePicture), ControlEventTouchUpInside);
        root->addSubview(shutterButton_);
        if (!PhotoLibrary::isSourceTypeAvailable(ImagePickerSourceType::Camera)) {
            shutterButton_->setEnabled(false);
            showMessage("相机不可用");
        }
    } else {
        // Album sheet: the grid is a table of PhotoGridCell rows, with this controller as both its
        // data source and its delegate, passed as a shared pointer to itself.
        titleLabel_->setText(sourceType == ImagePickerSourceType::SavedPhotosAlbum ? "相机胶卷" : "照片");
        grid_ = std::make_shared<TableView>();
        grid_->setSeparatorStyle(TableViewCellSeparatorStyle::None);
        grid_->registerClass([](const std::string& id) { return std::make_shared<PhotoGridCell>(id); }, "PhotoRow");
        auto self = base::sharedSelf(this);
        grid_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
        grid_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
        root->addSubview(grid_);
    }
    // Added last so the bar sits above the grid and the shutter.
    root->addSubview(bar_);
}

void ImagePickerController::viewWillAppear(bool) {
    if (sourceType == ImagePickerSourceType::Camera) return;
    // Access first: the grid fills once the answer is known (asking when nobody has yet).
    PhotoLibrary::requestAuthorization(
        base::weakCall(weak_from_this(), [](ViewController& page, PhotoAuthorizationStatus status) {
            auto& picker = static_cast<ImagePickerController&>(page);
            // Only Authorized fills the grid; any other answer hides the grid and shows the
            // message, which leaves just the cancel button.
            if (status == PhotoAuthorizationStatus::Authorized) return picker.reload();
            picker.grid_->setHidden(true);
            picker.showMessage("此应用没有权限访问您的照片或视频。\n您可以在“隐私设置”中启用访问。");
        }));
}

// All layout follows the root's bounds; the edit and busy overlays cover the whole root while they
// exist.
void ImagePickerController::viewDidLayoutSubviews() {
    Rect b = view()->bounds();
    bar_->setFrame({0, 0, b.size.width, kBarHeight});
    titleLabel_->setFrame({70, 20, b.size.width - 140, 44});
    cancelButton_->setFrame({b.size.width - 64, 20, 56, 44});
    messageLabel_->setFrame({20, kBarHeight + 60, b.size.width - 40, 120});
    if (grid_) grid_->setFrame({0, kBarHeight, b.size.width, b.size.height - kBarHeight});
    if (shutterButton_) shutterButton_->setFrame({b.size.width / 2 - 32, b.size.height - 90, 64, 64});
    if (editView_) editView_->setFrame(b);
    if (busyView_) busyView_->setFrame(b);
}

// Tiles fill the width less three gaps: 320 points gives (320 − 6) / 4 = 78.5. Without a grid, the
// screen width is used.
double ImagePickerController::tileSize() const {
    double width = grid_ ? grid_->bounds().size.width : Screen::bounds().size.width;
    return (width - (kColumns - 1) * kSpacing) / kColumns;
}

// Rereads the library for the chosen media types; when items exist, the empty text hides the
// message label.
void ImagePickerController::reload() {
    items_ = PhotoLibrary::items(mediaTypes);
    showMessage(items_.empty() ? "没有照片或视频" : "");
    if (grid_) grid_->reloadData();
}

// The label was added before the grid, so it is brought to the front to show above it.
void ImagePickerController::showMessage(const std::string& text) {
    messageLabel_->setText(text);
    messageLabel_->setHidden(text.empty());
    view()->bringSubviewToFront(messageLabel_);
}

int ImagePickerController::tableViewNumberOfRowsInSection(TableView&, int) {
    // Rounds up: 9 items need (9 + 3) / 4 = 3 rows, and 0 items need none.
    return int((items_.size() + kColumns - 1) / kColumns);
}

double ImagePickerController::tableViewHeightForRowAtIndexPath(TableView&, IndexPath) {
    // Adding the spacing gives the same 2-point gap down as across.
    return tileSize() + kSpacing;
}

std::shared_ptr<TableViewCell> ImagePickerController::tableViewCellForRowAtIndexPath(TableView& table, IndexPath path) {
    // The "PhotoRow" class registered in viewDidLoad makes PhotoGridCells, which is what this cast
    // relies on.
    auto cell = std::static_pointer_cast<PhotoGridCell>(table.dequeueReusableCellWithIdentifier("PhotoRow"));
    cell->configure(*this, path.row);
    return cell;
}

// Returns a finished thumbnail at once, or null while one loads. The first request for a path
// marks it as asked and queues one job; later requests return null without queuing again. A failed
// load stores a null thumbnail, so the lookup hits and no retry happens.
std::shared_ptr<Image> ImagePickerController::thumbnailFor(const PhotoLibrary::Item& item) {
    if (auto it = thumbnails_.find(item.path); it != thumbnails_.end()) return it->second;
    if (thumbnailsAsked_[item.path]) return nullptr;
    thumbnailsAsked_[item.path] = true;
    // The tile's side in pixels: 78.5 points at scale 2 gives 157.
    int pixels = int(std::ceil(tileSize() * Screen::scale()));
    thumbnailQueue_->async([weak = weak_from_this(), item, pixels] {
        std::shared_ptr<Image> thumbnail;
        double seconds = 0;
        if (item.isMovie) {
            if (auto asset = av::Asset::open(item.path)) {
                seconds = asset->duration().seconds();
                auto generator = av::AssetImageGenerator::assetImageGeneratorWithAsset(asset);
                generator->appliesPreferredTrackTransform = true;
                // Movie frames are bounded at twice the tile size.
                generator->maximumSize = {pixels * 2, pixels * 2};
                if (auto picture = generator->copyImageAtTime(av::Time::zero()))
                    thumbnail = Image::withPixelBuffer(*picture);
            }
        } else if (auto image = Image::withContentsOfFile(item.path)) {
            // Scales the picture so its shorter side matches the tile: a 4000×3000 photo with 157
            // pixels gives fit ≈ 0.052, about 209×157 at scale 1. A picture that is already
            // smaller is kept as it is, and max(1, …) keeps the divisor above zero.
            double fit = double(pixels) / std::max(1, std::min(image->pixelWidth(), image->pixelHeight()));
            thumbnail = fit < 1 ? image->scaledTo({image->pixelWidth() * fit, image->pixelHeight() * fit}, 1) : image;
        }
        // Results are stored on the main thread, where the grid reads them. Visible tiles showing
        // this path get the picture directly, since no rows are reloaded.
        base::dispatchMain([weak, path = item.path, thumbnail, seconds] {
            auto page = weak.lock();
            if (!page) return;
            auto& picker = static_cast<ImagePickerController&>(*page);
            picker.thumbnails_[path] = thumbnail;
            picker.durations_[path] = seconds;
            if (!picker.grid_) return;
            for (const auto& cell : picker.grid_->visibleCells())
                if (auto row = std::dynamic_pointer_cast<PhotoGridCell>(cell))
                    for (const auto& tile : row->tiles())
                        if (tile->path() == path) tile->setPicture(thumbnail, seconds);
        });
    });
    return nullptr;
}

bool ImagePickerController::pickItemNamed(const std::string& name) {
    // A linear search by file name; the first match wins.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].name == name) {
            pickAt(i);
            return true;
        }
    return false;
}

void ImagePickerController::pickAt(size_t index) {
    // Ignored while a pick is being prepared or the edit view is open, so repeated taps start only
    // one pick.
    if (index >= items_.size() || preparing_ || editView_) return;
    // A copy of the item, independent of any later change to items_.
    const auto item = items_[index];
    if (item.isMovie) return pickMovie(item);
    // A phone's photo takes seconds to decode: it is read away from the main thread.
    showBusy("正在载入照片…");
    base::DispatchQueue::global().async([weak = weak_from_this(), path = item.path] {
        auto image = Image::withContentsOfFile(path);
        base::dispatchMain([weak, image] {
            auto page = weak.lock();
            if (!page) return;
            auto& picker = static_cast<ImagePickerController&>(*page);
            picker.hideBusy();
            // A picture that fails to load leaves the grid up with a message and makes no delegate
            // call.
            if (!image) return picker.showMessage("无法载入照片");
            picker.pickImage(image);
        });
    });
}

// Sets preparing_ and covers the whole view with a dimmed overlay and a label; the label's
// flexible width and margins keep it centred if the overlay is resized.
void ImagePickerController::showBusy(const std::string& text) {
    preparing_ = true;
    busyView_ = std::make_shared<View>();
    busyView_->setBackgroundColor(Color::rgb(0, 0, 0, 0.5));
    auto label = std::make_shared<Label>();
    label->setText(text);
    label->setTextColor(Color::whiteColor());
    label->setTextAlignment(TextAlignment::Center);
    label->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin |
                               AutoresizingFlexibleBottomMargin);
    Rect b = view()->bounds();
    busyView_->setFrame(b);
    label->setFrame({0, b.size.height / 2 - 22, b.size.width, 44});
    busyView_->addSubview(label);
    view()->addSubview(busyView_);
}

// With no overlay shown, this only clears preparing_.
void ImagePickerController::hideBusy() {
    preparing_ = false;
    if (busyView_) busyView_->removeFromSuperview();
    busyView_.reset();
}

// Without editing, the full picture goes straight to the delegate; with editing, PhotoEditView
// opens over the sheet and later calls finish or back.
void ImagePickerController::pickImage(std::shared_ptr<Image> image) {
    if (!allowsEditing) {
        ImagePickerMediaInfo info;
        info.mediaType = kMediaTypeImage;
        info.originalImage = image;
        return finish(info);
    }
    editView_ = std::make_shared<PhotoEditView>(*this, image);
    editView_->wire();
    editView_->setFrame(view()->bounds());
    view()->addSubview(editView_);
}

void ImagePickerController::pickMovie(const PhotoLibrary::Item& item) {
    showBusy("正在压缩视频…");

    // The copy goes where the phone puts it: the app's tmp/ folder, under a name of its own.
    static std::atomic<unsigned> counter{0};
    std::string tmp = base::Sandbox::tmp();
    base::files::createDirectory(tmp);
    std::string out;
    // The counter is shared by all pickers and only grows; the loop skips names already on disk,
    // so an earlier copy is never overwritten.
    do {
        out = base::files::join(tmp, "picked-" + std::to_string(++counter) + ".MOV");
    } while (base::files::exists(out));
    auto asset = av::Asset::open(item.path);
    // There is no session when the asset cannot be opened or the session cannot be made;
    // done(false) then reports a movie with an empty mediaURL.
    auto session = asset ? av::AssetExportSession::create(asset, presetFor(videoQuality)) : nullptr;
    // Runs on whatever thread the export ends on and moves to the main thread. It always hides the
    // busy overlay and calls finish, and sets mediaURL only on success.
    auto done = [weak = weak_from_this(), out](bool ok) {
        base::dispatchMain([weak, out, ok] {
            auto page = weak.lock();
            if (!page) return;
            auto& picker = static_cast<ImagePickerController&>(*page);
            picker.hideBusy();
            ImagePickerMediaInfo info;
            info.mediaType = kMediaTypeMovie;
            if (ok) info.mediaURL = base::URL::fileURL(out).string();
            picker.finish(info);
        });
    };
    if (!session) return done(false);
    session->outputPath = out;
    session->outputFileType = av::AssetExportSession::kFileTypeQuickTimeMovie;
    // The completion captures the session so it can read its status when the export ends; only
    // Completed counts as success.
    session->exportAsynchronously(
        [session, done] { done(session->status() == av::AssetExportSession::Status::Completed); });
}

void ImagePickerController::takePicture(Control&) {
    // The shutter stays disabled until the capture returns, so captures do not overlap; capturing
    // and converting run off the main thread.
    shutterButton_->setEnabled(false);
    base::DispatchQueue::global().async([weak = weak_from_this()] {
        av::Error error;
        auto picture = av::CameraCapture::takePicture(&error);
        auto image = picture ? Image::withPixelBuffer(*picture) : nullptr;
        base::dispatchMain([weak, image] {
            auto page = weak.lock();
            if (!page) return;
            auto& picker = static_cast<ImagePickerController&>(*page);
            picker.shutterButton_->setEnabled(true);
            // On failure the shutter, re-enabled just above, allows another try.
            if (!image) return picker.showMessage("相机不可用");
            picker.pickImage(image);
        });
    });
}

void ImagePickerController::finish(const ImagePickerMediaInfo& info) {
    // Drops the edit view before telling the delegate; with no delegate, the result is discarded
    // and the sheet stays up.
    editView_.reset();
    if (auto d = delegate()) d->imagePickerController(*this, info);
}

void ImagePickerController::cancel(Control&) {
    // With a delegate, its cancel handler decides what happens (the default dismisses); without
    // one, the sheet dismisses itself.
    if (auto d = delegate())
        d->imagePickerControllerDidCancel(*this);
    else
        dismissViewController(true);
}

}  // namespace ui
