// Runs an odometry controller against a replay of wheel angles and GPS positions, in a
// fresh directory, and gathers what it leaves: trace, log and the wheel commands; and what
// each of the four programs prints and writes whatever its run.
#pragma once

#include <string>
#include <vector>

#include "conversions.h"
#include "run_program.hpp"

namespace odometry_testing {

// The wheel angle of `count` encoder counts, radians: a whole count exactly.
inline double angle_of(int count) {
    return count * radPerCount;
}

struct Program {
    const char* name;
    std::string columns;  // of its replays: the sensors it reads
    std::string startUp;  // printed before the robot starts
    std::string footer;   // of its log, from "];" on
};
extern const Program arcRatio;
extern const Program arcEstimate;
extern const Program lineCounts;
extern const Program lineAngle;

// One row of sensor values per control step, in the program's columns.
using Rows = std::vector<std::vector<double>>;

struct ControllerRun {
    testing_support::ProgramResult result;
    std::string log;  // "Robot.m"; empty when it was not written
    // The wheel commands before the first step, then those of each control step, as
    // "left V, right V" with V printed "%f", in call order.
    std::vector<std::string> wheels;
};

ControllerRun run_controller(const testing_support::TempDir& dir, const Program& program,
                             const Rows& rows);

// The log's rows: the lines between the header and the "];" line or the end.
std::vector<std::string> log_rows(const std::string& log);

// How often `line` appears among the lines of `text`.
int count_lines(const std::string& text, const std::string& line);

}  // namespace odometry_testing
