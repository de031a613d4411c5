/*
 * Keeps the feedback kit's files in one folder. The constructor makes the folder owner-only,
 * creates the pictures and voices subfolders and loads the conversation rows. saveRows and
 * saveContactInfo turn base::Value into JSON and replace the file whole through a new owner-only
 * temporary file, and userId makes and keeps a random 32-hex-character id. Pictures and clips are
 * stored under the SHA-256 hex of their id, and each picture's PNG thumbnail sits beside it with
 * ".thumb.png" added. Free helpers read row text, normalise contact details and read or set them
 * by "outer.inner" key paths.
 */
#include "kits/FeedbackStore.h"

#include "base/FileManager.h"
#include "base/Json.h"
#include "base/Log.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

namespace kits {

namespace {

const char* const kConversationFile = "conversation.json";
const char* const kContactFile = "contact.json";
const char* const kIdentityFile = "identity";
const char* const kContactFields[] = {"qq", "phone", "email", "plain"};

base::Json toJson(const base::Value& value) {
    switch (value.type()) {
        case base::Value::Type::Bool: return value.toBool();
        case base::Value::Type::Integer: return value.toInt();
        // JSON has no NaN or infinity, so a non-finite double is stored as null.
        case base::Value::Type::Double: return std::isfinite(value.toDouble()) ? base::Json(value.toDouble()) : base::Json();
        case base::Value::Type::String: return value.toString();
        case base::Value::Type::Array: {
            base::Json array = base::Json::array();
            for (const auto& item : value.toArray()) array.push_back(toJson(item));
            return array;
        }
        case base::Value::Type::Dictionary: {
            base::Json object = base::Json::object();
            for (const auto& [key, item] : value.toDictionary()) object[key] = toJson(item);
            return object;
        }
        default: return nullptr;  // bytes are never kept in a record
    }
}

base::Value fromJson(const base::Json& json) {
    if (json.is_boolean()) return json.get<bool>();
    // Integers are tested before other numbers, so 3 stays an integer and 3.5 becomes a double.
    if (json.is_number_integer()) return json.get<int64_t>();
    if (json.is_number()) return json.get<double>();
    if (json.is_string()) return json.get<std::string>();
    if (json.is_array()) {
        base::Array array;
        for (const auto& item : json) array.push_back(fromJson(item));
        return array;
    }
    if (json.is_object()) {
        base::Dictionary dictionary;
        for (const auto& [key, item] : json.items()) dictionary[key] = fromJson(item);
        return dictionary;
    }
    // Null and any other JSON kind give an empty Value.
    return {};
}

std::string hex(const unsigned char* bytes, size_t size) {
    static const char* const digits = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        // High nibble first, then low: the byte 0xA5 becomes "a5".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Writes `contents` to a new file only its owner can read, and puts it in place whole.
bool writeOwnerOnly(const std::string& path, const std::string& contents) {
    return base::files::replaceAtomically(path, [&](const std::string& temporary) {
        // O_EXCL refuses a temporary file that already exists, so the contents never go into a
        // file made elsewhere with other permissions; 0600 lets only the owner read it.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        size_t written = 0;
        while (written < contents.size()) {
            const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
            // A write error or a zero-byte write stops the loop, and the short count then makes
            // the result false.
            if (n <= 0) break;
            written += size_t(n);
        }
        // The data is flushed to disk before the file is put in place of the old one.
        const bool ok = written == contents.size() && ::fsync(fd) == 0;
        // The descriptor is closed in every case, and a failed close also fails the write.
        return ::close(fd) == 0 && ok;
    });
}

std::optional<base::Json> readJson(const std::string& path) {
    auto text = base::files::readFile(path);
    return text ? base::json::parse(*text) : std::nullopt;
}

}  // namespace

FeedbackStore::FeedbackStore(std::string folder) : folder_(std::move(folder)) {
    base::files::createDirectory(folder_);
    ::chmod(folder_.c_str(), 0700);
    base::files::createDirectory(base::files::join(folder_, "pictures"));
    base::files::createDirectory(base::files::join(folder_, "voices"));
    if (auto json = readJson(base::files::join(folder_, kConversationFile)); json && json->is_array()) {
        for (const auto& row : *json) {
            // Rows that are not objects are skipped. A missing, unreadable or non-array file
            // leaves the conversation empty.
            if (row.is_object()) rows_.push_back(fromJson(row));
        }
    }
}

const std::string& FeedbackStore::userId() {
    if (!userId_.empty()) return userId_;
    const std::string path = base::files::join(folder_, kIdentityFile);
    // Only a stored id of exactly 32 characters (16 bytes in hex) is taken; anything else is
    // replaced by a new one.
    if (auto stored = base::files::readFile(path); stored && stored->size() == 32) {
        userId_ = *stored;
        return userId_;
    }
    unsigned char bytes[16];
    // Without random bytes the empty id is returned and nothing is cached, so the next call tries
    // again.
    if (RAND_bytes(bytes, sizeof bytes) != 1) return userId_;
    userId_ = hex(bytes, sizeof bytes);
    // The write result is ignored: the id is used for this run, and if it was not kept, a new one
    // is made next run.
    writeOwnerOnly(path, userId_);
    return userId_;
}

bool FeedbackStore::saveRows(base::Array rows) {
    // The rows in memory change even when the write fails and false is returned.
    rows_ = std::move(rows);
    base::Json json = base::Json::array();
    for (const auto& row : rows_) json.push_back(toJson(row));
    return writeOwnerOnly(base::files::join(folder_, kConversationFile), json.dump());
}

base::Dictionary FeedbackStore::contactInfo() const {
    auto json = readJson(base::files::join(folder_, kContactFile));
    // A missing or malformed file gives the four empty contact fields.
    return normalisedContactInfo(json && json->is_object() ? fromJson(*json).toDictionary() : base::Dictionary{});
}

bool FeedbackStore::saveContactInfo(const base::Dictionary& info) {
    return writeOwnerOnly(base::files::join(folder_, kContactFile), toJson(normalisedContactInfo(info)).dump());
}

std::string FeedbackStore::fileNameForId(const std::string& id) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // SHA-256 gives 32 bytes, so every name is 64 hex characters whatever the id's length, and the
    // same id always maps to the same name.
    EVP_Digest(id.data(), id.size(), digest, &size, EVP_sha256(), nullptr);
    return hex(digest, size);
}

std::string FeedbackStore::picturePath(const std::string& picId) const {
    return base::files::join(base::files::join(folder_, "pictures"), fileNameForId(picId));
}

std::string FeedbackStore::audioPath(const std::string& replyId) const {
    return base::files::join(base::files::join(folder_, "voices"), fileNameForId(replyId));
}

bool FeedbackStore::hasPicture(const std::string& picId) const {
    return !picId.empty() && base::files::exists(picturePath(picId));
}

bool FeedbackStore::savePicture(const std::string& picId, const std::string& bytes) {
    // Bytes that do not decode as an image are refused and nothing is written. The old thumbnail
    // is removed so thumbnail() rebuilds it from the new picture.
    if (picId.empty() || !ui::Image::withData(base::Data(bytes.begin(), bytes.end()))) return false;
    base::files::remove(picturePath(picId) + ".thumb.png");
    return base::files::writeAtomically(picturePath(picId), bytes);
}

std::shared_ptr<ui::Image> FeedbackStore::picture(const std::string& picId) const {
    return hasPicture(picId) ? ui::Image::withContentsOfFile(picturePath(picId)) : nullptr;
}

std::shared_ptr<ui::Image> FeedbackStore::thumbnail(const std::string& picId) const {
    if (!hasPicture(picId)) return nullptr;
    const std::string path = picturePath(picId) + ".thumb.png";
    // Kept at the screen's double density: the file alone would read as one pixel per point.
    if (auto bytes = base::files::readFile(path)) {
        if (auto kept = ui::Image::withData(base::Data(bytes->begin(), bytes->end()), 2)) return kept;
    }
    auto full = picture(picId);
    // With no readable kept thumbnail, one is made from the full picture and written; a failed
    // write is ignored and the thumbnail is still returned.
    auto thumb = full ? makeThumbnail(*full) : nullptr;
    if (!thumb) return nullptr;
    const auto png = thumb->pngData();
    base::files::writeAtomically(path, std::string(png.begin(), png.end()));
    return thumb;
}

std::shared_ptr<ui::Image> FeedbackStore::makeThumbnail(const ui::Image& full) {
    if (full.size().width <= 0 || full.size().height <= 0) return nullptr;
    // The factor is capped at 1, so small pictures are never enlarged. For 2048×1536 it is 64/2048
    // = 0.03125, giving 64×48 points at scale 2.
    const double factor = std::min(1.0, kThumbnailSide / std::max(full.size().width, full.size().height));
    const ui::Size size{std::max(1.0, std::round(full.size().width * factor)),
                        std::max(1.0, std::round(full.size().height * factor))};
    return full.scaledTo(size, 2);
}

bool FeedbackStore::writePicture(const std::string& picturePath, const std::string& bytes, const ui::Image* thumbnail) {
    // The picture is written first; if that fails, the thumbnail is left untouched.
    if (!base::files::writeAtomically(picturePath, bytes)) return false;
    const std::string thumbPath = picturePath + ".thumb.png";
    if (!thumbnail) {
        // Without a thumbnail, the stale one is removed so thumbnail() will rebuild it. A failed
        // thumbnail write below is not reported.
        base::files::remove(thumbPath);
        return true;
    }
    const auto png = thumbnail->pngData();
    base::files::writeAtomically(thumbPath, std::string(png.begin(), png.end()));
    return true;
}

std::string rowText(const base::Dictionary& row, const std::string& key) {
    auto it = row.find(key);
    return it == row.end() ? std::string() : it->second.toString();
}

base::Dictionary normalisedContactInfo(const base::Dictionary& info) {
    base::Dictionary contact;
    auto stored = info.find("contact");
    for (const char* field : kContactFields) {
        std::string value;
        if (stored != info.end()) {
            // Only the four known fields are copied out of the stored "contact"; others are
            // dropped, and missing ones become empty texts.
            const auto& fields = stored->second.toDictionary();
            if (auto it = fields.find(field); it != fields.end()) value = it->second.toString();
        }
        contact[field] = value;
    }
    base::Dictionary result{{"contact", contact}};
    // "is_failed" is kept only when it is true.
    if (auto failed = info.find("is_failed"); failed != info.end() && failed->second.toBool()) result["is_failed"] = true;
    return result;
}

std::string contactValue(const base::Dictionary& info, const std::string& keyPath) {
    const auto dot = keyPath.find('.');
    // A key path without a dot gives empty text. It splits at the first dot: "contact.qq" reads
    // "qq" inside "contact".
    if (dot == std::string::npos) return {};
    auto outer = info.find(keyPath.substr(0, dot));
    if (outer == info.end()) return {};
    const auto& inner = outer->second.toDictionary();
    auto it = inner.find(keyPath.substr(dot + 1));
    return it == inner.end() ? std::string() : it->second.toString();
}

void setContactValue(base::Dictionary& info, const std::string& keyPath, const std::string& value) {
    const auto dot = keyPath.find('.');
    if (dot == std::string::npos) return;
    // The outer entry is read as a dictionary, given the inner key and stored back, so its other
    // fields are kept.
    base::Dictionary inner = info[keyPath.substr(0, dot)].toDictionary();
    inner[keyPath.substr(dot + 1)] = value;
    info[keyPath.substr(0, dot)] = inner;
}

}  // namespace kits
