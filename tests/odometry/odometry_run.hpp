// Runs an odometry controller against a replay of wheel angles and GPS positions, in a
// fresh directory, and gathers what it leaves: trace, log and the wheel commands.
#pragma once

#include <string>
#include <vector>

#include "run_program.hpp"

namespace odometry_testing {

// One encoder count, radians: angles that are whole multiples give exact counts.
inline constexpr double radPerCount = 2 * 3.14159265358979 / 1000;

inline double angle_of(int count) {
    return count * radPerCount;
}

struct Replay {
    std::string header;                     // column names, as in the file
    std::vector<std::vector<double>> rows;  // one per control step
};

struct ControllerRun {
    testing_support::ProgramResult result;
    std::string log;  // "Robot.m"; empty when it was not written
    // The wheel commands before the first step, then those of each control step, as
    // "left V, right V" with V printed "%f", in call order.
    std::vector<std::string> wheels;
};

ControllerRun run_controller(const testing_support::TempDir& dir, const std::string& program,
                             const Replay& replay);

// The log's rows: the lines between the header and the "];" line or the end.
std::vector<std::string> log_rows(const std::string& log);

// How often `line` appears among the lines of `text`.
int count_lines(const std::string& text, const std::string& line);

}  // namespace odometry_testing
