/*
 * Forwards tips to whichever banner the shell installed; with none installed, or once it has gone,
 * tips are dropped and shown() returns an empty text.
 */
#include "common/TipService.h"

TipService& TipService::instance() {
    static TipService service;
    return service;
}

void TipService::show(const std::string& text) const {
    if (auto banner = shell()) banner->showTip(text);
}

void TipService::showAfterStart(const std::string& text) const {
    if (auto banner = shell()) banner->showTipAfterStart(text);
}

std::string TipService::shown() const {
    auto banner = shell();
    return banner ? banner->shownTip() : std::string();
}
