/*
 * Checks a polled interval timer, an interpolating table lookup and the conversion of a compass
 * vector to a bearing. The timer keeps its state in the globals timerRestart, timerMark and
 * timerElapsed, so its tests set the first before polling and read the last after each call. Time
 * and compass values come from the fake controller.
 */
#include "spare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fake_controller.hpp"

namespace {

TEST(IntervalTimer, RaisesEveryFifthStepBecauseTheCallAfterARaiseRestarts) {
    fake_controller::reset();
    timerRestart = true;
    timerMark = 0.0;
    std::vector<int> raisedAtMs;
    // The call at 32 ms takes its mark there. At 128 ms only 96 ms have passed; at 160 ms it is
    // 128 ms, over the 100 ms interval, so the timer raises. The call at 192 ms sets the next
    // mark, which leads to 320.
    for (int ms = 32; ms <= 512; ms += 32) {
        fake_controller::time = ms / 1000.0;  // as the simulator counts it
        interval_timer(0.1);
        if (timerElapsed) {
            raisedAtMs.push_back(ms);
        }
    }
    EXPECT_EQ(raisedAtMs, (std::vector<int>{160, 320, 480}));
}

TEST(IntervalTimer, NeedsStrictlyMoreThanTheInterval) {
    fake_controller::reset();
    timerRestart = true;
    fake_controller::time = 1.0;
    interval_timer(0.5);
    // 1.5 - 1.0 is exactly 0.5 in binary, so equality is really tested here.
    fake_controller::time = 1.5;
    interval_timer(0.5);
    EXPECT_FALSE(timerElapsed);
    fake_controller::time = 1.5000001;
    interval_timer(0.5);
    EXPECT_TRUE(timerElapsed);
}

TEST(TableLookup, InterpolatesTheDistanceTable) {
    // A reading of 100 lies 32.81 / 36.90 of the way from 67.19 to 104.09, so the value falls from
    // 0.07 towards 0.06 by that share, to about 0.0611. Readings outside the table, and NaN, give
    // -1.
    const struct {
        double reading;
        double value;
    } cases[] = {
        {67.19, 0.07},
        {100, 0.06110840108401084},
        {104.09, 0.06},  // an inner breakpoint belongs to the lower segment
        {500, 0.017331127653708298},
        {1000, 0.012694087968802436},
        {2000, 0.005998427437471918},
        {4095, 0},
        {67.18, -1.0},
        {4095.000001, -1.0},
        {-5, -1.0},
        {NAN, -1.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table_lookup(distanceTable, c.reading), c.value) << "reading " << c.reading;
    }
}

TEST(TableLookup, OnlyRisingNeighboursHoldAReading) {
    LookupTable falling{};
    for (std::size_t i = 0; i < falling.size(); ++i) {
        // Readings run 1000, 900, 800 and so on, so no entry is followed by a higher one and even
        // the exact entry 1000 finds no segment.
        falling[i] = {1000.0 - 100.0 * static_cast<double>(i), static_cast<double>(i)};
    }
    for (const double reading : {100.0, 450.0, 999.0, 1000.0}) {
        EXPECT_EQ(table_lookup(falling, reading), -1.0) << reading;
    }
}

TEST(TableLookup, AZeroWidthSegmentGivesItsFirstValue) {
    LookupTable steps = distanceTable;
    steps[2].reading = steps[1].reading;  // 104.09 twice: 0.06, then 0.05
    // Entries 1 and 2 both match now. The earlier value has to win, and the zero width must not
    // lead to a NaN.
    EXPECT_EQ(table_lookup(steps, 104.09), 0.06);
    EXPECT_FALSE(std::isnan(table_lookup(steps, 104.09)));
}

// The bearing stays below 360: with z at -1, an x of either 0.0 or -0.0 must give 0.
TEST(CompassBearing, TurnsComponentsZeroAndTwoIntoDegrees) {
    const struct {
        double x, z, bearing;
    } cases[] = {
        {0, 1, 180}, {1, 0, 270}, {0, -1, 0}, {-1, 0, 90}, {-0.0, -1, 0},
    };
    for (const auto& c : cases) {
        fake_controller::compass = {c.x, 0.0, c.z};
        EXPECT_EQ(compass_bearing(1), c.bearing) << c.x << ", " << c.z;
    }
    fake_controller::compass = {NAN, 0.0, 1.0};
    EXPECT_TRUE(std::isnan(compass_bearing(1)));
    fake_controller::noValues = true;  // no compass of that tag
    EXPECT_TRUE(std::isnan(compass_bearing(0)));
    fake_controller::reset();
}

}  // namespace
