#pragma once
// One video record of the maker's server, as every list of server videos (the cloud list, the
// community, its topics and the search results) receives it. The server is not consistent about
// types: ids and counts arrive as numbers or as texts, lengths as numbers, texts or null. Every
// field is read leniently, so a reply can never make a record fail: a missing or null value leaves
// the field as made, a number for a text field gives its decimal text, a text for a number field
// reads as its leading number, and a number out of range clamps.

#include "base/Json.h"

#include <cstdint>
#include <string>
#include <vector>

class BaseVideoModel {
public:
    int32_t tag = 0;        // "id"
    std::string name;
    std::string flag;
    std::string flagPath;   // cover image address
    float time_length = 0;  // seconds
    std::string flower_count;
    std::string comment_count;
    std::string view_count;
    std::string url;     // address of a video that has no cloud-store key
    std::string qn_key;  // cloud-store key; empty when the video only has `url`

    // Every field from the members of one video object (anything else gives an empty record).
    static BaseVideoModel fromJson(const base::Json& video);
    // The video objects of a list, in order; entries that are not objects are no videos and are
    // skipped, and a value that is not a list reads as an empty one.
    static std::vector<BaseVideoModel> listFromJson(const base::Json& videos);

    bool operator==(const BaseVideoModel&) const = default;

protected:
    // Every field but `flag`, which not every list carries as the record's own.
    void readWithoutFlag(const base::Json& video);
};
