/*
 * Pins the conversions from raw light readings and wheel angles to exact numbers, including the
 * results for NaN and for values out of range. Most checks pass an argument straight to a
 * function, but the last test goes through the two global wheel angles, which it must set first
 * and put back afterwards. Where printed output matters, the number is also compared as text.
 */
#include "conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "printed.hpp"

namespace {

using testing_support::printed;

TEST(Constants, EqualTheirDerivationToTheLastBit) {
    EXPECT_EQ(lightScale, 0.12208521548040532);
    EXPECT_EQ(radPerCount, 0.00628318530717958);
    // This is radPerCount times 0.0205, so a change to the count size changes it too.
    EXPECT_EQ(metresPerCount, 0.0001288052987971814);
    // The 15-digit pi matters: full pi would give another count size.
    EXPECT_NE(radPerCount, 2 * std::numbers::pi / 1000);
    EXPECT_EQ(printed(metresPerCount), "0.000129");
}

// The line is 500 + (4095 - raw) * lightScale. A raw 4096 gives 500 - 0.122 = 499.878, below the
// value at 4095, which a clamp would have hidden.
TEST(LightInput, FollowsTheLineWithoutClamping) {
    const struct {
        double raw;
        double input;
    } cases[] = {
        {4095, 500.0},
        {0, 999.9389573922598},
        {4096, 499.8779147845196},
        {2047.5, 749.96947869613},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(light_input(c.raw), c.input, 1e-12) << "raw " << c.raw;
    }
    EXPECT_EQ(light_input(4095), 500.0);
    EXPECT_EQ(light_input(0), 999.9389573922598);
    // NaN is unequal to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(light_input(NAN)));
}

// Floats near 1000 lie about 0.00006 apart, so the fifth decimal already differs from the
// double's.
TEST(LightInput, InSinglePrecisionPrintsItsRoundedValue) {
    EXPECT_EQ(printed(static_cast<float>(light_input(0))), "999.938965");
    EXPECT_EQ(printed(light_input(0)), "999.938957");
}

TEST(EncoderCount, RoundsHalfAwayFromZeroAndKeepsTheSign) {
    const struct {
        double angle;
        std::int32_t count;
    } cases[] = {
        {0.0, 0},
        {1.0, 159},
        {2.5 * radPerCount, 3},
        {2.49 * radPerCount, 2},
        {0.5 * radPerCount, 1},
        {-0.5 * radPerCount, -1},
        {-0.003, 0},
        {-0.004, -1},
        {-1.0, -159},
        {1940 * radPerCount, 1940},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encoder_count(c.angle), c.count) << "angle " << c.angle;
    }
}

TEST(EncoderCount, ANegativeCountGivesANegativeDistance) {
    const std::int32_t count = encoder_count(-0.004);
    EXPECT_LT(count, 1939);
    EXPECT_LT(count * metresPerCount, 0.0);
    EXPECT_EQ(1940 * metresPerCount, 0.24988227966653193);
}

// Converting a double outside the integer's range is undefined in C++, so the limits and NaN have
// to be handled before the cast.
TEST(EncoderCount, SaturatesOutsideTheThirtyTwoBitRange) {
    constexpr auto most = std::numeric_limits<std::int32_t>::max();
    constexpr auto least = std::numeric_limits<std::int32_t>::min();
    const struct {
        double angle;
        std::int32_t count;
    } cases[] = {
        {2147483647.0 * radPerCount, most},
        {-2147483648.0 * radPerCount, least},
        {1e12, most},
        {-1e12, least},
        {INFINITY, most},
        {-INFINITY, least},
        {NAN, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encoder_count(c.angle), c.count) << "angle " << c.angle;
    }
}

TEST(EncoderCount, LeftAndRightCountReadTheLastAngles) {
    lastLeftAngle = 1.0;
    lastRightAngle = -0.004;
    EXPECT_EQ(left_count(), 159);
    EXPECT_EQ(right_count(), -1);
    // The angles are globals shared with other tests in the process, so they go back to zero.
    lastLeftAngle = 0.0;
    lastRightAngle = 0.0;
}

}  // namespace
