/*
 * Checks the helpers for screen geometry and boolean text on fixed values.
 */
#include "ui/kit/ScreenHelpers.h"

#include <gtest/gtest.h>

TEST(ScreenHelpers, ScreenContainingPrefersLargestOverlapFirstOnTies)
{
    const QList<QRectF> screens{QRectF(0, 0, 100, 100), QRectF(100, 0, 100, 100)};
    // Spans x 90 to 120: 10 on the first screen, 20 on the second.
    EXPECT_EQ(screenContaining(QRectF(90, 0, 30, 10), screens), 1);
    EXPECT_EQ(screenContaining(QRectF(500, 500, 10, 10), screens), 0);
    EXPECT_FALSE(screenContaining(QRectF(0, 0, 1, 1), {}));
    EXPECT_EQ(offsetPoint({10, 10}, {1, 1}, {3, 4}), QPointF(8, 7));
    // 800 - 10 - 30 = 760.
    EXPECT_EQ(flipToTopLeftCoordinates(QRectF(5, 10, 20, 30), 800), QPointF(5, 760));
    EXPECT_TRUE(boolValue("YES"));
    EXPECT_TRUE(boolValue("  12"));
    EXPECT_FALSE(boolValue("no"));
    EXPECT_FALSE(boolValue("000"));
}
