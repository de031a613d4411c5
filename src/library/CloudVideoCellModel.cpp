/*
 * Turns the server's list of the author's videos into row models: each JSON object becomes one
 * shared CloudVideoCellModel, and anything else in the array is skipped.
 */
#include "library/CloudVideoCellModel.h"

CloudVideoCellModel CloudVideoCellModel::fromJson(const base::Json& video) {
    CloudVideoCellModel model;
    // The base record's fields come first; upload_time is read only when the key is present and
    // otherwise stays empty.
    model.readWithoutFlag(video);
    if (base::json::has(video, "upload_time")) model.upload_time = base::json::text(video, "upload_time");
    return model;
}

std::vector<std::shared_ptr<CloudVideoCellModel>> CloudVideoCellModel::listFromJson(const base::Json& videos) {
    std::vector<std::shared_ptr<CloudVideoCellModel>> models;
    for (const auto& video : base::json::array(videos)) {
        // Each model is copied into its own shared_ptr, so the page and its table can hold the
        // same row.
        if (video.is_object()) models.push_back(std::make_shared<CloudVideoCellModel>(fromJson(video)));
    }
    return models;
}
