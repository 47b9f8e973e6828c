/*
 * Runs the line_angle controller, which drives both wheels at one speed and stops once the left
 * wheel angle times 0.0205 reaches 0.5 m. Each row holds gps[0] and the wheel angle. The tests
 * compare the printed trace, the log and the speeds sent, and pin the stop to a single bit of the
 * angle.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "odometry_run.hpp"

namespace {

using namespace odometry_testing;
using testing_support::TempDir;

// The wheel angle whose distance, angle * 0.0205, is exactly 0.5 m, and the one below it.
constexpr double halfMetreAngle = 24.390243902439025;
constexpr double justShortAngle = 24.39024390243902;

// A distance of 0.5 or more stops the run in that step, after its line and row; anything
// short of it, even by one bit, does not.
TEST(LineAngle, StopsAtAPerceivedHalfMetre) {
    // Confirms that the two angles fall on either side of the limit in double arithmetic; without
    // that, the rows would not probe it.
    ASSERT_EQ(halfMetreAngle * 0.0205, 0.5);
    ASSERT_LT(justShortAngle * 0.0205, 0.5);
    TempDir dir;
    const ControllerRun run = run_controller(dir, lineAngle,
                                             {{0.0, 0.0},
                                              {0.1, 0.1 / 0.0205},
                                              {0.45, 0.4999999 / 0.0205},
                                              {0.46, justShortAngle},
                                              {0.47, halfMetreAngle},
                                              {0.48, 25.0},
                                              {0.49, 26.0}});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    // The last three rows print 0.500000 alike, so the distance text cannot show which one reached
    // the limit; the number of lines and the wheel speeds do. The time starts at 0 and grows by
    // 0.032 s a step.
    EXPECT_EQ(run.result.out,
              "speed = 0.070225, omegaL = 3.425596, omegaR = 3.425596\n"
              "\nGPS actual distance moved 0.000000  Perceived distance moved = 0.000000 "
              "Time = 0.000000\n"
              "\nGPS actual distance moved 0.100000  Perceived distance moved = 0.100000 "
              "Time = 0.032000\n"
              "\nGPS actual distance moved 0.450000  Perceived distance moved = 0.500000 "
              "Time = 0.064000\n"
              "\nGPS actual distance moved 0.460000  Perceived distance moved = 0.500000 "
              "Time = 0.096000\n"
              "\nGPS actual distance moved 0.470000  Perceived distance moved = 0.500000 "
              "Time = 0.128000\n");
    EXPECT_EQ(run.log,
              "A = [\n"
              "0.000000 , 0.000000 , 0.000000 \n"
              "0.032000 , 0.100000 , 0.100000 \n"
              "0.064000 , 0.450000 , 0.500000 \n"
              "0.096000 , 0.460000 , 0.500000 \n"
              "0.128000 , 0.470000 , 0.500000 \n" +
                  lineAngle.footer);
    const std::string running = "left 3.425596, right 3.425596";
    const std::string rest = "left 0.000000, right 0.000000";
    // The first entry precedes the first step. Four running entries follow for the rows short of
    // the limit, then rest from the fifth row on.
    EXPECT_EQ(run.wheels, (std::vector<std::string>{rest, running, running, running, running, rest,
                                                    rest, rest}));
}

// Going backwards is a negative distance and never reaches the target.
TEST(LineAngle, ABackwardsWheelDoesNotStopTheRun) {
    TempDir dir;
    // The distance is -30.0 * 0.0205 = -0.615, larger than 0.5 in size, so a limit on the
    // magnitude would stop here.
    const ControllerRun run = run_controller(dir, lineAngle, {{-0.5, -30.0}});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    EXPECT_EQ(log_rows(run.log), (std::vector<std::string>{"0.000000 , -0.500000 , -0.615000 "}));
    ASSERT_EQ(run.wheels.size(), 2u);
    EXPECT_EQ(run.wheels[1], "left 3.425596, right 3.425596");
}

}  // namespace
