#pragma once
// A row of the cloud list: the server's video record with the time it was published, shown as
// the server words it.

#include "common/BaseVideoModel.h"

#include <memory>
#include <vector>

class CloudVideoCellModel : public BaseVideoModel {
public:
    std::string upload_time;

    // The fields of one video of the author's list; its "flag" is not the record's own there.
    static CloudVideoCellModel fromJson(const base::Json& video);
    // Each object of a list, in order, as a row; what is not an object is no video.
    static std::vector<std::shared_ptr<CloudVideoCellModel>> listFromJson(const base::Json& videos);
};
