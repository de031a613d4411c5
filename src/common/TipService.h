#pragma once
// The banner at the top of the window that tells the user, in one line, what just happened. Any
// page may say a tip; the app's shell shows it.

#include "common/ShellService.h"

#include <string>

class TipBanner {
public:
    virtual ~TipBanner() = default;
    virtual void showTip(const std::string& text) = 0;
    // A tip about the start itself: told once nothing the start shows covers the banner.
    virtual void showTipAfterStart(const std::string& text) = 0;
    // What the banner says now; empty while it says nothing.
    virtual std::string shownTip() const = 0;
};

class TipService : public ShellService<TipBanner> {
public:
    static TipService& instance();

    void show(const std::string& text) const;
    void showAfterStart(const std::string& text) const;
    std::string shown() const;

private:
    TipService() = default;
};
