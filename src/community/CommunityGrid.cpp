/*
 * Scales by screen over reference: a 667-point-high screen gives rows of 126 × 667 / 568 ≈ 148
 * points.
 */
#include "community/CommunityGrid.h"

double CommunityGrid::rowHeight(double screenHeight) {
    return screenHeight / kReferenceHeight < 1 ? kRowHeight : kRowHeight * screenHeight / kReferenceHeight;
}

double CommunityGrid::itemWidth(double screenWidth) {
    return screenWidth / kReferenceWidth < 1 ? kItemWidth : kItemWidth * screenWidth / kReferenceWidth;
}
