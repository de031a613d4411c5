/*
 * Builds the publish page's screen once, in the constructor, from the frame's width and height,
 * with tighter spacing on screens shorter than 568 points. It adds, in order, the header, the
 * cover preview with its shade and hidden resume button, the size line with its hidden
 * uploaded-size strip, the title and game fields, and the target buttons. The uploading overlay
 * and the game-kind list are added last, after the parts they cover. Targets must be added in
 * index order, because the second row reads the `collectionY_` value the first row leaves. The
 * page wires the controls kept in the members, and the view itself only ends editing on touches.
 */
#include "publish/SharePageView.h"

#include "account/SignInViews.h"
#include "common/DiskSpaceTool.h"
#include "ui/Drawing.h"
#include "ui/Image.h"

namespace {

using ui::Color;
using ui::Rect;

// Shared colours: `kBlue` marks the resume title, the uploaded size and the game-kind rows.
const Color kBlue = Color::rgb(76, 165, 251);
const Color kTextGrey = Color::rgb(100, 100, 100);
const Color kFieldBorder = Color::rgb(200, 200, 200);
const Color kLowerGrey = Color::rgb(245, 245, 245);

// Returns an unattached label with a system font of `size`; the caller adds it to a parent.
std::shared_ptr<ui::Label> makeLabel(const Rect& frame, const std::string& text, double size, const Color& color,
                                     ui::TextAlignment alignment) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setText(text);
    label->setFont(ui::Font::systemFont(size));
    label->setTextColor(color);
    label->setTextAlignment(alignment);
    return label;
}

// The empty 15-point left view, always shown, insets the text and placeholder from the field's
// left edge.
std::shared_ptr<ui::TextField> makeField(const Rect& frame, const std::string& placeholder, const Color& color) {
    auto field = std::make_shared<ui::TextField>(frame);
    field->setPlaceholder(placeholder);
    field->setFont(ui::Font::systemFont(14));
    field->setTextColor(color);
    field->setBackgroundColor(Color::whiteColor());
    field->layer().setBorderWidth(0.5);
    field->layer().setBorderColor(kFieldBorder);
    field->setLeftView(std::make_shared<ui::View>(Rect{0, 0, 15, frame.size.height}));
    field->setLeftViewMode(ui::TextFieldViewMode::Always);
    return field;
}

}  // namespace

