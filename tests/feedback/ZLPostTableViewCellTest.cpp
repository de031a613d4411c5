// Rows of the feedback conversation: relative times, who wrote a row, failed rows, photo and
// voice rows, and times and lengths from the service in whatever form they come.

#include "base/Date.h"
#include "base/FileManager.h"
#include "base/Sandbox.h"
#include "feedback/ZLPostTableViewCell.h"
#include "kits/FeedbackStore.h"
#include "platform/ui/UiTestSupport.h"

#include <cmath>
#include <limits>

namespace {

// Each test gets a fresh 320x60 cell in the window, so no state carries over between tests.
class ZLPostTableViewCellTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        cell = std::make_shared<ZLPostTableViewCell>(ui::TableViewCellStyle::Default, "postCellId");
        cell->setFrame({0, 0, 320, 60});
        window->addSubview(cell);
    }
    // The service's created_at values are in milliseconds, while base::now is multiplied by 1000
    // here to match them.
    static double nowMillis() { return base::now() * 1000; }
    std::shared_ptr<ZLPostTableViewCell> cell;
};

TEST_F(ZLPostTableViewCellTest, RelativeTimeByElapsedSeconds) {
    // A fixed now keeps the day-based texts and the MM-dd date independent of when the test runs.
    const double now = 1446556065;  // a Tuesday, 13:07:45 GMT
    struct Case {
        double elapsed;
        std::string text;
    } cases[] = {
        {-3600, "Just now"},  // a date still to come
        {0, "Just now"},
        {59, "Just now"},
        {60, "1 min ago"},
        {59 * 60 + 59, "59 min ago"},
        {23 * 3600 + 59 * 60, "23 h ago"},
        {24 * 3600, "Yesterday"},
        {47 * 3600, "Yesterday"},
        {48 * 3600, "The day before yesterday"},
        {71 * 3600, "The day before yesterday"},
        {72 * 3600, base::DateFormatter("MM-dd").format(now - 72 * 3600)},
    };
    for (const auto& c : cases) {
        // Both arguments are in seconds, and elapsed is subtracted from now. A negative elapsed
        // value therefore gives a date that is still to come.
        EXPECT_EQ(ZLPostTableViewCell::humanableInfoFromDate(now - c.elapsed, now), c.text) << c.elapsed << " s";
    }
    EXPECT_EQ(ZLPostTableViewCell::humanableInfoFromDate(std::nan(""), now), "Just now");
}

// Times may come as numbers or decimal text in milliseconds. NaN and text that is not a number
// read as time 0, which shows the epoch as an MM-dd date. Values of 1e300 or in the future show as
// "Just now".
TEST_F(ZLPostTableViewCellTest, ServiceTimesAndLengthsAreReadLeniently) {
    const double nowMs = nowMillis();
    struct Case {
        const char* name;
        base::Value createdAt;
        std::string time;
    } cases[] = {
        {"number", base::Value(int64_t(nowMs) - 5 * 60 * 1000), "5 min ago"},
        {"decimal text", base::Value(std::to_string(int64_t(nowMs) - 2 * 3600 * 1000)), "2 h ago"},
        {"NaN", base::Value(std::nan("")), base::DateFormatter("MM-dd").format(0)},
        {"text that is no number", base::Value("soon"), base::DateFormatter("MM-dd").format(0)},
        {"past any date", base::Value(1e300), "Just now"},
        {"in the future", base::Value(nowMs + 86400000), "Just now"},
    };
    for (const auto& c : cases) {
        cell->configCell({{"type", "dev_reply"}, {"content", "hi"}, {"created_at", c.createdAt}});
        EXPECT_EQ(cell->detailTextLabel()->text(), c.time) << c.name;
    }

    struct Length {
        base::Value value;
        std::string text;
    } lengths[] = {{7, "7\""}, {"12", "12\""}, {std::nan(""), "0\""}, {-4, "0\""}, {"abc", "0\""}, {3.9, "3\""}};
    for (const auto& l : lengths) {
        cell->configCell({{"type", "dev_reply"}, {"audio", true}, {"audio_length", l.value}, {"created_at", nowMs}});
        EXPECT_EQ(cell->durationLabel()->text(), l.text);
    }
    cell->configCell({{"type", "dev_reply"}, {"audio", true}, {"audio_length", 1e300}, {"created_at", nowMs}});
    EXPECT_FALSE(cell->durationLabel()->text().empty()) << "a huge length still reads as a number";
}

