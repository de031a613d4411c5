#include "common/TipService.h"

TipService& TipService::instance() {
    static TipService service;
    return service;
}

void TipService::show(const std::string& text) const {
    if (auto banner = banner_.lock()) banner->showTip(text);
}

void TipService::showAfterStart(const std::string& text) const {
    if (auto banner = banner_.lock()) banner->showTipAfterStart(text);
}

std::string TipService::shown() const {
    auto banner = banner_.lock();
    return banner ? banner->shownTip() : std::string();
}
