#pragma once
// The banner at the top of the window that tells the user, in one line, what just happened. Any
// page may say a tip; the app's shell shows it. The shell installs its banner when it starts, so a
// page never reaches up to the shell; a page shown without one (on its own, in a test) says its
// tips to no one.

#include <memory>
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

class TipService {
public:
    static TipService& instance();

    // Held weakly: a banner that has gone (its app ended) takes no more tips.
    void install(std::weak_ptr<TipBanner> banner) { banner_ = std::move(banner); }

    void show(const std::string& text) const;
    void showAfterStart(const std::string& text) const;
    std::string shown() const;

private:
    TipService() = default;
    std::weak_ptr<TipBanner> banner_;
};
