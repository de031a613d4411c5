#pragma once
// The picker sheet over the photo album (or the camera). The album shows as a grid of thumbnails,
// newest first, limited to the media types asked for; a tap picks. A movie comes back as a copy at
// the picker's video quality in the app's tmp/ folder; a picture comes back whole and, when
// editing is allowed, with the square the user placed over it. Without access to the album the
// sheet says so and offers only "取消".
//
// The delegate is held weakly. A delegate that does not handle a cancel leaves the picker to close
// itself.

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/PhotoLibrary.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace base {
class DispatchQueue;
}

namespace ui {

class ImagePickerController;

struct ImagePickerMediaInfo {
    std::string mediaType;  // kMediaTypeMovie or kMediaTypeImage
    std::string mediaURL;   // movies: file URL of the copy; empty when it could not be made
    std::shared_ptr<Image> originalImage;
    std::shared_ptr<Image> editedImage;  // with editing allowed: the square chosen
    Rect cropRect;                       // that square, in the original's pixels
};

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerController(ImagePickerController&, const ImagePickerMediaInfo&) {}
    // Not overridden: the picker dismisses itself.
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker);
};

enum class ImagePickerQuality { High, Medium, Low };

class PhotoGridCell;
class PhotoEditView;

class ImagePickerController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    ImagePickerController();
    ~ImagePickerController() override;
    std::string className() const override { return "ImagePickerController"; }

    void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<ImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }

    // Set before the picker is shown.
    ImagePickerSourceType sourceType = ImagePickerSourceType::PhotoLibrary;
    std::vector<std::string> mediaTypes = {kMediaTypeImage};
    bool allowsEditing = false;
    ImagePickerQuality videoQuality = ImagePickerQuality::Medium;

    static std::vector<std::string> availableMediaTypesForSourceType(ImagePickerSourceType type);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // What the grid lists (after the last reload).
    const std::vector<PhotoLibrary::Item>& items() const { return items_; }
    // Picks the item of that file name as a tap on it does; false when the grid does not list it.
    bool pickItemNamed(const std::string& name);
    // True while a picked movie is being copied at the picker's quality, or a picked picture read.
    bool isPreparing() const { return preparing_; }

    // Grid.
    int tableViewNumberOfRowsInSection(TableView&, int section) override;
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(TableView&, IndexPath) override;

private:
    friend class PhotoGridCell;
    friend class PhotoEditView;
    void reload();
    void cancel(Control&);
    void pickAt(size_t index);
    void pickMovie(const PhotoLibrary::Item& item);
    void showBusy(const std::string& text);
    void hideBusy();
    void pickImage(std::shared_ptr<Image> image);
    void takePicture(Control&);
    void finish(const ImagePickerMediaInfo& info);
    void showMessage(const std::string& text);
    std::shared_ptr<Image> thumbnailFor(const PhotoLibrary::Item& item);
    double tileSize() const;

    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
    std::shared_ptr<View> bar_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Button> cancelButton_;
    std::shared_ptr<TableView> grid_;
    std::shared_ptr<Label> messageLabel_;
    std::shared_ptr<Button> shutterButton_;
    std::shared_ptr<PhotoEditView> editView_;
    std::shared_ptr<View> busyView_;
    std::vector<PhotoLibrary::Item> items_;
    std::map<std::string, std::shared_ptr<Image>> thumbnails_;
    std::map<std::string, bool> thumbnailsAsked_;
    std::map<std::string, double> durations_;
    std::shared_ptr<base::DispatchQueue> thumbnailQueue_;
    bool preparing_ = false;
};

}  // namespace ui
