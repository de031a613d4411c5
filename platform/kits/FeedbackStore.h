#pragma once
// What the feedback kit keeps on the device, in one folder of the app's Library: the
// conversation, the user's contact details (personal data: an owner-only file, never logged),
// the pictures and voice clips, and the random id the service knows this device by. Files that
// hold records are replaced whole, so a crash never leaves half of one.

#include "base/Value.h"
#include "ui/Image.h"

#include <memory>
#include <string>

namespace kits {

class FeedbackStore {
public:
    // The longest side of a thumbnail, in points.
    static constexpr double kThumbnailSide = 64;

    explicit FeedbackStore(std::string folder);
    const std::string& folder() const { return folder_; }

    // Made once per device and kept.
    const std::string& userId();

    const base::Array& rows() const { return rows_; }
    bool saveRows(base::Array rows);

    base::Dictionary contactInfo() const;
    bool saveContactInfo(const base::Dictionary& info);

    // Pictures and clips are named by a digest of their id: an id is the service's text and
    // never becomes part of a path.
    static std::string fileNameForId(const std::string& id);
    std::string picturePath(const std::string& picId) const;
    std::string audioPath(const std::string& replyId) const;
    bool hasPicture(const std::string& picId) const;
    bool savePicture(const std::string& picId, const std::string& bytes);
    std::shared_ptr<ui::Image> picture(const std::string& picId) const;
    // Scaled to fit kThumbnailSide, made once and kept beside the picture.
    std::shared_ptr<ui::Image> thumbnail(const std::string& picId) const;

    // A picture's thumbnail as thumbnail() keeps it; null for a picture of no size.
    static std::shared_ptr<ui::Image> makeThumbnail(const ui::Image& picture);
    // Writes a picture made ready on another thread, and its thumbnail, to where picturePath()
    // names it; any thread.
    static bool writePicture(const std::string& picturePath, const std::string& bytes, const ui::Image* thumbnail);

private:
    std::string folder_;
    std::string userId_;
    base::Array rows_;
};

// A row's (or any record's) value under `key` as text; empty when it has none.
std::string rowText(const base::Dictionary& row, const std::string& key);

// The contact details with every field present (empty texts where none is stored).
base::Dictionary normalisedContactInfo(const base::Dictionary& info);
// "contact.qq" and the like.
std::string contactValue(const base::Dictionary& info, const std::string& keyPath);
void setContactValue(base::Dictionary& info, const std::string& keyPath, const std::string& value);

}  // namespace kits
