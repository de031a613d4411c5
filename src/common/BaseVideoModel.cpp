/*
 * Builds video models from a server reply. readWithoutFlag copies each key that is present into
 * its field and leaves absent ones at their defaults. fromJson adds "flag" on top, and
 * listFromJson maps a list, skipping entries that are not objects.
 */
#include "common/BaseVideoModel.h"

#include "common/LenientNumber.h"

namespace json = base::json;

void BaseVideoModel::readWithoutFlag(const base::Json& video) {
    auto readText = [&](std::string_view key, std::string& field) {
        if (json::has(video, key)) field = json::text(video, key);
    };
    // "id" fills tag and is read through lenient::int32.
    if (json::has(video, "id")) tag = lenient::int32(json::member(video, "id"));
    readText("name", name);
    readText("flagPath", flagPath);
    // "time_length" is read through lenient::float32; the other fields take the member's text.
    if (json::has(video, "time_length")) time_length = lenient::float32(json::member(video, "time_length"));
    readText("flower_count", flower_count);
    readText("comment_count", comment_count);
    readText("view_count", view_count);
    readText("url", url);
    readText("qn_key", qn_key);
}

BaseVideoModel BaseVideoModel::fromJson(const base::Json& video) {
    BaseVideoModel model;
    model.readWithoutFlag(video);
    // "flag" is read only here, so readWithoutFlag alone leaves it untouched.
    if (json::has(video, "flag")) model.flag = json::text(video, "flag");
    return model;
}

std::vector<BaseVideoModel> BaseVideoModel::listFromJson(const base::Json& videos) {
    std::vector<BaseVideoModel> models;
    for (const auto& video : json::array(videos)) {
        // Entries that are not objects are dropped, so the result can be shorter than the input
        // list.
        if (video.is_object()) models.push_back(fromJson(video));
    }
    return models;
}
