// A whole recording of a Wayland screen without a compositor: the stand-in portal on a private
// bus shares a screen the test makes on a private PipeWire daemon, and the engine records it
// through the app's own portal source.

#include "MediaProbe.h"
#include "SessionDaemons.h"
#include "StandInPortal.h"
#include "TestScreen.h"
#include "av/Asset.h"
#include "av/AssetImageGenerator.h"
#include "av/PortalFrameSource.h"
#include "recording/engine/EngineFixture.h"

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>

namespace {

TEST_F(EngineTest, AWaylandScreenIsRecordedThroughThePortal) {
    if (!testsupport::SessionDaemons::busInstalled() || !testsupport::SessionDaemons::pipeWireInstalled())
        GTEST_SKIP() << "dbus-daemon, pipewire or wireplumber is not installed";
    testsupport::SessionDaemons daemons;
    std::string error;
    ASSERT_TRUE(daemons.startBus(error)) << error;
    ASSERT_TRUE(daemons.startPipeWire(error)) << error;
    TestScreen screen;
    ASSERT_TRUE(screen.start(daemons.connectPipeWire()));
    StandInPortal::Behaviour shared;
    shared.nodeId = screen.nodeId();
    shared.pipeWire = [&] { return daemons.connectPipeWire(); };
    StandInPortal portal(shared);
    ASSERT_TRUE(portal.start(daemons.busAddress()));
    av::PortalFrameSource::Options options;
    options.busAddress = daemons.busAddress();
    options.limits = {20, 20, 20};
    options.firstPictureLimit = 30;
    recorder_->setFrameSourceFactory(
        [options](const std::string&) { return std::make_shared<av::PortalFrameSource>(options); });

    // The screen changes all along, at its own pace.
    std::atomic<bool> painting{true};
    std::thread painter([&] {
        uint8_t blue = 16;
        while (painting) {
            screen.push(blue);
            blue = blue >= 200 ? 16 : uint8_t(blue + 8);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    start();
    recordFor(3.5);
    stopAndWait();
    painting = false;
    painter.join();

    EXPECT_TRUE(listener_->sourceFailures.empty());
    EXPECT_EQ(defaults().stringForKey(av::PortalFrameSource::kRestoreTokenKey), "token-new");
    const auto frames = mediaprobe::decodeVideo(videoPath());
    ASSERT_GE(frames.size(), size_t(16));
    // Its middle shows the screen, never black, and the screen's changes.
    auto generator = av::AssetImageGenerator::assetImageGeneratorWithAsset(av::Asset::open(videoPath()));
    ASSERT_TRUE(generator);
    std::set<int> blues;
    for (double t : {0.1, 0.4, 0.7, 1.0, 1.3}) {
        auto image = generator->copyImageAtTime(av::Time::seconds(t, 600));
        ASSERT_TRUE(image) << t;
        const uint8_t* middle =
            image->baseAddress() + (image->height() / 2) * image->bytesPerRow() + (image->width() / 2) * 4;
        EXPECT_GE(middle[0], 10) << t;
        EXPECT_NEAR(middle[1], middle[0] + 1, 6) << t;
        EXPECT_NEAR(middle[2], middle[0] + 2, 6) << t;
        blues.insert(middle[0] / 4);
    }
    EXPECT_GE(blues.size(), 2u);
}

}  // namespace
