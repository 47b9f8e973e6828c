// What the four programs share: start-up before the robot, device binding, and a log
// that is complete and runs in Octave however the run ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "octave.hpp"
#include "odometry_run.hpp"
#include "recorded_binding.hpp"

namespace {

using namespace odometry_testing;
using testing_support::ProgramRun;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// A program with a row of each kind, and its log's columns.
struct Case {
    const Program* program;
    std::vector<double> running;  // a row that does not stop the run
    std::vector<double> stop;     // a row that does
    long columns;
    std::vector<std::string> variables;
};

const std::vector<Case> cases = {
    {&arcRatio,
     {angle_of(100), angle_of(120), 0.01, 0.0, 0.02},
     {angle_of(3335), angle_of(3981), 0.3, 0.0, 0.3},
     8,
     {"x1", "y1", "x2", "y2", "rat", "err", "omL", "omR"}},
    {&arcEstimate,
     {angle_of(100), angle_of(120), 0.01, 0.0, 0.02},
     {angle_of(3335), angle_of(3981), 0.3, 0.3, 0.0},
     4,
     {"x1", "y1", "x2", "y2"}},
    {&lineCounts, {0.01, angle_of(100)}, {0.25, angle_of(1940)}, 3, {"time", "gpsX", "perX"}},
    {&lineAngle, {0.01, 1.0}, {0.5, 24.390243902439025}, 3, {"time", "gpsX", "perX"}},
};

// A malformed replay ends the program before the controller starts: nothing printed, and
// the earlier log, which the controller would empty first thing, kept.
TEST(OdometryStartUp, ARefusedReplayLeavesTheEarlierLogAndPrintsNothing) {
    for (const auto& c : cases) {
        const Program& p = *c.program;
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
    const std::string wheels = testing_support::recordedWheelBinding +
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
    for (std::size_t i = 0; i < cases.size(); ++i) {
        TempDir dir;
        run_controller(dir, *cases[i].program, {});
        EXPECT_EQ(read_file(dir / "record.txt"),
                  bound[i] + "wb_robot_step 32 -> -1\nwb_robot_cleanup\n")
            << cases[i].program->name;
    }
}

// Finished, or ended by the simulator in the step after the stop or before it: the footer
// is written once, and the log runs in Octave with one row per running step.
TEST(OdometryLog, IsCompleteAndRunsInOctaveHoweverTheRunEnds) {
    for (const auto& c : cases) {
        const Program& p = *c.program;
        const struct {
            const char* ending;
            Rows rows;
            long logged;
        } endings[] = {
            {"finished", {c.running, c.running, c.stop, c.running, c.running}, 3},
            {"ended right after the stop", {c.running, c.running, c.stop}, 3},
            {"ended while running", {c.running, c.running}, 2},
        };
        for (const auto& e : endings) {
            TempDir dir;
            const ControllerRun run = run_controller(dir, p, e.rows);
            ASSERT_EQ(run.result.exitStatus, 0) << p.name << ", " << e.ending;
            EXPECT_EQ(count_lines(run.log, "];"), 1) << p.name << ", " << e.ending;
            EXPECT_TRUE(run.log.ends_with(p.footer)) << p.name << ", " << e.ending;
            const auto shape = testing_support::run_log(dir.path(), "Robot.m", "A", c.variables);
            ASSERT_TRUE(shape.ran) << p.name << ", " << e.ending << ": " << shape.error;
            EXPECT_EQ(shape.rows, e.logged) << p.name << ", " << e.ending;
            EXPECT_EQ(shape.columns, c.columns) << p.name << ", " << e.ending;
            EXPECT_EQ(shape.lengths, std::vector<long>(c.variables.size(), e.logged))
                << p.name << ", " << e.ending;
        }
    }
}

TEST(OdometryLog, ARunEndedAtTheFirstStepLeavesTheEmptyMatrixAndItsFooter) {
    for (const auto& c : cases) {
        const Program& p = *c.program;
        TempDir dir;
        const ControllerRun run = run_controller(dir, p, {});
        EXPECT_EQ(run.result.out, p.startUp) << p.name;
        EXPECT_EQ(run.log, "A = [\n" + p.footer) << p.name;
    }
}

// A log that cannot be opened loses nothing else: the trace and the wheels go on, one
// message says why, and the exit status tells the loss.
TEST(OdometryLog, ThatCannotBeOpenedLeavesTheRunGoingAndFailsTheExit) {
    for (const auto& c : cases) {
        const Program& p = *c.program;
        TempDir dir;
        std::filesystem::create_directory(dir / "Robot.m");
        const ControllerRun run = run_controller(dir, p, {c.running, c.stop, c.running});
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