SharePageView::SharePageView(const Rect& frame, const std::string& title, uint64_t videoSize,
                             std::span<const TargetFace> targets)
    : ui::View(frame) {
    const double W = frame.size.width, H = frame.size.height;
    setBackgroundColor(Color::whiteColor());

    SignInViews::addTitle(*this, W, "视频分享", Color::whiteColor(), kTextGrey);
    backButton_ = SignInViews::addBackButton(*this, {10, 20, 60, 44}, "turn_back.png");
    SignInViews::addStatusStrip(*this, W);
    auto rule = std::make_shared<ui::View>(Rect{0, 64, W, 0.5});
    rule->setBackgroundColor(Color::rgb(220, 220, 220));
    addSubview(rule);

    // The small screen gives the cover less room above and below.
    const double previewCentreY = H < 568 ? 64 + 56 + 5 : 64 + 56 + 10;
    // The 200×112 cover is centred on `previewCentreY`. On a tall screen that is 130, so the cover
    // spans y 74 to 186; on a small one it is 125, spanning 69 to 181.
    preImgView_ = std::make_shared<ui::ImageView>(Rect{W / 2 - 100, previewCentreY - 56, 200, 112});
    preImgView_->setAccessibilityIdentifier("coverPreview");
    addSubview(preImgView_);
    const Rect preview = preImgView_->frame();
    // Covers exactly the cover's frame and dims it with 20% black.
    auto shade = std::make_shared<ui::View>(preview);
    shade->setBackgroundColor(Color::rgb(0, 0, 0, 0.2));
    addSubview(shade);

    // A 90×30 pill centred on the cover; it stays hidden until the page shows a paused upload.
    resumeBtn_ = std::make_shared<ui::Button>(Rect{W / 2 - 45, previewCentreY - 15, 90, 30});
    resumeBtn_->setAccessibilityIdentifier("resumeButton");
    resumeBtn_->setTitle(kResumeTitle, ui::ControlStateNormal);
    resumeBtn_->setTitleColor(kBlue, ui::ControlStateNormal);
    resumeBtn_->titleLabel()->setFont(ui::Font::systemFont(14));
    resumeBtn_->setBackgroundColor(Color::whiteColor());
    resumeBtn_->layer().setCornerRadius(15);
    resumeBtn_->setHidden(true);
    addSubview(resumeBtn_);

    const double previewBottom = preview.maxY();
    const std::string size = DiskSpaceTool::humanReadableStringFromBytes(videoSize);
    addSubview(makeLabel({0, previewBottom, W, 21}, "视频大小：" + size, 12, kTextGrey, ui::TextAlignment::Center));
    // Over the size while an upload runs: the part stored so far, then the whole.
    isUploadSizeBg_ = std::make_shared<ui::View>(Rect{0, previewBottom, W, 21});
    isUploadSizeBg_->setBackgroundColor(Color::whiteColor());
    isUploadSizeBg_->setHidden(true);
    // The uploaded part is right-aligned and ends at the centre, and the total starts there
    // left-aligned, so the two read as one text like "12M/30M". "0M" stays until the page sets a
    // value.
    isUploadSize_ = makeLabel({W / 2 - 100, 0, 100, 21}, "0M", 12, kBlue, ui::TextAlignment::Right);
    isUploadSize_->setAccessibilityIdentifier("uploadedSize");
    isUploadSizeBg_->addSubview(isUploadSize_);
    isUploadSize2_ = makeLabel({W / 2, 0, 100, 21}, "/" + size, 12, kTextGrey, ui::TextAlignment::Left);
    isUploadSizeBg_->addSubview(isUploadSize2_);
    addSubview(isUploadSizeBg_);

    // The field sits 30 points under the size line's top: the 21-point line plus a 9-point gap.
    videoTitle_ = makeField({0, previewBottom + 30, W, 40}, "请输入视频标题", kTextGrey);
    videoTitle_->setAccessibilityIdentifier("titleField");
    videoTitle_->setText(title);
    addSubview(videoTitle_);

    // The game is picked, never typed: the search button lies over the field.
    videoType_ = makeField({0, videoTitle_->frame().maxY() - 1, W, 40}, "请选择游戏名称", Color::rgb(80, 80, 80));
    videoType_->setAccessibilityIdentifier("gameField");
    videoType_->setUserInteractionEnabled(false);
    addSubview(videoType_);
    const Rect game = videoType_->frame();
    const double gameMiddle = game.origin.y + game.size.height / 2;

    // The 240-wide button ends 4 points before a point 124 from the field's right edge. With W =
    // 375 it spans x 131 to 371, so taps on the field's right part reach it.
    searchBtn_ = std::make_shared<ui::Button>(Rect{game.maxX() - 124 - 120, gameMiddle - 15, 240, 30});
    searchBtn_->setAccessibilityIdentifier("searchGameButton");
    addSubview(searchBtn_);
    // The square arrow's side is the field height minus 28 (12 for the 40-point field), and it is
    // centred 26 points in from the right edge.
    const double arrowSide = game.size.height - 28;
    auto arrow = std::make_shared<ui::ImageView>(
        Rect{game.maxX() - 26 - arrowSide / 2, gameMiddle - arrowSide / 2, arrowSide, arrowSide});
    arrow->setImage(ui::Image::named("icon_dropdown.png"));
    addSubview(arrow);

    // The grey background runs from the game field's bottom to the view's bottom, behind the
    // targets.
    auto lower = std::make_shared<ui::View>(Rect{0, game.maxY(), W, H - game.maxY()});
    lower->setBackgroundColor(kLowerGrey);
    addSubview(lower);
    shareLable_ = makeLabel({20, game.maxY() + 5, 100, 21}, "分享至:", 12, Color::black(), ui::TextAlignment::Left);
    addSubview(shareLable_);
    // Buttons are added in index order, which `addShareButton` relies on for the second row.
    for (size_t index = 0; index < targets.size(); ++index) addShareButton(int(index), targets[index]);

    addUploadingOverlay();
    addGameKindList();
}

