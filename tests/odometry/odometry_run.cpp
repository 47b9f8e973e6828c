/*
 * Runs one controller program on made-up sensor rows and gathers what it did. The rows become a
 * replay file, the program gets that file and a record file through environment variables, and the
 * record is then reduced to one text of wheel speeds per step. The Program constants hold the text
 * expected at start-up and at the end of the log; tests compare it character by character, so even
 * blank space in it counts.
 */
#include "odometry_run.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace odometry_testing {

using namespace testing_support;

// The column strings must stay above the Program constants that use them, because objects in one
// source file are initialised in order of definition.
const std::string arcColumns = "left wheel sensor, right wheel sensor, gps[0], gps[1], gps[2]";
const std::string lineColumns = "gps[0], left wheel sensor";

const Program arcRatio = {"arc_ratio", arcColumns,
                          "requRatio = 0.837672\n"
                          "nL = 3335, nR = 3981, fwdL = 1.000000, fwdR = 1.193784\n",
                          R"log(];
x1 = A(:,1);
y1 = A(:,2);
x2 = A(:,3);
y2 = A(:,4);
rat = A(:,5);
err = A(:,6);
omL = A(:,7);
omR = A(:,8);
figure(1);
plot(x1,y1,'r',x2,y2,'b');
axis('square');
axis('equal');
grid;
xlabel('z-component (m)');
ylabel('x-component (m)');
title('Trajectory for ePuck: perceived (red), actual(blue)');
figure(2);
subplot(2,1,1);
plot(omL);
hold on;
plot(omR);
subplot(2,1,2);
plot(err);
)log"};

const Program arcEstimate = {"arc_estimate", arcColumns,
                             "nL = 3335, nR = 3981\n"
                             "omegaL = 1.047836, omegaR = 1.250890\n"
                             "\n",
                             R"log(];
x1 = A(:,1);
y1 = A(:,2);
x2 = A(:,3);
y2 = A(:,4);
plot(x1,y1,'r',x2,y2,'b');
axis('square');
axis('equal');
grid;
xlabel('z-component (m)');
ylabel('x-component (m)');
title('Trajectory for ePuck: perceived (red), actual(blue)');
)log"};

// Starts with the line that closes the matrix, so it can follow the last row directly.
const std::string distanceFooter = R"log(];
time = A(:,1);
gpsX = A(:,2);
perX = A(:,3);
plot(time,gpsX,time,perX);
xlabel('time');
ylabel('gps and perceived dist');
title('Distance moved: perceived (red) actual (blue)');
grid();
)log";

const Program lineCounts = {"line_counts", lineColumns, "Orig omegaL = omegaR = 0.487805\n",
                            distanceFooter};

const Program lineAngle = {"line_angle", lineColumns,
                           "speed = 0.070225, omegaL = 3.425596, omegaR = 3.425596\n",
                           distanceFooter};

namespace {

std::string replay_text(const std::string& columns, const Rows& rows) {
    std::string text = columns + "\n";
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            char value[40];
            // 17 significant digits bring a double back unchanged, which keeps angles one bit
            // apart distinct. The longest text, with separator, sign and exponent, takes 26
            // characters and fits the buffer.
            std::snprintf(value, sizeof value, "%s%.17g", i == 0 ? "" : ", ", row[i]);
            text += value;
        }
        text += "\n";
    }
    return text;
}

// "wb_motor_set_velocity "left wheel motor" 1.5" becomes "left 1.500000".
std::string wheel_command(const std::string& call) {
    // The side ends at the first space inside the quotes. The number is found from the last space
    // of the line, as the motor name has spaces of its own.
    const auto sideStart = call.find('"') + 1;
    const std::string side = call.substr(sideStart, call.find(' ', sideStart) - sideStart);
    char text[64];
    std::snprintf(text, sizeof text, "%s %f", side.c_str(),
                  std::strtod(call.c_str() + call.rfind(' '), nullptr));
    return text;
}

std::vector<std::string> wheel_commands(const std::string& record) {
    // The first group takes the commands sent before any step, and each step call opens the next,
    // so entry k belongs to row k, counting rows from 1.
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

// Results are filled in whatever the exit status, so callers need to check that first. The
// directory must be new for each run, since a Robot.m left by an earlier one would be read as this
// run's log.
ControllerRun run_controller(const TempDir& dir, const Program& program, const Rows& rows) {
    write_file(dir / "replay.csv", replay_text(program.columns, rows));
    ControllerRun run;
    run.result = run_program(ProgramRun{bin_dir() / program.name,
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

// Returns the rows before the closing line, which drops the footer; without a closing line, the
// rows run to the end of the text.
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

// Counts lines equal to the given one as a whole, not lines that merely contain it.
int count_lines(const std::string& text, const std::string& line) {
    int n = 0;
    for (const auto& each : split_lines(text)) {
        n += each == line ? 1 : 0;
    }
    return n;
}

}  // namespace odometry_testing
