/*
 * Runs the arc_estimate controller on made-up sensor rows and checks its printed trace, its log
 * and the wheel speeds it sent. Each row gives two wheel angles and a GPS position for one
 * simulator step. The controller drives at fixed speeds until the counts reach 3335 and 3981, then
 * estimates the arc driven from the GPS and prints corrected targets. Each run has its own
 * directory, which keeps one run's files from being read as another's.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "odometry_run.hpp"

namespace {

using namespace odometry_testing;
using testing_support::split_lines;
using testing_support::TempDir;

// Counts and GPS x, y of one step.
std::vector<double> step(int countL, int countR, double gpsX = 0.0, double gpsY = 0.0) {
    // The order must match the replay columns: left angle, right angle, then gps[0] to gps[2].
    return {angle_of(countL), angle_of(countR), gpsX, gpsY, 0.0};
}

TEST(ArcEstimate, DrivesOpenLoopAndEstimatesTheArcAtTheStop) {
    TempDir dir;
    const ControllerRun run = run_controller(
        dir, arcEstimate,
        {step(0, 0), step(1000, 1194, 0.13, 0.03), step(3335, 3980, 0.29, 0.29),
         step(3335, 3981, 0.3, 0.3), step(3340, 3990, 0.31, 0.31), step(3341, 3991)});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    // Counts of 3335 and 3980 leave the right wheel one short, so the run goes on; 3981 ends it.
    // The two rows after that add neither trace nor log rows.
    EXPECT_EQ(
        run.result.out,
        arcEstimate.startUp +
            "\n"
            "countL = 0, countR = 0 thetaRob = 0.000000, dsL = 0.000000, dsR = 0.000000\n"
            "\n"
            "countL = 1000, countR = 1194 thetaRob = 26.986200, dsL = 0.128805, dsR = 0.153794\n"
            "\n"
            "countL = 3335, countR = 3980 thetaRob = 89.974500, dsL = 0.429566, dsR = 0.512645\n"
            "\n"
            "countL = 3335, countR = 3981 thetaRob = 89.986800, dsL = 0.429566, dsR = 0.512774\n"
            "Estimate of: radius = 0.300000, angle = 90.000000\n"
            "nL_new = 3335.365854, nR_new = 3981.707317\n");
    // Columns: perceived x, y, GPS x, y.
    EXPECT_EQ(run.log,
              "A = [\n"
              "0.000000 , 0.000000 , 0.000000 , 0.000000\n"
              "0.136133 , 0.032665 , 0.130000 , 0.030000\n"
              "0.300000 , 0.299866 , 0.290000 , 0.290000\n"
              "0.300000 , 0.299931 , 0.300000 , 0.300000\n" +
                  arcEstimate.footer);
    // The same fixed speeds whatever the counts, then rest from the stop on.
    const std::string running = "left 1.047836, right 1.250890";
    const std::string rest = "left 0.000000, right 0.000000";
    // Seven entries for six rows, because the first holds the speeds sent before the first step.
    EXPECT_EQ(run.wheels,
              (std::vector<std::string>{rest, running, running, running, rest, rest, rest}));
}

// The radius is the distance of the stop from the nominal centre (0, 0.3), and the angle is taken
// round that centre. Stopping at (0.2, 0.1) gives sqrt(0.04 + 0.04) = 0.282843 and 45 degrees.
// Half the wanted 90 degrees doubles both targets, and the short radius raises them further, on
// the left from 3335.365854 to 7114.586623.
TEST(ArcEstimate, CorrectsTheTargetsByTheRadiusAndAngleDriven) {
    const struct {
        double gpsX, gpsY;
        const char* estimate;
        const char* targets;
    } cases[] = {
        {0.3, 0.3, "radius = 0.300000, angle = 90.000000", "3335.365854, nR_new = 3981.707317"},
        {0.28, 0.31, "radius = 0.280179, angle = 92.045408", "3514.323190, nR_new = 4146.301826"},
        {0.31, 0.27, "radius = 0.311448, angle = 84.472460", "3410.338311, nR_new = 4098.973776"},
        {0.2, 0.1, "radius = 0.282843, angle = 45.000000", "7114.586623, nR_new = 8407.269550"},
        // Stopped on the nominal centre: the radius factor is infinite, and so are the targets.
        {0.0, 0.3, "radius = 0.000000, angle = 90.000000", "inf, nR_new = inf"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const ControllerRun run =
            run_controller(dir, arcEstimate, {step(3335, 3981, c.gpsX, c.gpsY)});
        const auto lines = split_lines(run.result.out);
        // Three start-up lines, a blank, the trace line, then the estimate and the targets.
        ASSERT_EQ(lines.size(), 7u) << run.result.out;
        EXPECT_EQ(lines[5], std::string("Estimate of: ") + c.estimate) << c.gpsX << " " << c.gpsY;
        EXPECT_EQ(lines[6], std::string("nL_new = ") + c.targets) << c.gpsX << " " << c.gpsY;
    }
}

// A wheel turned back counts negative, so it never reaches its target and the run goes on.
TEST(ArcEstimate, ABackwardsWheelReachesNoTarget) {
    TempDir dir;
    const ControllerRun run = run_controller(dir, arcEstimate, {step(-1, 4000), step(4000, -1)});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    const auto lines = split_lines(run.result.out);
    // Again seven lines, but here the last two are a blank and the second trace line, so no
    // estimate was printed.
    ASSERT_EQ(lines.size(), 7u) << run.result.out;
    EXPECT_EQ(lines[4],
              "countL = -1, countR = 4000 thetaRob = 49.187700, dsL = -0.000129, dsR = 0.515221");
    EXPECT_EQ(lines[6],
              "countL = 4000, countR = -1 thetaRob = 49.187700, dsL = 0.515221, dsR = -0.000129");
    ASSERT_EQ(run.wheels.size(), 3u);
    EXPECT_EQ(run.wheels[2], "left 1.047836, right 1.250890");
    EXPECT_EQ(log_rows(run.log),
              (std::vector<std::string>{"0.227056 , 0.103925 , 0.000000 , 0.000000",
                                        "0.227056 , 0.103925 , 0.000000 , 0.000000"}));
}

}  // namespace
