/*
 * Lays out the rotate button's title and picture side by side within its content rect, and drops
 * the pressed look by ignoring highlight changes.
 */
#include "library/editor/VideoEditorRotateBtn.h"

#include <algorithm>

VideoEditorRotateBtn::VideoEditorRotateBtn(const ui::Rect& frame) : ui::Button(frame) {
    imageView()->setContentMode(ui::ContentMode::ScaleToFill);
    titleLabel()->setFont(ui::Font::systemFont(12));
    titleLabel()->setTextAlignment(ui::TextAlignment::Center);
}

ui::Rect VideoEditorRotateBtn::titleRectForContentRect(const ui::Rect& contentRect) const {
    // The title gets whatever width the picture leaves, never below zero. A 65-point content rect
    // leaves it 25 points.
    return {contentRect.minX(), contentRect.minY(), std::max(0.0, contentRect.width() - kImageWidth),
            contentRect.height()};
}

ui::Rect VideoEditorRotateBtn::imageRectForContentRect(const ui::Rect& contentRect) const {
    return {contentRect.minX() + contentRect.width() - kImageWidth, contentRect.minY(), kImageWidth,
            contentRect.height()};
}

void VideoEditorRotateBtn::setHighlighted(bool) {}
