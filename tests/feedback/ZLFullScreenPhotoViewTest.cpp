// The photo zoom: where the picture stands when open, and the tap that closes it.

#include "feedback/ZLFullScreenPhotoView.h"
#include "platform/ui/UiTestSupport.h"

namespace {

using ui::Rect;

// Each case gives the picture's size, the thumbnail it grows from and the frame it must hold once
// open on a 320x568 screen. A picture that fits keeps its size and is centred: 100x50 sits at x
// (320-100)/2 = 110 and y (568-50)/2 = 259. A larger one is scaled to fit and centred on the other
// axis: 1000x500 becomes 320x160 at y (568-160)/2 = 204, and 500x2000 becomes 142x568 at x
// (320-142)/2 = 89.
TEST(ZLFullScreenPhotoViewLayout, WhereThePictureStandsWhenOpen) {
    const ui::Size screen{320, 568};
    struct Case {
        const char* name;
        ui::Size image;
        Rect thumb;
        Rect open;
    } cases[] = {
        {"small: own size, centred", {100, 50}, {13, 200, 64, 32}, {110, 259, 100, 50}},
        {"as large as the screen: own size", {320, 568}, {13, 200, 36, 64}, {0, 0, 320, 568}},
        {"wide: fills the width", {1000, 500}, {13, 200, 64, 32}, {0, 204, 320, 160}},
        {"tall: fills the height", {500, 2000}, {13, 200, 16, 64}, {89, 0, 142, 568}},
        {"thumbnail of no size: the picture's own shape", {1000, 500}, {13, 200, 0, 0}, {0, 204, 320, 160}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZLFullScreenPhotoView::openFrame(c.image, c.thumb, screen), c.open) << c.name;
    }
    // A picture of zero width with a zero-sized thumbnail has no expected frame; the check is only
    // that the width and x stay finite numbers.
    const Rect degenerate = ZLFullScreenPhotoView::openFrame({0, 900}, {0, 0, 0, 0}, screen);
    EXPECT_TRUE(std::isfinite(degenerate.size.width) && std::isfinite(degenerate.origin.x));
}

class ZLFullScreenPhotoViewTest : public uitest::UiTest {};

// The order matters: a tap during the opening animation is ignored, a tap after it closes the
// view, and the close callback runs once, after the closing animation, when the view leaves its
// superview.
TEST_F(ZLFullScreenPhotoViewTest, GrowsFromTheThumbnailAndATapOnlyClosesItOnceOpen) {
    auto photo = std::make_shared<ZLFullScreenPhotoView>(window->bounds());
    window->addSubview(photo);
    int closed = 0;
    const Rect thumb{13, 300, 64, 32};
    photo->addImage(ui::Image::withColor(ui::Color::blue(), {1000, 500}, 1), thumb, [&] { ++closed; });
    // Straight after addImage, with no time advanced, the dark background and the image frame
    // already read as the opening animation's end values.
    EXPECT_EQ(photo->colorView()->alpha(), 1) << "the background goes dark in the opening animation";
    EXPECT_EQ(photo->imageView()->frame(), (Rect{0, 204, 320, 160}));
    EXPECT_FALSE(photo->animationFinish());

    ASSERT_TRUE(driver.tap(*photo->colorView()));
    // One second is taken to be long enough for the opening animation to finish, as
    // animationFinish confirms below.
    advance(1);
    EXPECT_EQ(closed, 0) << "a tap while it opens does nothing";
    EXPECT_EQ(photo->superview(), window.get());
    EXPECT_TRUE(photo->animationFinish());

    ASSERT_TRUE(driver.tap(*photo->colorView()));
    EXPECT_EQ(photo->imageView()->frame(), thumb) << "it shrinks back into the thumbnail";
    EXPECT_EQ(photo->colorView()->alpha(), 0);
    // The extra 0.1 s lets the closing animation end fully before the callback and the removal are
    // checked.
    advance(ZLFullScreenPhotoView::kAnimationDuration + 0.1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(photo->superview(), nullptr);

    // A second dismissal after the view has closed must not call the close callback again.
    photo->dismissView();
    advance(1);
    EXPECT_EQ(closed, 1) << "closed once";
}

}  // namespace