TEST_F(ZLPostTableViewCellTest, RowKindsWriterAndFailure) {
    const double nowMs = nowMillis();
    // A failed row shows its text and its time in red, and a user row gets a light grey stripe.
    cell->configCell({{"type", "user_reply"}, {"content", "my text"}, {"created_at", nowMs}, {"is_failed", true}});
    EXPECT_EQ(cell->textLabel()->text(), "my text");
    EXPECT_EQ(cell->textLabel()->textColor(), ui::Color::red());
    EXPECT_EQ(cell->detailTextLabel()->textColor(), ui::Color::red());
    EXPECT_EQ(cell->iconImageView()->backgroundColor(), ui::Color::rgb(219, 219, 219));
    EXPECT_TRUE(cell->playRecordButton()->isHidden());

    // A support-team audio row gets a teal stripe and shows the play button and the duration. Its
    // text is one newline, which keeps a line of height for them.
    cell->configCell({{"type", "dev_reply"}, {"audio", true}, {"audio_length", 7}, {"created_at", nowMs}});
    EXPECT_EQ(cell->iconImageView()->backgroundColor(), ui::Color::rgb(15, 176, 170));
    EXPECT_EQ(cell->textLabel()->textColor(), ui::Color::black());
    EXPECT_FALSE(cell->playRecordButton()->isHidden());
    EXPECT_FALSE(cell->durationLabel()->isHidden());
    EXPECT_EQ(cell->textLabel()->text(), "\n");

    // A photo row whose picture is not there shows only its time.
    cell->configCell({{"type", "dev_reply"}, {"pic_id", "p-missing"}, {"created_at", nowMs}});
    EXPECT_TRUE(cell->playRecordButton()->isHidden());
    EXPECT_TRUE(!cell->thumbImageButton() || cell->thumbImageButton()->isHidden());
    // Two newlines keep room for the thumbnail even when the picture is not stored.
    EXPECT_EQ(cell->textLabel()->text(), "\n\n");
    EXPECT_EQ(cell->detailTextLabel()->text(), "Just now");

    // With its picture kept, the thumbnail shows at its own size; the next text row hides it.
    kits::FeedbackStore store(base::files::join(base::Sandbox::library(), "Feedback"));
    auto picture = ui::Image::withColor(ui::Color::blue(), {400, 200}, 1);
    const auto png = picture->pngData();
    ASSERT_TRUE(store.savePicture("p1", std::string(png.begin(), png.end())));
    cell->configCell({{"type", "dev_reply"}, {"pic_id", "p1"}, {"created_at", nowMs}});
    ASSERT_TRUE(cell->thumbImageButton());
    EXPECT_FALSE(cell->thumbImageButton()->isHidden());
    // The 400x200 picture is shown as a 64x32 thumbnail, keeping its 2:1 shape, at x 13 and y 5.
    EXPECT_EQ(cell->thumbImageButton()->frame(), (ui::Rect{13, 5, 64, 32}));
    cell->configCell({{"type", "dev_reply"}, {"content", "text"}, {"created_at", nowMs}});
    // Reusing the cell for a text row has to hide the thumbnail left from the photo row.
    EXPECT_TRUE(cell->thumbImageButton()->isHidden());
}

TEST_F(ZLPostTableViewCellTest, StripeAndHairlineFollowTheCell) {
    cell->configCell({{"type", "user_reply"}, {"content", "x"}, {"created_at", nowMillis()}});
    cell->setFrame({0, 0, 320, 77});
    cell->layoutIfNeeded();
    // The stripe is 3 points wide and as tall as the cell. The hairline is 0.5 high at the bottom,
    // at y 77 - 0.5 = 76.5.
    EXPECT_EQ(cell->iconImageView()->frame(), (ui::Rect{0, 0, 3, 77}));
    EXPECT_EQ(cell->lineView()->frame(), (ui::Rect{0, 76.5, 320, 0.5}));
}

// A picture's file name is derived from its id, so an id containing "../" still lands in the
// store's pictures folder.
TEST(FeedbackPictureNames, PicturesAreNamedByDigestNeverByTheServiceText) {
    testsupport::TempDir dir;
    kits::FeedbackStore store(dir.path());
    const std::string hostile = "../../Documents/evil";
    const std::string path = store.picturePath(hostile);
    EXPECT_EQ(base::files::deletingLastPathComponent(path), base::files::join(dir.path(), "pictures"));
    // find_first_not_of returns npos only when every character of the name is a lowercase hex
    // digit.
    EXPECT_EQ(base::files::lastPathComponent(path).find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(store.picturePath("a"), store.picturePath("b"));
    // savePicture returns false for bytes that are not a picture, so nothing is kept for them.
    EXPECT_FALSE(store.savePicture(hostile, "not a picture")) << "only pictures are kept";
}

}  // namespace
