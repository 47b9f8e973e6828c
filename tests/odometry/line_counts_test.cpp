/*
 * Runs the line_counts controller, which drives both wheels at one fixed speed, rounds the left
 * wheel angle to whole counts and takes its distance from the count. It stops once the count
 * passes 1939, about 0.25 m. The rows hold gps[0] and the wheel angle, and each run is judged by
 * its output, its log and its wheel speeds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "odometry_run.hpp"

namespace {

using namespace odometry_testing;
using testing_support::TempDir;

// These texts must match the form that wheel_command builds, with six decimals, joined in the
// order the motors were set.
const std::string running = "left 0.487805, right 0.487805";
const std::string rest = "left 0.000000, right 0.000000";

// 1939 counts keep it going; the first count above stops it in that step, after its
// trace and row; the footer follows one step later, then only rest.
TEST(LineCounts, StopsOnTheFirstCountAbove1939) {
    TempDir dir;
    const ControllerRun run = run_controller(dir, lineCounts,
                                             {{0.0, 0.0},
                                              {0.01, 2.5 * radPerCount},
                                              {0.02, 2.49 * radPerCount},
                                              {0.25, angle_of(1939)},
                                              {0.2501, angle_of(1940)},
                                              {0.26, angle_of(1950)},
                                              {0.27, angle_of(1960)}});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    // An angle of 2.5 counts is taken as 3 and one of 2.49 as 2, and the distance follows the
    // rounded count: 3 * 0.000128805 = 0.000386. The count may fall from one row to the next.
    EXPECT_EQ(run.result.out,
              "Orig omegaL = omegaR = 0.487805\n"
              "\nCount = 0, Perc dist = 0.000000, actual dist = 0.000000\n"
              "\nCount = 3, Perc dist = 0.000386, actual dist = 0.010000\n"
              "\nCount = 2, Perc dist = 0.000258, actual dist = 0.020000\n"
              "\nCount = 1939, Perc dist = 0.249753, actual dist = 0.250000\n"
              "\nCount = 1940, Perc dist = 0.249882, actual dist = 0.250100\n");
    // Columns: time (s, one step behind the readings), GPS x, perceived distance.
    EXPECT_EQ(run.log,
              "A = [\n"
              "0.000000 , 0.000000 , 0.000000 \n"
              "0.032000 , 0.010000 , 0.000386 \n"
              "0.064000 , 0.020000 , 0.000258 \n"
              "0.096000 , 0.250000 , 0.249753 \n"
              "0.128000 , 0.250100 , 0.249882 \n" +
                  lineCounts.footer);
    EXPECT_EQ(run.wheels, (std::vector<std::string>{rest, running, running, running, running, rest,
                                                    rest, rest}));
}

// A wheel turned back counts negative: a negative distance, and no stop.
TEST(LineCounts, ABackwardsWheelDoesNotStopTheRun) {
    TempDir dir;
    const ControllerRun run =
        run_controller(dir, lineCounts, {{0.0, -0.004}, {-0.01, angle_of(-2000)}});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    // An angle of -0.004 is about -0.64 of a count and rounds to -1, not toward 0. The count of
    // -2000 is beyond 1939 in size, but the limit respects the sign.
    EXPECT_EQ(run.result.out,
              "Orig omegaL = omegaR = 0.487805\n"
              "\nCount = -1, Perc dist = -0.000129, actual dist = 0.000000\n"
              "\nCount = -2000, Perc dist = -0.257611, actual dist = -0.010000\n");
    EXPECT_EQ(log_rows(run.log), (std::vector<std::string>{"0.000000 , 0.000000 , -0.000129 ",
                                                           "0.032000 , -0.010000 , -0.257611 "}));
    EXPECT_EQ(run.wheels, (std::vector<std::string>{rest, running, running}));
}

}  // namespace
