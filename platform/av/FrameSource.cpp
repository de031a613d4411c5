#include "av/FrameSource.h"

#include "av/SceneFrameSource.h"
#include "av/ScreenFrameSource.h"

namespace av {

std::unique_ptr<FrameSource> FrameSource::create(const std::string& kind) {
    if (kind == "screen") return std::make_unique<ScreenFrameSource>();
    return std::make_unique<SceneFrameSource>();
}

}  // namespace av
