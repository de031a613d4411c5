#pragma once
// One video as every community list shows it: the cover picture with a button over it, the title
// under it, and the click count and length on a dark strip along the cover's foot. The table row
// of the community tab holds two of these and a grid item one; they own nothing but hand their
// views to the cell that hosts them.

#include "common/BaseVideoModel.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <memory>
#include <string>

class CommunityVideoTile {
public:
    // The pressed-cover image: the cover placeholder stretched from its middle.
    static std::shared_ptr<ui::Image> makeHighLightedImage();
    // Whole seconds of a length from the server, kept in a range a time text can show.
    static long wholeSeconds(float seconds);

    // Adds the tile's views to `parent`, the cover button on top so that it takes the taps.
    void build(ui::View& parent);
    void layout(const ui::Rect& rect);
    // Shows `video`; the cover button carries `index`, the video's place in its owner's list.
    void show(const BaseVideoModel& video, int index, const std::shared_ptr<ui::Image>& highLightedImg);
    // Back to an empty, unpressed tile before its cell shows another video.
    void clear();

    std::shared_ptr<ui::ImageView> coverImg;
    std::shared_ptr<ui::Button> coverBtn;
    std::shared_ptr<ui::Label> title;
    std::shared_ptr<ui::Label> clickCount;
    std::shared_ptr<ui::Label> length;

private:
    std::shared_ptr<ui::View> strip_;
};
