/*
 * Checks how doubles are spelled in a call record and how its lines are built. A line is a chain
 * on Recorder that starts with call() and finishes with end(), and result() puts the arrow before
 * what follows it. The file is closed, then compared as one text.
 */
#include "record.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "pucksim/input_error.hpp"
#include "run_program.hpp"

namespace {

using pucksim::format_double;
using pucksim::Recorder;

// Seventeen significant digits read back as the same double, so 0.1 shows its rounding error while
// 32.0 stays "32". A NaN loses its sign.
TEST(RecordNumbers, UseSeventeenDigitsAndOneSpellingOfNan) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {32.0, "32"},
        {1.2560000000000002, "1.2560000000000002"},
        {3.1400000000000006, "3.1400000000000006"},
        {0.1, "0.10000000000000001"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
        {NAN, "nan"},
        {-NAN, "nan"},
        {-0.5, "-0.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_double(c.value), c.text);
    }
}

TEST(RecordLines, QuoteNamesAndEscapeWhatWouldBreakALine) {
    testing_support::TempDir dir;
    const auto path = (dir / "calls.txt").string();
    auto robot = pucksim::make_epuck();
    {
        Recorder record;
        record.open(path);
        record.call("wb_robot_get_device").quoted("odd \"name\"\\\n").result().integer(0).end();
        record.call("wb_motor_set_velocity")
            .tag(robot, robot.find("left wheel motor"))
            .number(-1)
            .end();
        // Tag 77 comes out as a bare number, where a tag found on the robot comes out as the
        // quoted device name.
        record.call("wb_motor_set_velocity").tag(robot, 77).number(2).end();
        const double values[3] = {1, 0.5, NAN};
        record.call("wb_gps_get_values")
            .tag(robot, robot.find("gps"))
            .result()
            .numbers(values, 3)
            .end();
        // Closing comes before the file is read back below, so the comparison sees all four lines.
        record.close();
    }
    EXPECT_EQ(testing_support::read_file(path),
              "wb_robot_get_device \"odd \\\"name\\\"\\\\\\n\" -> 0\n"
              "wb_motor_set_velocity \"left wheel motor\" -1\n"
              "wb_motor_set_velocity 77 2\n"
              "wb_gps_get_values \"gps\" -> 1 0.5 nan\n");
}

TEST(RecordFile, ThatCannotBeCreatedIsAnInputError) {
    Recorder record;
    EXPECT_THROW(record.open("/nonexistent/dir/calls.txt"), pucksim::InputError);
}

}  // namespace
