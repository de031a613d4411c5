#pragma once
// The colours of the community lists.

#include "ui/Color.h"

namespace community {

inline const ui::Color kTitleColor = ui::Color::rgb(37, 37, 37);
// A tapped video's title, until the press look goes 0.2 s later.
inline const ui::Color kTappedTitleColor = ui::Color::rgb(81, 147, 255);
inline const ui::Color kCoverBorderColor = ui::Color::rgb(200, 200, 200);
// A tapped "more" button's background, until the press look goes.
inline const ui::Color kTappedMoreColor = ui::Color::rgb(245, 245, 245);
// How long a tap's look stays before it is restored.
inline constexpr double kTapFeedbackSeconds = 0.2;

}  // namespace community
