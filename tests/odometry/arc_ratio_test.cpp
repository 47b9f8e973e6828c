/*
 * Runs the arc_ratio controller on replayed sensor rows and checks its trace, its log and its
 * wheel speeds. At each step the controller compares countL / countR with the wanted 0.837672 and
 * shifts the two speeds by equal amounts in opposite directions, from bases of 1.000000 and
 * 1.193784. The previous error also enters the speeds and the distance sums build up, so changing
 * one row can change the expectations of the rows after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "odometry_run.hpp"

namespace {

using namespace odometry_testing;
using testing_support::TempDir;

// Counts and GPS x, z of one step.
std::vector<double> step(int countL, int countR, double gpsX = 0.0, double gpsZ = 0.0) {
    // The second position goes to gps[2], with gps[1] held at 0, in the order of the replay
    // columns.
    return {angle_of(countL), angle_of(countR), gpsX, 0.0, gpsZ};
}

// Builds the whole expected output: the start-up text, then each line with a blank one before it.
std::string trace(const std::vector<std::string>& lines) {
    std::string text = arcRatio.startUp;
    for (const auto& line : lines) {
        text += "\n" + line + "\n";
    }
    return text;
}

// Leaves the matrix open, since the footer that the test appends starts with the closing bracket.
std::string rows(const std::vector<std::string>& lines) {
    std::string text = "A = [\n";
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text;
}

// From the base speeds through the ratio control to both targets: the derivative term
// acts even while the ratio is not yet measured, and only both targets together stop.
TEST(ArcRatio, ControlsTheRatioAndStopsOnBothTargets) {
    TempDir dir;
    // The ratio is measured at 21 right counts but not at 20: 18 / 21 gives 0.857143, while 10 /
    // 20 is reported as the wanted 0.837672 and not as 0.5. The rows 3335/3980 and 3334/3981 each
    // leave one wheel a single count short, so a target reached in one step is not remembered in
    // the next.
    const ControllerRun run = run_controller(
        dir, arcRatio,
        {step(1, 1), step(2, 2), step(3, 3), step(18, 21), step(10, 20), step(10, 20),
         step(100, 120), step(3335, 3980), step(3334, 3981), step(3335, 3981, 0.3, 0.3),
         step(3340, 3990, 0.31, 0.31), step(3341, 3991, 0.32, 0.32)});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    // At 18 / 21 the error is -0.019471, and 15 times that takes the left speed down by 0.292059
    // to 0.707941 and the right up by as much to 1.485843. In the next step the error is 0, but 5
    // times the previous one still brings the left speed to 0.902647; the step after returns to
    // 1.000000. sumDl adds the distance since the start at each step: counts 1, 2 and 3 make 6
    // counts, 0.000773.
    EXPECT_EQ(run.result.out,
              trace({
                  "countL = 1, countR = 1, actualRatio = 0.837672, error = 0.000000, omegaL = "
                  "1.000000, omegaR = 1.193784, theta = 0.024600, sumDl = 0.000129, sumDr = "
                  "0.000129",
                  "countL = 2, countR = 2, actualRatio = 0.837672, error = 0.000000, omegaL = "
                  "1.000000, omegaR = 1.193784, theta = 0.049200, sumDl = 0.000386, sumDr = "
                  "0.000386",
                  "countL = 3, countR = 3, actualRatio = 0.837672, error = 0.000000, omegaL = "
                  "1.000000, omegaR = 1.193784, theta = 0.073800, sumDl = 0.000773, sumDr = "
                  "0.000773",
                  "countL = 18, countR = 21, actualRatio = 0.857143, error = -0.019471, omegaL = "
                  "0.707941, omegaR = 1.485843, theta = 0.479700, sumDl = 0.003091, sumDr = "
                  "0.003478",
                  "countL = 10, countR = 20, actualRatio = 0.837672, error = 0.000000, omegaL = "
                  "0.902647, omegaR = 1.291137, theta = 0.369000, sumDl = 0.004379, sumDr = "
                  "0.006054",
                  "countL = 10, countR = 20, actualRatio = 0.837672, error = 0.000000, omegaL = "
                  "1.000000, omegaR = 1.193784, theta = 0.369000, sumDl = 0.005667, sumDr = "
                  "0.008630",
                  "countL = 100, countR = 120, actualRatio = 0.833333, error = 0.004339, omegaL "
                  "= 1.065085, omegaR = 1.128700, theta = 2.706000, sumDl = 0.018548, sumDr = "
                  "0.024087",
                  "countL = 3335, countR = 3980, actualRatio = 0.837940, error = -0.000267, "
                  "omegaL = 1.017684, omegaR = 1.176100, theta = 89.974500, sumDl = 0.448114, "
                  "sumDr = 0.536732",
                  "countL = 3334, countR = 3981, actualRatio = 0.837478, error = 0.000194, "
                  "omegaL = 1.001577, omegaR = 1.192208, theta = 89.974500, sumDl = 0.877551, "
                  "sumDr = 1.049506",
                  "countL = 3335, countR = 3981, actualRatio = 0.837729, error = -0.000057, "
                  "omegaL = 1.000117, omegaR = 1.193667, theta = 89.986800, sumDl = 1.307116, "
                  "sumDr = 1.562279",
              }));
    // Columns: perceived x, y, GPS z, GPS x, ratio, error, both speeds as sent.
    EXPECT_EQ(run.log,
              rows({
                  "0.000129 , 0.000000 , 0.000000 , 0.000000, 0.837672 , 0.000000 , 1.000000, "
                  "1.193784",
                  "0.000258 , 0.000000 , 0.000000 , 0.000000, 0.837672 , 0.000000 , 1.000000, "
                  "1.193784",
                  "0.000386 , 0.000000 , 0.000000 , 0.000000, 0.837672 , 0.000000 , 1.000000, "
                  "1.193784",
                  "0.002512 , 0.000011 , 0.000000 , 0.000000, 0.857143 , -0.019471 , 0.707941, "
                  "1.485843",
                  "0.001932 , 0.000006 , 0.000000 , 0.000000, 0.837672 , 0.000000 , 0.902647, "
                  "1.291137",
                  "0.001932 , 0.000006 , 0.000000 , 0.000000, 0.837672 , 0.000000 , 1.000000, "
                  "1.193784",
                  "0.014163 , 0.000335 , 0.000000 , 0.000000, 0.833333 , 0.004339 , 1.065085, "
                  "1.128700",
                  "0.300000 , 0.299866 , 0.000000 , 0.000000, 0.837940 , -0.000267 , 1.017684, "
                  "1.176100",
                  "0.300000 , 0.299866 , 0.000000 , 0.000000, 0.837478 , 0.000194 , 1.001577, "
                  "1.192208",
                  "0.300000 , 0.299931 , 0.300000 , 0.300000, 0.837729 , -0.000057 , 1.000117, "
                  "1.193667",
              }) + arcRatio.footer);
    // Thirteen entries for twelve rows, the first sent before any step. The stopping step traces
    // and logs the speeds it worked out, 1.000117 and 1.193667, but sends 0.
    EXPECT_EQ(run.wheels, (std::vector<std::string>{
                              "left 0.000000, right 0.000000",
                              "left 1.000000, right 1.193784",
                              "left 1.000000, right 1.193784",
                              "left 1.000000, right 1.193784",
                              "left 0.707941, right 1.485843",
                              "left 0.902647, right 1.291137",
                              "left 1.000000, right 1.193784",
                              "left 1.065085, right 1.128700",
                              "left 1.017684, right 1.176100",
                              "left 1.001577, right 1.192208",
                              "left 0.000000, right 0.000000",  // the stop
                              "left 0.000000, right 0.000000",  // the footer
                              "left 0.000000, right 0.000000",
                          }));
}

// A speed beyond the limit becomes 5.652 with its sign, each wheel on its own.
TEST(ArcRatio, ReplacesASpeedBeyondTheLimitWheelByWheel) {
    TempDir dir;
    const ControllerRun run =
        run_controller(dir, arcRatio, {step(0, 0), step(2189, 5000), step(0, 100)});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    const auto lines = testing_support::split_lines(run.result.out);
    // Two start-up lines, then a blank and a trace line for each row, which puts the second row's
    // line at index 5 and the third's at 7.
    ASSERT_EQ(lines.size(), 8u);
    // The error of 0.399872 shifts each speed by 5.998084. The left would be 6.998084 and is cut
    // to 5.652, while the right, 1.193784 - 5.998084 = -4.804300, is within the limit and stays.
    EXPECT_EQ(
        lines[5],
        "countL = 2189, countR = 5000, actualRatio = 0.437800, error = 0.399872, omegaL = "
        "5.652000, omegaR = -4.804300, theta = 88.424700, sumDl = 0.281955, sumDr = 0.644026");
    // A ratio of 0 gives the largest error that counts of 0 or more can give, and both speeds pass
    // the limit in opposite directions.
    EXPECT_EQ(lines[7],
              "countL = 0, countR = 100, actualRatio = 0.000000, error = 0.837672, omegaL = "
              "5.652000, omegaR = -5.652000, theta = 1.230000, sumDl = 0.281955, sumDr = 0.656907");
    ASSERT_EQ(run.wheels.size(), 4u);
    EXPECT_EQ(run.wheels[2], "left 5.652000, right -4.804300");
    EXPECT_EQ(run.wheels[3], "left 5.652000, right -5.652000");
    // The platform never had to limit a speed.
    EXPECT_EQ(run.result.err, "");
}

// A wheel turned back counts negative: it reaches no target, a negative countR leaves the
// ratio unmeasured, and the distances come out negative.
TEST(ArcRatio, ABackwardsWheelCountsNegative) {
    TempDir dir;
    const ControllerRun run =
        run_controller(dir, arcRatio, {step(-1, 3981), step(3335, -25), step(-3335, -3981)});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    // With countR at -25 the error is 0, yet the 0.837923 of the step before still adds 4.189617
    // to the left speed, making 5.189617. The last step has no error now or before and returns to
    // the base speeds. sumDl goes from -1 count to 3334 and back to -1, so it ends at -0.000129.
    EXPECT_EQ(run.result.out,
              trace({
                  "countL = -1, countR = 3981, actualRatio = -0.000251, error = 0.837923, omegaL "
                  "= 5.652000, omegaR = -5.652000, theta = 48.954000, sumDl = -0.000129, sumDr = "
                  "0.512774",
                  "countL = 3335, countR = -25, actualRatio = 0.837672, error = 0.000000, omegaL "
                  "= 5.189617, omegaR = -2.995833, theta = 40.713000, sumDl = 0.429437, sumDr = "
                  "0.509554",
                  "countL = -3335, countR = -3981, actualRatio = 0.837672, error = 0.000000, "
                  "omegaL = 1.000000, omegaR = 1.193784, theta = -89.986800, sumDl = -0.000129, "
                  "sumDr = -0.003220",
              }));
    // None of the three steps stopped the wheels; the run's end completed the log.
    EXPECT_EQ(run.wheels, (std::vector<std::string>{
                              "left 0.000000, right 0.000000",
                              "left 5.652000, right -5.652000",
                              "left 5.189617, right -2.995833",
                              "left 1.000000, right 1.193784",
                          }));
    const auto logged = log_rows(run.log);
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[2],
              "-0.300000 , 0.299931 , 0.000000 , 0.000000, 0.837672 , 0.000000 , 1.000000, "
              "1.193784");
    // A run that ends without a stop must still close the matrix, and close it just once.
    EXPECT_EQ(count_lines(run.log, "];"), 1);
}

}  // namespace
