// The quality chosen on the settings tab is what the next recording is made with, read back from
// the movie itself.
#include "recording/engine/EngineFixture.h"

#include "MediaProbe.h"
#include "base/FileManager.h"
#include "settings/SettingViewController.h"
#include "automation/Driver.h"

namespace {

class QualityRecordingTest : public EngineTest {
protected:
    // Chooses through the alert as the user does.
    void choose(const std::string& button) {
        auto settings = std::make_shared<SettingViewController>();
        settings->view();
        settings->tableViewDidSelectRowAtIndexPath(*settings->tableView(), {0, 1});
        driver.settle();
        ASSERT_TRUE(driver.chooseButton(button));
        driver.settle();
    }
    automation::Driver driver;
};

TEST_F(QualityRecordingTest, StandardGivesTheNextRecordingTwelveFramesASecondAt1200Kbits) {
    useDevice(320, 568, 2);  // room for the alert
    defaults().removeObject("videoquality");
    choose("标清");
    ASSERT_EQ(defaults().integerForKey("videoquality"), 1);

    start();
    ASSERT_TRUE(waitForFrames(1));
    advance(1.9);
    recordFor(1.0);
    stopAndWait();

    auto movie = mediaprobe::probe(videoPath());
    ASSERT_TRUE(movie.video());
    EXPECT_DOUBLE_EQ(movie.video()->frameRate, 12);
    EXPECT_EQ(movie.video()->timeBaseDen, 12);
    // The encoder writes the settings it ran with into the stream.
    const std::string bytes = base::files::readFile(videoPath()).value_or("");
    EXPECT_NE(bytes.find("bitrate=1200 "), std::string::npos);
    EXPECT_EQ(bytes.find("bitrate=1800 "), std::string::npos);
}

}  // namespace
