/*
 * Pins the wheel control to worked figures: two encoder counts and the previous error go in, and
 * the ratio, error and two wheel speeds that come out are compared as text of six decimals. The
 * quotient's precision and the speed limit are checked by exact equality instead.
 */
#include "ratio_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

std::string printed(const RatioControl& c) {
    char text[128];
    std::snprintf(text, sizeof text, "%f %f %f %f", c.actualRatio, c.error, c.omegaL, c.omegaR);
    return text;
}

// Counts 18 and 21 give 18 / 21 = 0.857143, an error of -0.019471, which takes 0.292059 from the
// left speed and adds it to the right. Counts 20 and 20 still give the starting values.
TEST(RatioControl, CorrectsBothWheelsByTheErrorAndItsChange) {
    const struct {
        int countL, countR;
        double prevError;
        const char* printed;
    } cases[] = {
        {0, 0, 0.0, "0.837672 0.000000 1.000000 1.193784"},
        {20, 20, 0.0, "0.837672 0.000000 1.000000 1.193784"},
        {18, 21, 0.0, "0.857143 -0.019471 0.707941 1.485843"},
        {100, 120, 0.0, "0.833333 0.004339 1.065085 1.128700"},
        {100, 120, 0.004, "0.833333 0.004339 1.085085 1.108700"},
        {3335, 3981, 0.0, "0.837729 -0.000057 0.999146 1.194638"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printed(ratio_control(c.countL, c.countR, c.prevError)), c.printed)
            << c.countL << " " << c.countR << " " << c.prevError;
    }
}

TEST(RatioControl, FormsTheQuotientInSinglePrecision) {
    EXPECT_EQ(ratio_control(100, 120, 0.0).actualRatio, 0.8333333134651184);
    EXPECT_EQ(ratio_control(3335, 3981, 0.0).actualRatio, 0.8377292156219482);
    // A negative count is a negative quotient, not a huge one.
    EXPECT_EQ(ratio_control(-1, 3981, 0.0).actualRatio, static_cast<double>(-1.0f / 3981.0f));
}

// The limit itself passes; the next double beyond it already becomes 5.652, nine tenths of 6.28,
// with its sign kept.
TEST(LimitSpeed, ReplacesOnlySpeedsBeyondTheLimit) {
    const struct {
        double speed, limited;
    } cases[] = {
        {6.28, 6.28},
        {-6.28, -6.28},
        {0.0, 0.0},
        {-3.5, -3.5},
        {std::nextafter(6.28, 7.0), 5.652},
        {std::nextafter(-6.28, -7.0), -5.652},
        {6.29, 5.652},
        {-7.0, -5.652},
        {INFINITY, 5.652},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(limit_speed(c.speed), c.limited) << c.speed;
    }
}

}  // namespace
