/*
 * Loads the shipped settings.json and checks that each setting the app reads has a value. The
 * three secret entries must exist, be marked secret and be empty. The service address must point
 * at the local development server's default port on 127.0.0.1.
 */
#include "base/Settings.h"
#include "devserver/DevServer.h"

#include <gtest/gtest.h>

namespace {

// The default settings file names every build setting the app reads, points the server addresses
// at the local stand-in, and ships no secret.
TEST(DefaultSettingsTest, HoldEverySettingWithSecretsEmpty) {
    base::Settings settings;
    settings.load(base::resourcePath("settings.json"), "");
    const std::vector<std::string> named = {
        "ServiceBaseURL", "VideoCDNBaseURL", "VideoPageBaseURL", "ViewerAppStoreURL", "ViewerAppURLScheme",
        "MakerHomePageURL", "OfficialSiteURL", "PlayerGroupNumber", "JoinGroupNumber", "JoinGroupKey",
        "BusinessMailAddress", "RecruitMailAddress", "ClientOriginCode", "KitAppKey", "SharingKitAppKey",
        "WeChatAppId", "QQAppId", "WeiboAppKey", "WeiboRedirectURL", "AnalyticsChannel",
        "CFBundleShortVersionString", "CFBundleVersion"};
    // Any key in named that is missing or empty fails with the key in the message.
    for (const auto& key : named) EXPECT_FALSE(settings.get(key).empty()) << key;
    for (const std::string secret : {"WeChatAppSecret", "QQAppKey", "WeiboAppSecret"}) {
        EXPECT_TRUE(settings.has(secret)) << secret;
        EXPECT_TRUE(settings.isSecret(secret)) << secret;
        // A secret must be present as a key yet read as empty text.
        EXPECT_EQ(settings.get(secret), "") << secret;
    }
    EXPECT_EQ(settings.get("ServiceBaseURL"),
              "http://127.0.0.1:" + std::to_string(devserver::DevServer::kDefaultPort) + "/");
    EXPECT_EQ(settings.get("ClientOriginCode"), "i_vstl");
    EXPECT_EQ(settings.get("AnalyticsChannel"), "Quorbit");
    EXPECT_EQ(settings.get("ViewerAppURLScheme"), "com.quorbit.Kestrab://");
    // Only the key's length is checked, 64 characters.
    EXPECT_EQ(settings.get("JoinGroupKey").size(), 64u);
}

}  // namespace
