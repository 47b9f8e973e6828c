// The four light programs run as the simulator would start them, on replayed sensor
// readings: their traces, logs and API calls, byte for byte, and their logs in Octave.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "octave.hpp"
#include "recorded_binding.hpp"
#include "run_program.hpp"

namespace {

using testing_support::read_file;
using testing_support::split_lines;
using testing_support::TempDir;
using testing_support::write_file;

// Raw readings whose light conversion, rounded to single precision, is exactly the
// input named: (4095 - raw) * 500 / 4095.5 + 500.
constexpr double raw500 = 4095;
// 4095 - 3275.9 is 819.1, one fifth of 4095.5, so the conversion adds 100 to the base of 500.
constexpr double raw600 = 3275.9;
// 4095 - 2047.25 is 2047.75, half of 4095.5, which adds 250.
constexpr double raw750 = 2047.25;
constexpr double raw1000 = -0.5;  // below the sensor's range, on the same line

// The member order matters: the tests fill a Reading by position, with ls7 before ls0, and
// replay_of writes its columns in the same order.
struct Reading {
    double ls7;  // left
    double ls0;  // right
    // A step given with two values only, such as {4095, 0}, has its robot at 0 0 0.
    double gps0 = 0, gps1 = 0, gps2 = 0;
};

// Builds the replay file: a header naming the columns, then a row for each control step. With no
// steps only the header is left, and the program's first wb_robot_step then ends the run.
std::string replay_of(const std::vector<Reading>& steps) {
    std::string text = "ls7, ls0, gps[0], gps[1], gps[2]\n";
    for (const auto& s : steps) {
        // Large enough for a row at its longest: five numbers of up to 24 characters, four
        // separators of two, the newline and the terminating zero come to 130.
        char line[160];
        // Seventeen significant digits bring a double back unchanged. The dead-zone readings need
        // this: their two sensors differ by less than 0.001, and fewer digits would move the motor
        // outputs across 10.
        std::snprintf(line, sizeof line, "%.17g, %.17g, %.17g, %.17g, %.17g\n", s.ls7, s.ls0,
                      s.gps0, s.gps1, s.gps2);
        text += line;
    }
    return text;
}

// What a run leaves behind: the exit status and output as they came, standard output split into
// lines as the trace, and the recorded simulator calls, one to a line.
struct LightRun {
    testing_support::ProgramResult result;
    std::vector<std::string> trace;
    std::vector<std::string> record;
};

// Runs a light program to its end on the given steps. Replay, record and the program's own log all
// lie in `dir`, so a test that looks at the log must keep `dir` alive after this returns, and a
// second run in the same directory replaces the replay of the first.
LightRun run_light(const TempDir& dir, const std::string& program,
                   const std::vector<Reading>& steps) {
    write_file(dir / "replay.csv", replay_of(steps));
    LightRun run;
    run.result =
        testing_support::run_program({testing_support::bin_dir() / program,
                                      {},
                                      dir.path(),
                                      {{"PUCKSIM_REPLAY", (dir / "replay.csv").string()},
                                       {"PUCKSIM_RECORD", (dir / "record.txt").string()}}});
    run.trace = split_lines(run.result.out);
    // The calls come from a file of their own, which keeps standard output down to the trace.
    run.record = split_lines(read_file(dir / "record.txt"));
    return run;
}

// The wheel commands of each control step, left then right, as recorded.
std::vector<std::string> wheel_commands(const std::vector<std::string>& record) {
    std::vector<std::string> commands;
    // Velocities set while the motors are being bound, before the first step, are not control
    // commands. Counting them would shift the indices the tests use: step n, from 0, has its left
    // wheel at 2n and its right wheel at 2n + 1.
    bool stepping = false;
    for (const auto& line : record) {
        stepping = stepping || line.starts_with("wb_robot_step");
        if (stepping && line.starts_with("wb_motor_set_velocity")) {
            // Drops the call's name and the space after it, leaving the quoted device and the
            // speed, as in "left wheel motor" 1.5.
            commands.push_back(line.substr(std::string("wb_motor_set_velocity ").size()));
        }
    }
    return commands;
}

// The speed is what follows the last space; the first space will not do, as the device names
// contain spaces themselves.
double velocity_of(const std::string& command) {
    return std::stod(command.substr(command.rfind(' ') + 1));
}

// ---- The traces and the wheels, one control step from rest ----

TEST(LightSteps, TraceAndWheelsFollowTheNetworkTable) {
    // The wheel speeds follow from the traced outputs at 6.28 / 50 rad/s per unit.
    // vehicle_divisive is uncrossed: outL2 12.332393 gives the left wheel 1.549.
    // vehicle_subtractive is crossed: outR2 58.880238 gives the left wheel 7.395. Both stop a
    // wheel below an output of 10, so 5.442841 gives 0, whereas vehicle_crossed has no such zone
    // and turns 2.792509 into 0.351. light_survey drives at a constant 20 units, 2.512, whatever
    // the light.
    const struct {
        const char* program;
        double ls7, ls0;
        const char* trace;
        double left, right;  // rad/s, to the three decimals they were designed with
    } cases[] = {
        {"vehicle_divisive", raw500, raw500,
         "inL1 = 500.000000, inR1 = 500.000000, outL1 = 0.075858, outR1 = 0.075858, outIL = "
         "0.855865, outIR = 0.855865, outL2 = 58.264320, outR2 = 58.264320",
         7.318, 7.318},
        {"vehicle_divisive", raw1000, raw1000,
         "inL1 = 1000.000000, inR1 = 1000.000000, outL1 = 0.924142, outR1 = 0.924142, outIL = "
         "0.128548, outIR = 0.128548, outL2 = 5.442841, outR2 = 5.442841",
         0.0, 0.0},
        {"vehicle_divisive", raw750, raw600,
         "inL1 = 750.000000, inR1 = 600.000000, outL1 = 0.500000, outR1 = 0.182426, outIL = "
         "0.247664, outIR = 0.627357, outL2 = 12.332393, outR2 = 50.618065",
         1.549, 6.358},
        {"vehicle_subtractive", raw500, raw500,
         "inL1 = 500.000000, inR1 = 500.000000, outIL = 0.946379, outIR = 0.946379, outL2 = "
         "59.145889, outR2 = 59.145889",
         7.429, 7.429},
        {"vehicle_subtractive", raw1000, raw1000,
         "inL1 = 1000.000000, inR1 = 1000.000000, outIL = 0.202505, outIR = 0.202505, outL2 = "
         "9.164240, outR2 = 9.164240",
         0.0, 0.0},
        {"vehicle_subtractive", raw750, raw600,
         "inL1 = 750.000000, inR1 = 600.000000, outIL = 0.679179, outIR = 0.911965, outL2 = "
         "53.454750, outR2 = 58.880238",
         7.395, 6.714},
        {"vehicle_crossed", raw500, raw500,
         "inL1 = 500.000000, inR1 = 500.000000, outL2 = 2.792509, outR2 = 2.792509", 0.351, 0.351},
        {"vehicle_crossed", raw1000, raw1000,
         "inL1 = 1000.000000, inR1 = 1000.000000, outL2 = 47.207493, outR2 = 47.207493", 5.929,
         5.929},
        {"vehicle_crossed", raw750, raw600,
         "inL1 = 750.000000, inR1 = 600.000000, outL2 = 25.000000, outR2 = 5.371990", 0.675, 3.140},
        {"light_survey", raw500, 0,
         "locnX = 0.125000, LDR_L = 4095.000000, LDR_R = 0.000000, inL1 = 500.000000, inR1 = "
         "999.938965",
         2.512, 2.512},
    };
    for (const auto& c : cases) {
        // A program's name alone would not tell its three cases apart, so the expected trace goes
        // with it.
        SCOPED_TRACE(std::string(c.program) + " " + c.trace);
        TempDir dir;
        // A single step, so that the network starts from rest in each case. The 0.125 is what
        // light_survey traces as locnX.
        const LightRun run = run_light(dir, c.program, {{c.ls7, c.ls0, 0.125, 0.5, 0.75}});
        EXPECT_EQ(run.result.exitStatus, 0);
        ASSERT_EQ(run.trace.size(), 1u);
        EXPECT_EQ(run.trace[0], c.trace);
        const auto commands = wheel_commands(run.record);
        // Stops the test here if a command is missing, before the indexing below would run past
        // the end.
        ASSERT_EQ(commands.size(), 2u);
        EXPECT_TRUE(commands[0].starts_with("\"left wheel motor\" "));
        EXPECT_TRUE(commands[1].starts_with("\"right wheel motor\" "));
        // Half a unit of the third decimal, the precision the table is written to.
        EXPECT_NEAR(velocity_of(commands[0]), c.left, 0.0005);
        EXPECT_NEAR(velocity_of(commands[1]), c.right, 0.0005);
    }
}

// The nearest motor outputs to 10 that a reading can give on each side of it; the
// threshold itself is checked on the velocity function.
TEST(LightSteps, DeadZoneStopsOnlyTheWheelWhoseOutputIsBelowTen) {
    // The two readings of a case differ just enough to put one output on each side of 10. The
    // trace shows six decimals, so 9.99999809 appears as 9.999998 and can still be told from 10.
    const struct {
        const char* program;
        double ls7, ls0;
        const char* outputs;
        bool leftStops;
    } cases[] = {
        // Uncrossed: outL2 10.0000038 drives the left wheel, outR2 9.99999809 stops the right.
        {"vehicle_divisive", 1827.9877686767577, 1827.9872687377929,
         "outL2 = 10.000004, outR2 = 9.999998", false},
        // Crossed: outR2 9.99999809 stops the left wheel, outL2 10.0000019 drives the right.
        {"vehicle_subtractive", 167.70646447753916, 167.70596453857434,
         "outL2 = 10.000002, outR2 = 9.999998", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        TempDir dir;
        const LightRun run = run_light(dir, c.program, {{c.ls7, c.ls0}});
        ASSERT_EQ(run.trace.size(), 1u);
        EXPECT_TRUE(run.trace[0].ends_with(c.outputs)) << run.trace[0];
        const auto commands = wheel_commands(run.record);
        ASSERT_EQ(commands.size(), 2u);
        // Index 0 is the left wheel and 1 the right, as this is the first and only step.
        const double stopped = velocity_of(commands[c.leftStops ? 0 : 1]);
        const double driven = velocity_of(commands[c.leftStops ? 1 : 0]);
        // Compared exactly: without the dead zone, 9.99999809 would give about 1.2559998 rad/s,
        // and a stopped wheel has to get a plain zero.
        EXPECT_EQ(stopped, 0.0);
        // An output of 10 gives 10 * 6.28 / 50 = 1.256. The driven wheel must lie just above that,
        // which shows its speed still follows its output at the edge of the zone.
        EXPECT_GT(driven, 1.2560000000000002);
        EXPECT_LT(driven, 1.2561);
    }
}

// A state carries its rounding into the next step: after 500/500 the crossed motor state
// lands 4e-6 short of 25 on 750. The closed form u + (dt / tau) * t would give 25 exactly.
TEST(LightSteps, CrossedStateCarriesItsSinglePrecisionRounding) {
    TempDir dir;
    // The first step only serves to leave a state other than rest. From rest, the second step's
    // readings give outL2 = 25.000000, as the table above has it.
    const LightRun run = run_light(dir, "vehicle_crossed", {{raw500, raw500}, {raw750, raw600}});
    ASSERT_EQ(run.trace.size(), 2u);
    EXPECT_EQ(run.trace[1],
              "inL1 = 750.000000, inR1 = 600.000000, outL2 = 24.999996, outR2 = "
              "5.371990");
    const auto commands = wheel_commands(run.record);
    ASSERT_EQ(commands.size(), 4u);
    // Index 3 is the right wheel of the second step, which outL2 drives here: 24.999996 * 6.28 /
    // 50 falls short of 3.14 in the seventh decimal.
    EXPECT_EQ(commands[3], "\"right wheel motor\" 3.1399995208740239");
}

// ---- The calls made to the simulator ----

TEST(LightCalls, BindReadAndDriveInTheirOrder) {
    // Everything is bound and enabled before the first step, with the sampling period equal to the
    // 32 ms control step. ls0 is bound before ls7, though ls7 is read first in the loop; the
    // record keeps both orders.
    const std::string binding = testing_support::recordedWheelBinding +
                                "wb_robot_get_device \"ls0\" -> \"ls0\"\n"
                                "wb_light_sensor_enable \"ls0\" 32\n"
                                "wb_robot_get_device \"ls7\" -> \"ls7\"\n"
                                "wb_light_sensor_enable \"ls7\" 32\n"
                                "wb_robot_get_device \"gps\" -> \"gps\"\n"
                                "wb_gps_enable \"gps\" 32\n";
    // Both sensors get the same reading, so both wheels get the same speed and one string serves
    // for the two. Speeds are compared as text, which makes the last digits count: regrouping the
    // multiplication and division in a program can change them.
    const struct {
        const char* program;
        double raw;  // on both sensors
        const char* velocity;
    } cases[] = {
        {"vehicle_divisive", raw1000, "0"},  // both in the dead zone
        {"vehicle_subtractive", raw1000, "0"},
        {"vehicle_crossed", raw750, "3.1400000000000006"},  // 25 * 6.28 / 50
        {"light_survey", raw600, "2.5120000000000005"},     // 20 * (6.28 / 50)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        TempDir dir;
        // The second step has different values on the two sensors, so a program that swapped them
        // would be caught there even though the first step could not show it.
        const LightRun run = run_light(dir, c.program, {{c.raw, c.raw, 0.5, -0.25, 2}, {4095, 0}});
        char raw[32];
        std::snprintf(raw, sizeof raw, "%.17g", c.raw);
        const std::string v = c.velocity;
        // Covers the binding, the whole first step and the readings of the second. It stops before
        // the second step's wheel speeds, which differ between programs; those are only counted
        // below.
        const std::string expected =
            binding + "wb_robot_step 32 -> 0\n" + "wb_light_sensor_get_value \"ls7\" -> " + raw +
            "\n" + "wb_light_sensor_get_value \"ls0\" -> " + raw + "\n" +
            "wb_gps_get_values \"gps\" -> 0.5 -0.25 2\n" +
            "wb_motor_set_velocity \"left wheel motor\" " + v + "\n" +
            "wb_motor_set_velocity \"right wheel motor\" " + v + "\n" + "wb_robot_step 32 -> 0\n" +
            "wb_light_sensor_get_value \"ls7\" -> 4095\n" +
            "wb_light_sensor_get_value \"ls0\" -> 0\n" + "wb_gps_get_values \"gps\" -> 0 0 0\n";
        std::string record;
        for (const auto& line : run.record) {
            record += line + "\n";
        }
        EXPECT_TRUE(record.starts_with(expected)) << record;
        // The end of the replay shows as a step that returns -1. Cleanup must follow at once, with
        // no reading or wheel command between.
        EXPECT_TRUE(record.ends_with("wb_robot_step 32 -> -1\nwb_robot_cleanup\n")) << record;
        EXPECT_EQ(wheel_commands(run.record).size(), 4u);
    }
}

// ---- The logs ----

struct LightLog {
    const char* program;
    // Not unique: two programs write to the same name, so their logs cannot be kept side by side
    // in one directory.
    const char* name;
    // The script variable holding the rows. vehicle_divisive uses AA because its header already
    // sets a parameter A, which the footer still prints after the matrix has been read.
    const char* matrix;
    std::vector<std::string> columns;  // the footer's column variables
    // Ends with the line that opens the matrix; the footer begins with the bracket that closes it.
    std::string header;
    std::string rows;  // of the two steps of twoSteps below
    std::string footer;
};

// The light is the same in both steps and only the position changes, so the two rows of a log
// differ in time and location alone. The three GPS components are all different, which shows the
// ones a program logs: vehicle_divisive takes 0 and 1, vehicle_subtractive 2 and 0.
const std::vector<Reading> twoSteps = {{raw750, raw600, 0.1, 0.2, 0.3},
                                       {raw750, raw600, -0.25, 0.5, 0.75}};

// Compared byte for byte, so uneven spacing around commas, trailing spaces and the odd alignment
// in the footers are part of what is expected. The first column is time in milliseconds, 32 for
// each step, and the footers divide it by 1000 to plot seconds.
const LightLog lightLogs[] = {
    {"vehicle_divisive",
     "Tavrel_Test_5a.m",
     "AA",
     {"time", "inL1", "inR1", "u2", "u3", "outL1", "outR1", "outIL", "outIR", "outL2", "outR2",
      "locX", "locY"},
     "%Parameters ---------\n"
     "A = 250.000000;\n"
     "B = 100.000000;\n"
     "C = 25.000000;\n"
     "D = 7.500000;\n"
     "E = 0.500000;\n"
     "F = 0.150000;\n"
     "offset = 500.000000;\n"
     "tonic = 0.250000;\n"
     "AA = [\n",
     "32.000000 , 750.000000 , 600.000000 , 0.333333 , 0.578134, 0.500000, 0.182426 , "
     "0.247664 , 0.627357 , 12.332393 , 50.618065 , 0.100000 , 0.200000\n"
     "64.000000 , 750.000000 , 600.000000 , 0.333333 , 0.578134, 0.500000, 0.182426 , "
     "0.247664 , 0.627357 , 12.332393 , 50.618065 , -0.250000 , 0.500000\n",
     R"log(];
time  = AA(:,1)/1000.0;
inL1  = AA(:,2);
inR1  = AA(:,3);
u2    = AA(:,4);
u3    = AA(:,5);
outL1 = AA(:,6);
outR1 = AA(:,7);
outIL = AA(:,8);
outIR = AA(:,9);
outL2 = AA(:,10);
outR2 = AA(:,11);
locX = AA(:,12);
locY = AA(:,13);
figure(1);
subplot(5,1,1);
plot(time,inL1,time,inR1);
grid();
title('inL1, inR1');
legend('inL','inR');
subplot(5,1,2);
plot(time,outL1,time,outR1);
grid();
title('outL1, outR1');
subplot(5,1,3);
plot(time,u2,time,u3);
grid();
title('u2, u3');
subplot(5,1,4);
plot(time,outIL,time,outIR);
grid();
title('outIL, outIR');
subplot(5,1,5);
plot(time,outL2,time,outR2);
grid();
title('outL2, outR2');
legend('outL2','outR2');
str = sprintf('A = %5.2f, B = %5.2f, C = %5.2f, D = %5.2f, E = %5.2f, F = %5.2f, \n offset = %5.2f, tonic = %5.2f',A,B,C,D,E,F,offset,tonic);
xlabel(str)
figure(2);
plot(0,0,'o');
hold on;
plot(locX,locY);
grid();
axis([-0.8,0.8,-0.8,0.8]);
axis('equal');
title('locX - locY');
hold off;
)log"},
    {"vehicle_subtractive",
     "Tavrel_Test_5.m",
     "A",
     {"time", "inL1", "inR1", "outL1", "outR1", "outIL", "outIR", "outL2", "outR2", "locX", "locY"},
     "A = [\n",
     // GPS components 2 and 0.
     "32.000000 , 750.000000 , 600.000000 , 0.500000 , 0.182426, 0.679179, 0.911965 , "
     "53.454750 , 58.880238 , 0.300000 , 0.100000\n"
     "64.000000 , 750.000000 , 600.000000 , 0.500000 , 0.182426, 0.679179, 0.911965 , "
     "53.454750 , 58.880238 , 0.750000 , -0.250000\n",
     R"log(];
time  = A(:,1)/1000.0;
inL1  = A(:,2);
inR1  = A(:,3);
outL1 = A(:,4);
outR1 = A(:,5);
outIL = A(:,6);
outIR = A(:,7);
outL2 = A(:,8);
outR2 = A(:,9);
locX = A(:,10);
locY = A(:,11);
figure(1);
subplot(4,1,1);
plot(time,inL1,time,inR1);
grid();
title('inL1, inR1');
subplot(4,1,2);
plot(time,outL1,time,outR1);
grid();
title('outL1, outR1');
subplot(4,1,3);
plot(time,outIL,time,outIR);
grid();
title('outIL, outIR');
subplot(4,1,4);
plot(time,outL2,time,outR2);
grid();
title('outL2, outR2');
figure(2);
plot(0,0,'o');
hold on;
plot(locX,locY);
grid();
axis([-0.8,0.8,-0.8,0.8]);
axis('equal');
title('locX - locY');
hold off;
)log"},
    {"vehicle_crossed",
     "Tavrel_Test_2.m",
     "A",
     {"time", "inL1", "inR1", "u0", "u1", "outL1", "outR1", "u2", "u3", "outL2", "outR2", "locnX",
      "locnY"},
     "A = [\n",
     // Columns 4, 5, 8 and 9 are states.
     "32.000000 , 750.000000 , 600.000000 , 250.000000 , 100.000000, 0.500000, 0.182426, "
     "25.000000 , 9.121277 , 25.000000 , 5.371990 , 0.100000 , 0.200000\n"
     "64.000000 , 750.000000 , 600.000000 , 250.000000 , 100.000000, 0.500000, 0.182426, "
     "25.000000 , 9.121277 , 25.000000 , 5.371990 , -0.250000 , 0.500000\n",
     R"log(];
time  = A(:,1)/1000.0;
inL1  = A(:,2);
inR1  = A(:,3);
u0    = A(:,4);
u1 =    A(:,5);
outL1 = A(:,6);
outR1 = A(:,7);
u2    = A(:,8);
u3    = A(:,9);
outL2 = A(:,10);
outR2 = A(:,11);
locnX = A(:,12);
locnY = A(:,13);
figure(1);
subplot(5,1,1);
plot(time,inL1,time,inR1);
grid();
xlabel('time');
ylabel('inL inR');
subplot(5,1,2);
plot(time,u0,time,u1);
grid();
xlabel('time');
ylabel('u[0] u[1]');
subplot(5,1,3);
plot(time,outL1,time,outR1);
grid();
xlabel('time');
ylabel('outL1 outR1');
subplot(5,1,4);
plot(time,u2,time,u3);
grid();
xlabel('time');
ylabel('u[2] u[3]');
subplot(5,1,5);
plot(time,outL2,time,outR2);
grid();
xlabel('time');
ylabel('outL2 outR2');
figure(2);
plot(locnX,locnY);
grid();
xlabel('locnX');
ylabel('locnY');
)log"},
    {"light_survey",
     "Tavrel_Test_2.m",
     "A",
     {"time", "LDR_L", "LDR_R", "inL1", "inR1", "locnX", "locnY"},
     "A = [\n",
     // Each row ends in a space.
     "32.000000 , 2047.250000 , 3275.900000 , 750.000000 , 600.000000, 0.100000, 0.200000 \n"
     "64.000000 , 2047.250000 , 3275.900000 , 750.000000 , 600.000000, -0.250000, 0.500000 \n",
     R"log(];
time  = A(:,1)/1000.0;
LDR_L  = A(:,2);
LDR_R  = A(:,3);
inL1 = A(:,4);
inR1 = A(:,5);
locnX = A(:,6);
locnY = A(:,7);
figure(1);
subplot(2,1,1);
plot(time,LDR_L,time,LDR_R);
grid();
xlabel('time');
ylabel('LDR_L, LDR_R');
subplot(2,1,2);
plot(time,inL1,time,inR1);
grid();
xlabel('time');
ylabel('inL1, inR1');
figure(2);
subplot(2,1,1);
plot(locnX,LDR_L);
grid();
xlabel('locnX');
ylabel('LDR_L, LDR_R');
subplot(2,1,2);
plot(locnX,inL1);
grid();
xlabel('locnX');
ylabel('inL1, inR1');
)log"},
};

// Runs a log as a script and checks the matrix and the column variables it leaves. A failed ASSERT
// here returns from this function only; the calling test goes on with its next program.
void expect_runs_in_octave(const TempDir& dir, const LightLog& log, long rows) {
    const auto shape = testing_support::run_log(dir.path(), log.name, log.matrix, log.columns);
    ASSERT_TRUE(shape.ran) << shape.error;
    EXPECT_EQ(shape.rows, rows);
    EXPECT_EQ(shape.columns, static_cast<long>(log.columns.size()));
    // Each column variable must hold one value per row, which checks the footer's assignments as
    // well as the matrix itself.
    EXPECT_EQ(shape.lengths, std::vector<long>(log.columns.size(), rows));
}

TEST(LightLogs, HoldHeaderRowsAndFooterAndRunInOctave) {
    for (const auto& log : lightLogs) {
        SCOPED_TRACE(log.program);
        TempDir dir;
        const LightRun run = run_light(dir, log.program, twoSteps);
        EXPECT_EQ(run.result.exitStatus, 0);
        EXPECT_EQ(run.trace.size(), 2u);
        // The text is checked before Octave runs, so a failure there can be told apart: wrong
        // bytes, or right bytes that Octave does not accept.
        EXPECT_EQ(read_file(dir / log.name), log.header + log.rows + log.footer);
        expect_runs_in_octave(dir, log, 2);
    }
}

TEST(LightLogs, DivisiveParameterBlockBecomesScriptVariables) {
    TempDir dir;
    run_light(dir, "vehicle_divisive", twoSteps);
    // Sourcing the log leaves its variables behind for printf. The line break inside str becomes a
    // slash to keep the output on one line, and %5.2f pads 7.5 to five characters, hence the two
    // spaces before 7.50.
    const auto result = testing_support::run_octave(
        dir.path(),
        "source('Tavrel_Test_5a.m'); printf('%g %g %g %g %g %g %g %g|%s', A, B, C, "
        "D, E, F, offset, tonic, strrep(str, char(10), '/'));");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out,
              "250 100 25 7.5 0.5 0.15 500 0.25|A = 250.00, B = 100.00, C = 25.00, D =  7.50, "
              "E =  0.50, F =  0.15, / offset = 500.00, tonic =  0.25");
}

// No row: the header's last line, which opens the matrix, is followed at once by the
// whole footer.
TEST(LightLogs, RunEndedAtTheFirstStepLeavesACompleteScript) {
    for (const auto& log : lightLogs) {
        SCOPED_TRACE(log.program);
        TempDir dir;
        // No steps make a replay with a header and no rows.
        const LightRun run = run_light(dir, log.program, {});
        // A run that ends before any control step still counts as a success.
        EXPECT_EQ(run.result.exitStatus, 0);
        EXPECT_EQ(run.result.out, "");
        EXPECT_EQ(read_file(dir / log.name), log.header + log.footer);
    }
}

TEST(LightLogs, ReplaceAnEarlierLogOfTheirName) {
    TempDir dir;
    for (const auto& log : lightLogs) {
        // Far longer than a real log, so that writing over the old file without first emptying it
        // would leave a visible tail.
        write_file(dir / log.name, "stale = 1;\n" + std::string(100000, '%') + "\n");
    }
    // vehicle_crossed and light_survey share a name: the later run's log is the one left.
    for (const auto& log : lightLogs) {
        SCOPED_TRACE(log.program);
        run_light(dir, log.program, twoSteps);
        // Checked straight after its own run, because a later program may replace the file.
        EXPECT_EQ(read_file(dir / log.name), log.header + log.rows + log.footer);
    }
}

TEST(LightLogs, ThatCannotBeWrittenLeaveTheRunGoingAndFailTheExitStatus) {
    for (const auto& log : lightLogs) {
        SCOPED_TRACE(log.program);
        TempDir dir;
        // A directory in the log's place makes opening it for writing fail, whatever the
        // permissions of the user running the tests.
        std::filesystem::create_directory(dir / log.name);
        const LightRun run = run_light(dir, log.program, twoSteps);
        EXPECT_EQ(run.result.exitStatus, 1);
        // Both steps are still traced and, below, both still drive the wheels: losing the log
        // costs the exit status and a message naming the file, not the run.
        EXPECT_EQ(run.trace.size(), 2u);
        EXPECT_NE(run.result.err.find(log.name), std::string::npos) << run.result.err;
        EXPECT_EQ(wheel_commands(run.record).size(), 4u);
    }
}

}  // namespace