void SharePageView::addShareButton(int index, const TargetFace& face) {
    const double W = bounds().size.width, H = bounds().size.height;
    // Buttons are 40 points square on short screens and 50 otherwise.
    const double side = H < 568 ? 40 : 50;
    auto button = std::make_shared<ui::Button>(Rect{0, 0, side, side});
    button->setAccessibilityIdentifier("shareTarget" + std::to_string(index));
    button->setTag(index);
    auto picture = ui::Image::named(face.picture);
    button->setImage(picture, ui::ControlStateNormal);
    button->setImage(picture, ui::ControlStateSelected);

    // Two rows of three.
    const double centreY = index < 3 ? shareLable_->frame().maxY() + (H >= 568 ? 35 : 20)
                                     : collectionY_ + side / 2 + 10;
    // Column centres are `36 + side` apart. With side 50 and W = 375 they fall at 101, 187.5 and
    // 274, and the column is picked by `index % 3`.
    const double offset = 36 + side;
    const double centreX = index % 3 == 0 ? W / 2 - offset : index % 3 == 1 ? W / 2 : W / 2 + offset;
    button->setCenter({centreX, centreY});
    addSubview(button);

    // The 100-wide caption is centred under its button. Its top is the button's bottom minus 0.5,
    // so the 21-point label's centre lies 10 points below the button.
    auto caption = makeLabel({centreX - 50, button->frame().maxY() + 10 - 10.5, 100, 21}, face.caption, 12,
                             kTextGrey, ui::TextAlignment::Center);
    addSubview(caption);
    // Every first-row caption has the same bottom, so the last one written gives the second row
    // its base.
    if (index < 3) collectionY_ = caption->frame().maxY();
    shareBtns_.push_back(std::move(button));
}

