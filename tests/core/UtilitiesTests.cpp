/*
 * Pins down which texts count as integers and how seconds become unsigned nanoseconds.
 */
#include "core/Utilities.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(IsInteger, Table)
{
    struct Case {
        const char* text;
        bool integer;
    };
    // The longest accepted values are the two ends of the signed 64-bit range; twenty nines
    // overflow it and are refused.
    for (auto c : {Case{"12", true}, Case{"-3", true}, Case{"+7", true}, Case{"", false}, Case{"+", false},
                   Case{"1.5", false}, Case{" 4", false}, Case{"99999999999999999999", false},
                   Case{"9223372036854775807", true}, Case{"-9223372036854775808", true}, Case{"1a", false}}) {
        EXPECT_EQ(isInteger(c.text), c.integer) << c.text;
    }
}

TEST(SecondsToNanoseconds, Values)
{
    EXPECT_EQ(secondsToNanoseconds(0.25), 250'000'000u);
    EXPECT_EQ(secondsToNanoseconds(1), 1'000'000'000u);
    // A negative time gives zero instead of wrapping round.
    EXPECT_EQ(secondsToNanoseconds(-5), 0u);
}
