// Pages say their tips to the one banner the shell installed, and to no one before or after it.
#include "common/TipService.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A banner that remembers what it was told, each tip once.
class RecordingBanner : public TipBanner {
public:
    void showTip(const std::string& text) override { told.push_back(text); }
    void showTipAfterStart(const std::string& text) override { told.push_back("after start: " + text); }
    std::string shownTip() const override { return told.empty() ? std::string() : told.back(); }
    std::vector<std::string> told;
};

class TipServiceTest : public ::testing::Test {
protected:
    void TearDown() override { TipService::instance().install({}); }
};

TEST_F(TipServiceTest, TipsReachTheInstalledBannerOnly) {
    auto& service = TipService::instance();
    service.install({});
    service.show("nobody hears this");
    EXPECT_EQ(service.shown(), "");

    auto first = std::make_shared<RecordingBanner>();
    service.install(first);
    service.show("录制成功");
    service.showAfterStart("视频库无法读取,已重建视频列表");
    EXPECT_EQ(first->told, (std::vector<std::string>{"录制成功", "after start: 视频库无法读取,已重建视频列表"}));
    EXPECT_EQ(service.shown(), "after start: 视频库无法读取,已重建视频列表");

    // A later app's banner takes over; the first hears nothing more.
    auto second = std::make_shared<RecordingBanner>();
    service.install(second);
    service.show("网络异常");
    EXPECT_EQ(first->told.size(), 2u);
    EXPECT_EQ(second->told, std::vector<std::string>{"网络异常"});
}

TEST_F(TipServiceTest, ABannerThatHasGoneTakesNoTips) {
    auto banner = std::make_shared<RecordingBanner>();
    TipService::instance().install(banner);
    banner.reset();
    TipService::instance().show("after the app ended");
    EXPECT_EQ(TipService::instance().shown(), "");
}

}  // namespace
