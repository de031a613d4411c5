/*
 * Checks text measurement and label layout with the system font: full-width CJK glyphs, wrapping
 * to a width and a line limit, label fitting and vertical centring, kerning and line spacing, and
 * coloured ranges given in characters and mapped to UTF-8 byte offsets.
 */
#include "UiTestSupport.h"
#include "ui/Label.h"
#include "ui/TextLayout.h"

#include <cmath>

using namespace ui;

namespace {

class TextTest : public uitest::UiTest {};

TEST_F(TextTest, ChineseCharactersMeasureFullWidth) {
    TextStyle style;
    style.font = Font::systemFont(17);
    Size four = measureText("视频管理", style, {});
    // Each CJK glyph of the font is one em wide.
    EXPECT_NEAR(four.width, 4 * 17, 2);
    EXPECT_GE(four.height, 17);
    EXPECT_LE(four.height, 17 * 1.6);
    Size eight = measureText("视频管理视频管理", style, {});
    EXPECT_NEAR(eight.width, 2 * four.width, 2);
    // Latin text is narrower than the same count of Chinese characters.
    EXPECT_LT(measureText("abcd", style, {}).width, four.width);
    style.font = Font::boldSystemFont(17);
    // Bold "abcd" is at least as wide as the same text in the default style.
    EXPECT_GE(measureText("abcd", style, {}).width, measureText("abcd", TextStyle{}, {}).width);
}

TEST_F(TextTest, ChineseTextWrapsWithinTheWidthAndStopsAtTheLineLimit) {
    TextStyle style;
    style.font = Font::systemFont(16);
    style.numberOfLines = 0;
    style.lineBreakMode = LineBreakMode::WordWrap;
    const std::string text = "录制的视频已经保存到视频管理中了哦请查看";  // 20 characters, no spaces
    Size one = measureText("录", style, {});
    Size wrapped = measureText(text, style, {100, 0});
    EXPECT_LE(wrapped.width, 100);
    // 6 characters of 16 fit in 100 points: 20 characters take 4 lines.
    EXPECT_NEAR(wrapped.height, 4 * one.height, 4);
    style.numberOfLines = 2;
    // A limit of two lines caps the height at two lines even though the text needs four.
    EXPECT_NEAR(measureText(text, style, {100, 0}).height, 2 * one.height, 3);
}

TEST_F(TextTest, LabelFitsItsTextAndCentresItVertically) {
    auto label = add<Label>(Rect{0, 0, 200, 100});
    label->setText("横屏录制");
    label->setFont(Font::systemFont(16));
    Size fit = label->sizeThatFits({});
    // Four characters at 16 points measure about 64 wide.
    EXPECT_NEAR(fit.width, 64, 2);
    Rect text = label->textRectForBounds(label->bounds());
    // In a 100-point-high label the text rect is centred at y 50.
    EXPECT_NEAR(text.midY(), 50, 0.5);
    label->sizeToFit();
    EXPECT_EQ(label->size(), fit);
    // A one-line label measures its whole text; the bounds truncate it when drawn.
    label->setText("一二三四五六七八九十一二三四五六七八九十");
    EXPECT_GT(label->sizeThatFits({50, 0}).width, 50);
}

TEST_F(TextTest, KerningWidensEachCharacterAndLineSpacingOpensTheLines) {
    // A "NewVersion" line: 19 characters, kerning 1, and line spacing 5 since it wraps.
    const std::string line = "修复了部分机型录屏时声音和画面不同步的问题";
    auto label = add<Label>(Rect{0, 0, 200, 0});
    label->setFont(Font::systemFont(15));
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::WordWrap);
    label->setText("录屏设置");
    double plainWidth = label->sizeThatFits({0, 0}).width;
    label->setKerning(1);
    EXPECT_NEAR(label->sizeThatFits({0, 0}).width, plainWidth + 4, 1) << "one point after each of 4 characters";
    label->setText(line);
    EXPECT_DOUBLE_EQ(label->kerning(), 1) << "the spacing outlives a new text";
    Size tight = label->sizeThatFits({200, 0});
    label->setLineSpacing(5);
    Size spaced = label->sizeThatFits({200, 0});
    // The line count is estimated by dividing the unspaced height by one line height and rounding.
    int lines = int(std::lround(tight.height / Font::systemFont(15).lineHeight()));
    ASSERT_GE(lines, 2);
    // With spacing 5 and n lines the height grows by 5 × (n − 1), and the width does not change.
    EXPECT_NEAR(spaced.height - tight.height, 5 * (lines - 1), 1) << "spacing goes between lines only";
    EXPECT_EQ(spaced.width, tight.width);
}

TEST_F(TextTest, ColouredRangesCountCharactersNotBytes) {
    const std::string text = "上传a成功";
    // Character ranges map to byte ranges: each CJK character is three bytes and "a" one, 13 bytes
    // in all.
    EXPECT_EQ(utf8ByteRange(text, 0, 2), (std::pair<size_t, size_t>{0, 6}));
    EXPECT_EQ(utf8ByteRange(text, 2, 1), (std::pair<size_t, size_t>{6, 7}));
    // A count running past the end is clipped to the text's last byte, 13.
    EXPECT_EQ(utf8ByteRange(text, 3, 10), (std::pair<size_t, size_t>{7, 13}));
    // A start past the end gives an empty range at byte 13.
    EXPECT_EQ(utf8ByteRange(text, 9, 1), (std::pair<size_t, size_t>{13, 13}));
    auto label = add<Label>(Rect{0, 0, 200, 30});
    label->setText(text);
    label->setColoredRanges({{0, 2, Color::red()}});
    EXPECT_EQ(label->coloredRanges().size(), 1u);
    // New text drops the coloured ranges set for the old text.
    label->setText("新的");
    EXPECT_TRUE(label->coloredRanges().empty());
}

}  // namespace
