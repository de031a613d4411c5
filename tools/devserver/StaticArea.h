#pragma once
// Serves the sample images (covers, posters, avatars, icons) that the sample replies point at.

#include "Area.h"

namespace devserver {

class StaticArea : public Area {
public:
    // Files under `folder` are served at `prefix` + their relative path.
    StaticArea(std::string folder, std::string prefix);
    std::vector<Route> routes() override;

private:
    Reply serve(const Exchange& exchange) const;

    std::string folder_;
    std::string prefix_;
};

// Content type of a served file by its extension.
std::string contentTypeForFile(const std::string& path);

}  // namespace devserver
