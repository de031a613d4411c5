/*
 * Builds a VideoItem from a database row by column name and cuts names by UTF-8 characters. A
 * column the row lacks reads as an empty string, which the lenient readers then take as 0.
 */
#include "library/VideoItem.h"

#include "base/Date.h"
#include "common/LenientNumber.h"

namespace {
std::string column(const DBRow& row, const char* name) {
    auto it = row.find(name);
    return it == row.end() ? std::string() : it->second;
}
}  // namespace

std::shared_ptr<VideoItem> VideoItem::fromRow(const DBRow& row) {
    auto item = std::make_shared<VideoItem>();
    item->videoName = column(row, "name");
    item->videoOriginPath = column(row, "originPath");
    item->videoLengthString = column(row, "lengthString");
    item->videoLength = lenient::int32(column(row, "length"));
    item->videoSize = lenient::uint64(column(row, "size"));
    // The creation date must be in this exact underscore format.
    item->videoCreateDate = base::DateFormatter("yyyy-MM-dd_HH_mm_ss").parse(column(row, "createDate"));
    item->uploadSeccuss = lenient::int32(column(row, "uploadSeccuss"));
    item->videoCoverTime = lenient::float32(column(row, "coverTime"));
    return item;
}

// Drops the four-character extension, so "clip.mov" gives "clip".
std::string VideoItem::title() const { return dropLastCharacters(videoName, 4); }

// A count larger than the number of characters leaves an empty string.
std::string dropLastCharacters(const std::string& text, size_t count) {
    size_t end = text.size();
    while (count > 0 && end > 0) {
        --end;
        // Step back over continuation bytes to the start of the character.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        --count;
    }
    return text.substr(0, end);
}
