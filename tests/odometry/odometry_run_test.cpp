// What the four programs share: start-up before the robot, device binding, and a log
// that is complete and runs in Octave however the run ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "octave.hpp"
#include "odometry_run.hpp"

namespace {

using namespace odometry_testing;
using testing_support::ProgramRun;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

struct Program {
    const char* name;
    const char* startUp;
    std::string header;
    std::vector<double> running;  // a row that does not stop the run
    std::vector<double> stop;     // a row that does
    long columns;
    std::vector<std::string> variables;
    const char* lastFooterLine;
};

const std::string arcHeader = "left wheel sensor, right wheel sensor, gps[0], gps[1], gps[2]";
const std::string lineHeader = "gps[0], left wheel sensor";

const std::vector<Program> programs = {
    {"arc_ratio",
     "requRatio = 0.837672\nnL = 3335, nR = 3981, fwdL = 1.000000, fwdR = 1.193784\n",
     arcHeader,
     {angle_of(100), angle_of(120), 0.01, 0.0, 0.02},
     {angle_of(3335), angle_of(3981), 0.3, 0.0, 0.3},
     8,
     {"x1", "y1", "x2", "y2", "rat", "err", "omL", "omR"},
     "plot(err);"},
    {"arc_estimate",
     "nL = 3335, nR = 3981\nomegaL = 1.047836, omegaR = 1.250890\n\n",
     arcHeader,
     {angle_of(100), angle_of(120), 0.01, 0.0, 0.02},
     {angle_of(3335), angle_of(3981), 0.3, 0.3, 0.0},
     4,
     {"x1", "y1", "x2", "y2"},
     "title('Trajectory for ePuck: perceived (red), actual(blue)');"},
    {"line_counts",
     "Orig omegaL = omegaR = 0.487805\n",
     lineHeader,
     {0.01, angle_of(100)},
     {0.25, angle_of(1940)},
     3,
     {"time", "gpsX", "perX"},
     "grid();"},
    {"line_angle",
     "speed = 0.070225, omegaL = 3.425596, omegaR = 3.425596\n",
     lineHeader,
     {0.01, 1.0},
     {0.5, 24.390243902439025},
     3,
     {"time", "gpsX", "perX"},
     "grid();"},
};

// A malformed replay ends the program before the controller starts: nothing printed, and
// the earlier log, which the controller would empty first thing, kept.
TEST(OdometryStartUp, ARefusedReplayLeavesTheEarlierLogAndPrintsNothing) {
    for (const auto& p : programs) {
        TempDir dir;
        write_file(dir / "Robot.m", "an earlier run's log\n");
        write_file(dir / "replay.csv", "gps[0]\nnot a number\n");
        const auto result = run_program(ProgramRun{testing_support::bin_dir() / p.name,
                                                   {},
                                                   dir.path(),
                                                   {{"PUCKSIM_REPLAY", "replay.csv"}}});
        EXPECT_EQ(result.exitStatus, 2) << p.name;
        EXPECT_EQ(result.out, "") << p.name;
        EXPECT_EQ(read_file(dir / "Robot.m"), "an earlier run's log\n") << p.name;
    }
}

TEST(OdometryStartUp, BindsTheDevicesInOrderBeforeTheFirstStep) {
    const std::string wheels =
        "wb_robot_init -> 1\n"
        "wb_robot_get_device \"left wheel motor\" -> \"left wheel motor\"\n"
        "wb_robot_get_device \"right wheel motor\" -> \"right wheel motor\"\n"
        "wb_motor_set_position \"left wheel motor\" inf\n"
        "wb_motor_set_position \"right wheel motor\" inf\n"
        "wb_motor_set_velocity \"left wheel motor\" 0\n"
        "wb_motor_set_velocity \"right wheel motor\" 0\n"
        "wb_robot_get_device \"gps\" -> \"gps\"\n"
        "wb_gps_enable \"gps\" 32\n";
    const std::string compass =
        "wb_robot_get_device \"comp1\" -> \"comp1\"\n"
        "wb_compass_enable \"comp1\" 32\n";
    const std::string leftSensor =
        "wb_robot_get_device \"left wheel sensor\" -> \"left wheel sensor\"\n"
        "wb_position_sensor_enable \"left wheel sensor\" 32\n";
    const std::string rightSensor =
        "wb_robot_get_device \"right wheel sensor\" -> \"right wheel sensor\"\n"
        "wb_position_sensor_enable \"right wheel sensor\" 32\n";
    const std::string arc = wheels + compass + leftSensor + rightSensor;
    const std::string line = wheels + leftSensor;
    const std::string bound[] = {arc, arc, line, line};
    for (std::size_t i = 0; i < programs.size(); ++i) {
        TempDir dir;
        run_controller(dir, programs[i].name, {programs[i].header, {}});
        EXPECT_EQ(read_file(dir / "record.txt"),
                  bound[i] + "wb_robot_step 32 -> -1\nwb_robot_cleanup\n")
            << programs[i].name;
    }
}

// Finished, or ended by the simulator in the step after the stop or before it: the footer
// is written once, and the log runs in Octave with one row per running step.
TEST(OdometryLog, IsCompleteAndRunsInOctaveHoweverTheRunEnds) {
    for (const auto& p : programs) {
        const struct {
            const char* ending;
            std::vector<std::vector<double>> rows;
            long logged;
        } endings[] = {
            {"finished", {p.running, p.running, p.stop, p.running, p.running}, 3},
            {"ended right after the stop", {p.running, p.running, p.stop}, 3},
            {"ended while running", {p.running, p.running}, 2},
        };
        for (const auto& e : endings) {
            TempDir dir;
            const ControllerRun run = run_controller(dir, p.name, {p.header, e.rows});
            ASSERT_EQ(run.result.exitStatus, 0) << p.name << ", " << e.ending;
            EXPECT_EQ(count_lines(run.log, "];"), 1) << p.name << ", " << e.ending;
            EXPECT_TRUE(run.log.ends_with(std::string("\n") + p.lastFooterLine + "\n"))
                << p.name << ", " << e.ending;
            const auto shape = testing_support::run_log(dir.path(), "Robot.m", "A", p.variables);
            ASSERT_TRUE(shape.ran) << p.name << ", " << e.ending << ": " << shape.error;
            EXPECT_EQ(shape.rows, e.logged) << p.name << ", " << e.ending;
            EXPECT_EQ(shape.columns, p.columns) << p.name << ", " << e.ending;
            EXPECT_EQ(shape.lengths, std::vector<long>(p.variables.size(), e.logged))
                << p.name << ", " << e.ending;
        }
    }
}

TEST(OdometryLog, ARunEndedAtTheFirstStepLeavesTheEmptyMatrixAndItsFooter) {
    for (const auto& p : programs) {
        TempDir dir;
        const ControllerRun run = run_controller(dir, p.name, {p.header, {}});
        EXPECT_EQ(run.result.out, p.startUp) << p.name;
        EXPECT_TRUE(run.log.starts_with("A = [\n];\n")) << p.name;
        EXPECT_EQ(count_lines(run.log, "];"), 1) << p.name;
    }
}

// A log that cannot be opened loses nothing else: the trace and the wheels go on, one
// message says why, and the exit status tells the loss.
TEST(OdometryLog, ThatCannotBeOpenedLeavesTheRunGoingAndFailsTheExit) {
    for (const auto& p : programs) {
        TempDir dir;
        std::filesystem::create_directory(dir / "Robot.m");
        const ControllerRun run =
            run_controller(dir, p.name, {p.header, {p.running, p.stop, p.running}});
        EXPECT_EQ(run.result.exitStatus, 1) << p.name;
        EXPECT_TRUE(run.result.out.starts_with(p.startUp)) << p.name;
        EXPECT_EQ(testing_support::split_lines(run.result.err).size(), 1u) << run.result.err;
        EXPECT_NE(run.result.err.find("log 'Robot.m' cannot be opened"), std::string::npos)
            << run.result.err;
        ASSERT_EQ(run.wheels.size(), 4u) << p.name;
        EXPECT_EQ(run.wheels.back(), "left 0.000000, right 0.000000") << p.name;
        EXPECT_NE(run.wheels[1], run.wheels.back()) << p.name;
    }
}

}  // namespace
