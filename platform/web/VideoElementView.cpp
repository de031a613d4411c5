#include "web/VideoElementView.h"

#include "web/Address.h"

namespace web {

VideoElementView::VideoElementView() {
    setBackgroundColor(ui::Color::black());
    setClipsToBounds(true);
}

VideoElementView::~VideoElementView() = default;

bool VideoElementView::setSource(const std::string& url) {
    pause();
    if (!isLoadableScheme(url)) {
        source_.clear();
        return false;
    }
    source_ = url;
    return true;
}

void VideoElementView::play() {
    if (source_.empty()) return;
    paused_ = false;
}

void VideoElementView::pause() { paused_ = true; }

}  // namespace web
