#include "odometry_run.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace odometry_testing {

using namespace testing_support;

namespace {

std::string replay_text(const Replay& replay) {
    std::string text = replay.header + "\n";
    for (const auto& row : replay.rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            char value[40];
            std::snprintf(value, sizeof value, "%s%.17g", i == 0 ? "" : ", ", row[i]);
            text += value;
        }
        text += "\n";
    }
    return text;
}

// "wb_motor_set_velocity "left wheel motor" 1.5" becomes "left 1.500000".
std::string wheel_command(const std::string& call) {
    const auto sideStart = call.find('"') + 1;
    const std::string side = call.substr(sideStart, call.find(' ', sideStart) - sideStart);
    char text[64];
    std::snprintf(text, sizeof text, "%s %f", side.c_str(),
                  std::strtod(call.c_str() + call.rfind(' '), nullptr));
    return text;
}

std::vector<std::string> wheel_commands(const std::string& record) {
    std::vector<std::string> steps(1);
    for (const auto& call : split_lines(record)) {
        if (call.starts_with("wb_robot_step ")) {
            steps.emplace_back();
        } else if (call.starts_with("wb_motor_set_velocity ")) {
            steps.back() += (steps.back().empty() ? "" : ", ") + wheel_command(call);
        }
    }
    steps.pop_back();  // after the step that ended the run
    return steps;
}

}  // namespace

ControllerRun run_controller(const TempDir& dir, const std::string& program, const Replay& replay) {
    write_file(dir / "replay.csv", replay_text(replay));
    ControllerRun run;
    run.result = run_program(ProgramRun{bin_dir() / program,
                                        {},
                                        dir.path(),
                                        {{"PUCKSIM_REPLAY", (dir / "replay.csv").string()},
                                         {"PUCKSIM_RECORD", (dir / "record.txt").string()}}});
    if (std::filesystem::exists(dir / "Robot.m")) {
        run.log = read_file(dir / "Robot.m");
    }
    run.wheels = wheel_commands(read_file(dir / "record.txt"));
    return run;
}

std::vector<std::string> log_rows(const std::string& log) {
    std::vector<std::string> rows;
    for (const auto& line : split_lines(log)) {
        if (line == "];") {
            break;
        }
        if (line != "A = [") {
            rows.push_back(line);
        }
    }
    return rows;
}

int count_lines(const std::string& text, const std::string& line) {
    int n = 0;
    for (const auto& each : split_lines(text)) {
        n += each == line ? 1 : 0;
    }
    return n;
}

}  // namespace odometry_testing
