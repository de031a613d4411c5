#pragma once
// Golden files for layout and drawing checks. A page's usual check is a text dump of its view tree
// (class, frame, flags and text a line); a picture is kept for what only a picture shows, at most
// one a page. Paths are relative to the source tree; with VISTREL_UPDATE_GOLDEN=1 the check writes
// the golden file from what it got instead of comparing.

#include "ui/Image.h"
#include "ui/View.h"
#include "ui/ViewController.h"

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// The dump of a view's tree, or of a page's root view.
std::string dumpTree(const ui::View& view);
std::string dumpTree(ui::ViewController& page);

// Line by line; a mismatch names the first differing line and writes what came beside the build's
// golden outputs, for a diff.
::testing::AssertionResult matchesGoldenText(const std::string& actual, const std::string& goldenPath);

// Glyph edges and anti-aliasing differ a little between machines and library versions: a few
// pixels may differ, and those only a little.
struct PictureTolerance {
    int channelDelta = 48;          // 0..255: a larger difference in a channel makes a differing pixel
    double differingShare = 0.002;  // the share of pixels that may differ
    double meanDelta = 1.0;         // the mean of the largest channel difference over all pixels
};
::testing::AssertionResult matchesGoldenPicture(const ui::Image& actual, const std::string& goldenPath,
                                                PictureTolerance tolerance = {});

// Where a failed comparison leaves what it got: <build>/golden-actual/<goldenPath>.
std::string actualOutputPath(const std::string& goldenPath);

}  // namespace testsupport