void SharePageView::addUploadingOverlay() {
    const double W = bounds().size.width, H = bounds().size.height;
    // Starts at the game field's bottom, over the targets, and stays hidden until the page shows
    // an upload.
    tipsBg_ = std::make_shared<ui::View>(Rect{0, videoType_->frame().maxY(), W, H - videoTitle_->frame().origin.y});
    tipsBg_->setAccessibilityIdentifier("uploadingOverlay");
    tipsBg_->setBackgroundColor(Color::rgb(0, 0, 0, 0.8));
    tipsBg_->setHidden(true);
    addSubview(tipsBg_);

    // A full-width, 24-point bar at the overlay's top that shows its own text; the page drives its
    // value.
    progressView_ = std::make_shared<ui::ProgressView>(Rect{0, 0, W, 24});
    progressView_->setAccessibilityIdentifier("uploadProgress");
    progressView_->setBackgroundColor(Color::whiteColor());
    progressView_->setProgressTintColor(Color::rgb(110, 194, 241));
    progressView_->setStroke(Color::clear(), 0);
    progressView_->setBorderRadius(0);
    progressView_->setShowsText(true);
    progressView_->setProgress(0);
    tipsBg_->addSubview(progressView_);

    const Rect bar = progressView_->frame();
    // The 30×30 button is centred 25 points in from the bar's right edge and 2 below its middle.
    // For the 24-point bar that gives y -1 to 29, and the icon is inset 2 points inside it.
    pauseBtn_ = std::make_shared<ui::Button>(Rect{bar.maxX() - 25 - 15, bar.size.height / 2 + 2 - 15, 30, 30});
    pauseBtn_->setAccessibilityIdentifier("pauseButton");
    auto pauseImage = std::make_shared<ui::ImageView>(Rect{2, 2, 26, 26});
    pauseImage->setImage(ui::Image::named("icon_shutdown.png"));
    pauseBtn_->addSubview(pauseImage);
    tipsBg_->addSubview(pauseBtn_);

    auto text = makeLabel({20, 40, W - 40, 60}, "正在努力上传视频中，请勿退出Vistrel。上传的同时您还可以：", 14,
                          Color::whiteColor(), ui::TextAlignment::Left);
    text->setNumberOfLines(3);
    text->setLineSpacing(8);
    // Sized after the line count and spacing are set, so the button below follows the text's real
    // height.
    text->sizeToFit();
    tipsBg_->addSubview(text);

    // The button is centred 40 points under the text's bottom.
    greatVideosBtn_ = std::make_shared<ui::Button>(Rect{W / 2 - 60, text->frame().maxY() + 40 - 15, 120, 30});
    greatVideosBtn_->setAccessibilityIdentifier("greatVideosButton");
    greatVideosBtn_->setTitle("观看精彩视频", ui::ControlStateNormal);
    greatVideosBtn_->setTitleColor(Color::rgb(42, 131, 255), ui::ControlStateNormal);
    greatVideosBtn_->setTitleColor(Color::rgb(60, 60, 60), ui::ControlStateHighlighted);
    greatVideosBtn_->titleLabel()->setFont(ui::Font::systemFont(14));
    greatVideosBtn_->setBackgroundColor(Color::whiteColor());
    greatVideosBtn_->layer().setBorderWidth(0.5);
    greatVideosBtn_->layer().setBorderColor(Color::whiteColor());
    greatVideosBtn_->layer().setCornerRadius(15);
    tipsBg_->addSubview(greatVideosBtn_);
}

void SharePageView::addGameKindList() {
    const Rect game = videoType_->frame();
    // The list is as wide as the game field, sits directly under it and is 80 points tall. It does
    // not clip, so the shadow drawn from its bounds shows outside it.
    dropTabelView_ = std::make_shared<ui::TableView>(Rect{0, game.maxY(), game.size.width, 80}, ui::TableViewStyle::Plain);
    dropTabelView_->setAccessibilityIdentifier("gameKindList");
    dropTabelView_->setBackgroundColor(Color::clear());
    dropTabelView_->setClipsToBounds(false);
    dropTabelView_->layer().setShadowColor(Color::gray());
    dropTabelView_->layer().setShadowOpacity(0.3);
    dropTabelView_->layer().setShadowOffset({0, 1});
    dropTabelView_->layer().setShadowRadius(1);
    dropTabelView_->layer().setShadowPath(ui::BezierPath::withRect(dropTabelView_->bounds()));
    dropTabelView_->setSeparatorInset({});
    dropTabelView_->setScrollEnabled(false);
    dropTabelView_->setHidden(true);
    addSubview(dropTabelView_);
}

std::shared_ptr<ui::TableViewCell> SharePageView::gameKindCell(ui::TableView& table, const std::string& text) {
    // Cells are reused under "dropCell" or created when the table holds none. Every property is
    // set on each call, so a reused cell never keeps another row's text.
    auto cell = table.dequeueReusableCellWithIdentifier("dropCell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "dropCell");
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->textLabel()->setText(text);
    cell->textLabel()->setFont(ui::Font::systemFont(14));
    cell->textLabel()->setTextColor(kBlue);
    cell->setBackgroundColor(kLowerGrey);
    cell->setSeparatorInset({});
    return cell;
}

void SharePageView::touchesEnded(ui::Touch& touch) {
    // The base handling runs first. Editing then ends unless the title field is set to exclusive
    // touch.
    ui::View::touchesEnded(touch);
    if (!videoTitle_->isExclusiveTouch()) endEditing(true);
}
