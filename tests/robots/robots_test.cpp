// Worlds of several robots, run by `pucksim run --world W`: every robot's controller in
// one physics world, in step; their radio; and how one controller's fault ends the run.
// The controllers are robot_probe, each robot's behaviour named in its controller field as
// a project's controller (PROJECT/controllers/NAME/NAME, a script that starts the probe).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_program.hpp"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Drives the simulator from outside, as a user would. Each test lays out a temporary project with
// a world file and one small shell script per probe behaviour, runs the program on it, then reads
// back the exit status, the messages and each robot's folder under `out`. There `track.csv` tells
// where the robot was and `trace.txt` what its controller printed. A track opens with a row for
// the start, so a run of N steps has N + 1 rows: 1 s at 32 ms gives steps 1 to 31 and 32 rows.
struct Placed {
    std::string name;
    std::string controller;  // a probe's mode and argument, "drive 4"; or <none>, <extern>
    double x, y, heading;
    // Pasted unquoted between the slot's brackets, so it must be valid world text; empty leaves
    // the slot empty.
    std::string turret = "";  // what its turretSlot holds
    std::string version = "1";
};

// A project in `dir`: its world of the robots given, and a controller per probe behaviour.
fs::path project(const TempDir& dir, const std::vector<Placed>& robots,
                 const std::string& more = "") {
    fs::create_directories(dir / "worlds");
    std::string world =
        "#VRML_SIM R2023b utf8\nWorldInfo { basicTimeStep 32 coordinateSystem \"ENU\" }\n"
        "RectangleArena { floorSize 2 2 }\n" +
        more;
    for (const Placed& r : robots) {
        std::string controller = r.controller;
        if (!controller.starts_with("<")) {
            std::string folder = controller;
            // The command line becomes a plain folder name: "send -1" turns into "send_m1", and a
            // point would turn into a "d". Robots of the same behaviour share one folder, whose
            // script is then written again with the same text.
            std::replace(folder.begin(), folder.end(), ' ', '_');
            std::replace(folder.begin(), folder.end(), '-', 'm');
            std::replace(folder.begin(), folder.end(), '.', 'd');
            const fs::path program = dir / "controllers" / folder / folder;
            fs::create_directories(program.parent_path());
            // `exec` puts the probe in the shell's place, so a signal or exit status that ends the
            // probe is what the simulator sees, not the shell's account of it. The command is left
            // unquoted so that the shell splits "drive 2 64" into three arguments.
            write_file(program, "#!/bin/sh\nexec '" + (bin_dir() / "robot_probe").string() + "' " +
                                    controller + "\n");
            // Without the execute permission the script could not be started as a program.
            fs::permissions(program, fs::perms::owner_all);
            controller = folder;
        }
        // `std::to_string` writes six decimals, so a heading of `acos(-1.0)` reaches the world as
        // 3.141593 radians about the vertical axis. The name goes in unescaped and must hold no
        // quote.
        world += "E-puck { translation " + std::to_string(r.x) + " " + std::to_string(r.y) +
                 " 0 rotation 0 0 1 " + std::to_string(r.heading) + " name \"" + r.name +
                 "\" controller \"" + controller + "\" version \"" + r.version +
                 "\" turretSlot [ " + r.turret + " ] }\n";
    }
    write_file(dir / "worlds" / "w.wbt", world);
    return dir / "worlds" / "w.wbt";
}

ProgramResult run_world(const TempDir& dir, const fs::path& world,
                        std::vector<std::string> more = {}) {
    std::vector<std::string> arguments{
        "run", "--world", world.string(), "--out", (dir / "out").string(), "--no-png"};
    // The caller's options come last, after the fixed ones; `--duration` is among those the tests
    // give here.
    arguments.insert(arguments.end(), more.begin(), more.end());
    return runner(arguments, dir.path());
}

// The rows of a track: time, x, y.
std::vector<std::array<double, 3>> track(const fs::path& file) {
    std::vector<std::array<double, 3>> rows;
    for (const std::string& line : split_lines(read_file(file))) {
        // Skips blank lines, `#` lines and the column heading, known by its first letter t; rows
        // of numbers begin with none of these.
        if (line.empty() || line[0] == '#' || line[0] == 't') {
            continue;
        }
        // Zeroed first, so a column that `sscanf` cannot read stays 0 rather than undefined.
        // Columns after the third are ignored.
        std::array<double, 3> row{};
        std::sscanf(line.c_str(), "%lf,%lf,%lf", &row[0], &row[1], &row[2]);
        rows.push_back(row);
    }
    return rows;
}

// The last line of a file, and that the file ends its last line.
std::string last_line(const fs::path& file) {
    const std::string text = read_file(file);
    // Emptiness is tested first because `back()` on an empty string is undefined. The check is not
    // fatal, so the last line is still returned for the caller to compare.
    EXPECT_TRUE(!text.empty() && text.back() == '\n') << file << " ends mid-line";
    const auto lines = split_lines(text);
    // Goes backwards past empty pieces, such as one a final newline may leave; a file with nothing
    // else gives an empty string.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (!it->empty()) {
            return *it;
        }
    }
    return "";
}

TEST(SeveralRobots, TwoThatMeetHeadOnStopAtTouchingAndNeitherPassesThrough) {
    const TempDir dir;
    // B is turned by pi to face A. The centres start 0.3 m apart and touch at 0.074, so each has
    // (0.3 - 0.074) / 2 = 0.113 m to go, which is why both must have moved more than 0.1 m below.
    const fs::path world = project(
        dir, {{"A", "drive 4", -0.15, 0.0, 0.0}, {"B", "drive 4", 0.15, 0.0, std::acos(-1.0)}});
    const ProgramResult r = run_world(dir, world, {"--duration", "4"});
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    const auto a = track(dir / "out" / "A" / "track.csv");
    const auto b = track(dir / "out" / "B" / "track.csv");
    // Equal lengths let one index serve both tracks, and the next check keeps `front()` and
    // `back()` off an empty one.
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 100u);
    double closest = INFINITY;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i][0], b[i][0]) << "the robots' steps are one world's";
        EXPECT_LT(a[i][1], b[i][1]) << "at " << a[i][0] << " s A has passed B";
        closest = std::min(closest, std::hypot(a[i][1] - b[i][1], a[i][2] - b[i][2]));
    }
    // They met: each drove until the other's body held it.
    EXPECT_NEAR(closest, 0.074, 0.002);
    EXPECT_GT(a.back()[1] - a.front()[1], 0.1);
    EXPECT_LT(b.back()[1] - b.front()[1], -0.1);
}

// A robot pushes another when its weight on its wheels beats what the other holds with:
// a version 1 (0.16 kg) pushes a standing version 2 (0.14 kg) on, never the other way.
TEST(SeveralRobots, AHeavierRobotPushesALighterOneAndNotTheOtherWayRound) {
    struct Case {
        std::string pusher, standing;
        // Whether the standing robot is expected to give way. The third case pairs equals: the
        // same weight is not enough to push.
        bool pushes;
    } cases[] = {{"1", "2", true}, {"2", "1", false}, {"1", "1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + c.pusher + " against version " + c.standing);
        const TempDir dir;
        // Starts 0.1 m behind the standing robot, so it drives only 0.026 m before the bodies
        // touch.
        Placed pusher{"P", "drive 4", -0.1, 0.0, 0.0};
        pusher.version = c.pusher;
        Placed standing{"S", "drive 0", 0.0, 0.0, 0.0};
        standing.version = c.standing;
        const ProgramResult r =
            run_world(dir, project(dir, {pusher, standing}), {"--duration", "3"});
        ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
        const auto p = track(dir / "out" / "P" / "track.csv");
        const auto s = track(dir / "out" / "S" / "track.csv");
        for (std::size_t i = 0; i < p.size(); ++i) {
            // The centres must stay a body's width apart at each step, less 1 mm of tolerance,
            // whether the other yields or not; an overlap in mid-run would not show in the last
            // rows alone.
            ASSERT_GE(s[i][1] - p[i][1], 0.074 - 0.001) << "at " << p[i][0] << " s";
        }
        if (c.pushes) {
            EXPECT_GT(s.back()[1], 0.1) << "pushed on";
        } else {
            // An exact comparison on purpose: a robot that holds must not creep at all, not even
            // by a rounding error.
            EXPECT_EQ(s.back()[1], 0.0) << "held where it stood";
            EXPECT_NEAR(p.back()[1], -0.074, 0.001) << "the pusher stopped against it";
        }
    }
}

TEST(SeveralRobots, TheShippedTwoVehiclesMeetAtTheLightAndTheWorldsPageShowsBoth) {
    const TempDir dir;
    // Calls the runner directly because the world comes from the source tree, not from `project`;
    // only the output goes to the temporary folder.
    const ProgramResult r = runner(
        {"run", "--world",
         (source_dir() / "examples" / "two_vehicles" / "worlds" / "two_vehicles.wbt").string(),
         "--out", (dir / "out").string(), "--no-png", "--duration", "30"},
        dir.path());
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    const auto left = track(dir / "out" / "left" / "track.csv");
    const auto right = track(dir / "out" / "right" / "track.csv");
    ASSERT_EQ(left.size(), right.size());
    // Both reach the light at (0.4, 0), and there each holds the other off.
    EXPECT_NEAR(std::hypot(left.back()[1] - right.back()[1], left.back()[2] - right.back()[2]),
                0.074, 0.002);
    // Allows 0.02 to 0.08 m from the light: two touching bodies cannot both stand on it, and each
    // would be 0.037 m off if they shared it evenly.
    EXPECT_NEAR(std::hypot(left.back()[1] - 0.4, left.back()[2]), 0.05, 0.03);
    EXPECT_NE(read_file(dir / "out" / "index.html").find("<title>pucksim: 2 runs compared"),
              std::string::npos);
    EXPECT_NE(r.out.find("to see every robot"), std::string::npos) << r.out;
}

// As the simulator's synchronization has it: a step of 64 ms in a 32 ms world is two of
// the world's, while the other robot's controller steps once in each.
TEST(SeveralRobots, AControllerSteppingTwiceTheBasicStepTakesTwoOfTheWorldsPerCall) {
    const TempDir dir;
    // The probe's third argument is its step in milliseconds. B starts 0.5 m to the side, so the
    // two never touch and their distances along x can be compared.
    const fs::path world =
        project(dir, {{"A", "drive 2 64", 0.0, 0.0, 0.0}, {"B", "drive 2 32", 0.0, 0.5, 0.0}});
    const ProgramResult r = run_world(dir, world, {"--duration", "1"});
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    const auto a = track(dir / "out" / "A" / "track.csv");
    const auto b = track(dir / "out" / "B" / "track.csv");
    // In 1 s A completes 15 steps of 64 ms, to 0.960 s, and B 31 of 32 ms, to 0.992 s; the
    // starting row makes that 16 and 32.
    ASSERT_EQ(a.size(), 16u);
    ASSERT_EQ(b.size(), 32u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i][0], b[2 * i][0]) << "A's steps end where two of B's do";
        // The same wheels from the same line: the same way at each time.
        EXPECT_DOUBLE_EQ(a[i][1], b[2 * i][1]) << a[i][0];
    }
    EXPECT_EQ(last_line(dir / "out" / "A" / "trace.txt"), "A step 15 t 0.960");
}

// What the listener printed it heard, line by line.
std::vector<std::string> heard(const fs::path& trace) {
    std::vector<std::string> lines;
    for (const std::string& line : split_lines(read_file(trace))) {
        // Tells the probe's reception lines from its "step N t T" lines, which it prints to the
        // same output.
        if (line.find(" heard ") != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(SeveralRobots, ARadioPacketSentInOneStepIsHeardInTheNextWithItsDataSizeStrengthAndDirection) {
    const TempDir dir;
    // The listener 0.3 m ahead of the sender, facing left of it: the sender is on its right.
    const fs::path world =
        project(dir, {{"S", "send 1", 0.0, 0.0, 0.0}, {"L", "listen 1", 0.3, 0.0, std::acos(0.0)}});
    const ProgramResult r = run_world(dir, world, {"--duration", "0.32"});
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    const std::string trace = read_file(dir / "out" / "L" / "trace.txt");
    // Sent after S's step 1, carried by its step 2, heard when L's step 2 ends.
    EXPECT_NE(trace.find("L step 2 t 0.064\nL heard \"step 1\" size 7 strength 11.1111 "
                         "direction 0.0000 1.0000 0.0000\n"),
              std::string::npos)
        << trace;
    // 0.32 s holds ten steps of 32 ms. The first hears nothing, since nothing was sent before it,
    // and steps 2 to 10 each hear the packet of the step before: nine in all.
    EXPECT_EQ(heard(dir / "out" / "L" / "trace.txt").size(), 9u) << trace;
    EXPECT_EQ(heard(dir / "out" / "S" / "trace.txt").size(), 0u) << "never to itself";
}

TEST(SeveralRobots, ChannelsAndBroadcastChooseWhoHears) {
    // A channel of -1 matches at either end: such a sender reaches a listener on 2, and such a
    // listener hears a sender on 2. Otherwise the numbers must be equal.
    struct Case {
        int sender;
        int listener;
        bool hears;
    } cases[] = {{1, 1, true}, {1, 2, false}, {-1, 2, true}, {2, -1, true}, {3, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("sender on " + std::to_string(c.sender) + ", listener on " +
                     std::to_string(c.listener));
        const TempDir dir;
        const fs::path world =
            project(dir, {{"S", "send " + std::to_string(c.sender), 0.0, 0.0, 0.0},
                          {"L", "listen " + std::to_string(c.listener), 0.0, 0.5, 0.0}});
        const ProgramResult r = run_world(dir, world, {"--duration", "0.32"});
        ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
        EXPECT_EQ(heard(dir / "out" / "L" / "trace.txt").size(), c.hears ? 9u : 0u);
    }
}

TEST(SeveralRobots, InfraRedIsBlockedBySolidsAndHeldToItsConesWhereRadioIsNot) {
    // Spans x 0.225 to 0.275 and y -0.15 to 0.15 from the floor up, across the straight line
    // between robots at x 0 and 0.5.
    const std::string box =
        "Solid { translation 0.25 0 0.05 boundingObject Box { size 0.05 0.3 0.1 } }\n";
    struct Case {
        std::string what;
        std::string sender, listener, world;
        // 0 faces the listener, which is itself turned to face the sender; `acos(0.0)` turns the
        // sender a quarter turn aside, well out of a cone of aperture 1.
        double senderHeading;
        bool hears;
    } cases[] = {
        {"infra-red, nothing between", "send 5 ir", "listen 5 irr", "", 0.0, true},
        {"infra-red, a box between", "send 5 ir", "listen 5 irr", box, 0.0, false},
        {"radio, a box between", "send 1", "listen 1", box, 0.0, true},
        {"infra-red, the listener outside the sender's cone", "send 5 ir", "listen 5 irr", "",
         std::acos(0.0), false},
        {"infra-red to a radio receiver", "send 5 ir", "listen 5", "", 0.0, false},
    };
    // Both robots carry both devices. The probe's third argument picks one by name, and without it
    // "listen 5" uses the device called "receiver", on the same channel but not infra-red.
    const std::string slot =
        "Emitter { name \"ir\" type \"infra-red\" channel 5 aperture 1 } "
        "Receiver { name \"irr\" type \"infra-red\" channel 5 aperture 1 }";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir dir;
        const fs::path world = project(dir,
                                       {{"S", c.sender, 0.0, 0.0, c.senderHeading, slot},
                                        {"L", c.listener, 0.5, 0.0, std::acos(-1.0), slot}},
                                       c.world);
        const ProgramResult r = run_world(dir, world, {"--duration", "0.32"});
        ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
        EXPECT_EQ(heard(dir / "out" / "L" / "trace.txt").size(), c.hears ? 9u : 0u)
            << read_file(dir / "out" / "L" / "trace.txt");
    }
}

TEST(SeveralRobots, AControllerThatCrashesExitsEarlyOrNeverStepsEndsTheRunWithItsNameAndStatus) {
    struct Case {
        std::string controller;
        std::vector<std::string> options;
        // The text expected on standard output. The times follow from the probe: it crashes or
        // exits at step 10, 10 × 0.032 = 0.320 s, and hangs after step 1, at 0.032 s.
        std::string said;
    } cases[] = {
        {"crash",
         {},
         "robot 'B' (crash): its controller ended at 0.320 s without leaving the "
         "world and was killed by signal 6; the others were stopped there"},
        {"exit",
         {},
         "robot 'B' (exit): its controller left the world at 0.320 s, before the "
         "run's end and ended with status 3; the others were stopped there"},
        {"hang",
         {"--timeout", "1"},
         "robot 'B' (hang): its controller made no step for 1.0 s "
         "(--timeout) at 0.032 s; it was stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controller);
        const TempDir dir;
        const fs::path world =
            project(dir, {{"A", "drive 2", 0.0, 0.0, 0.0}, {"B", c.controller, 0.0, 0.5, 0.0}});
        std::vector<std::string> options{"--duration", "10"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const ProgramResult r = run_world(dir, world, options);
        EXPECT_EQ(r.exitStatus, 1) << r.out << r.err;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        // The others stopped at that step, their files whole up to it.
        const auto a = track(dir / "out" / "A" / "track.csv");
        // Must be fatal, since `back()` is called on the track next.
        ASSERT_FALSE(a.empty());
        EXPECT_LT(a.back()[0], 1.0);
        // The starting row makes the last step's number one less than the row count. Cutting
        // "0.320000" to five characters gives the probe's three decimals, which holds while times
        // stay below 10 s.
        EXPECT_EQ(last_line(dir / "out" / "A" / "trace.txt"),
                  "A step " + std::to_string(a.size() - 1) + " t " +
                      std::to_string(a.back()[0]).substr(0, 5));
        EXPECT_FALSE(track(dir / "out" / "B" / "track.csv").empty());
        // A controller killed for keeping the others waiting loses what it had not written.
        if (c.controller != "hang") {
            // The probe flushes its output before `abort()` and `exit(3)`, so the line of its last
            // step is in the trace.
            EXPECT_EQ(last_line(dir / "out" / "B" / "trace.txt"), "B step 10 t 0.320");
        }
    }
}

TEST(SeveralRobots, ARobotOfNoControllerStandsAndIsSaidTo) {
    const TempDir dir;
    const fs::path world = project(dir, {{"A", "drive 2", 0.0, 0.0, 0.0},
                                         {"B", "<none>", 0.0, 0.5, 0.0},
                                         {"C", "drive 2", 0.0, -0.5, 0.0}});
    const ProgramResult r = run_world(dir, world, {"--duration", "1"});
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("robot 'B' stands uncontrolled"), std::string::npos) << r.err;
    // Having no controller, B leaves no folder of results, while its neighbours run their full
    // length.
    EXPECT_FALSE(fs::exists(dir / "out" / "B"));
    EXPECT_EQ(track(dir / "out" / "A" / "track.csv").size(), 32u);
    EXPECT_EQ(track(dir / "out" / "C" / "track.csv").size(), 32u);
}

TEST(SeveralRobots, AnExternRobotWaitsForItsControllerStartedByHand) {
    const TempDir dir;
    const fs::path world =
        project(dir, {{"A", "drive 2", 0.0, 0.0, 0.0}, {"B", "<extern>", 0.0, 0.5, 0.0}});
    ProgramResult byHand;
    // Built by hand rather than through `run_world`, because the second controller has to be
    // started while the simulator is still running.
    ProgramRun run{.program = bin_dir() / "pucksim-runner",
                   .arguments = {"run", "--world", world.string(), "--out", (dir / "out").string(),
                                 "--no-png", "--duration", "1"},
                   .workingDirectory = dir.path(),
                   .environment = {}};
    run.whileRunning = [&](int pid) {
        // The simulator's process id is part of the shared memory's name, so it is known only once
        // the run has begun.
        const std::string name = "pucksim-" + std::to_string(pid) + "-0";
        // The file under /dev/shm shows that the simulator has made its shared memory. The wait is
        // at most 200 × 25 ms = 5 s, after which the probe is started regardless.
        for (int i = 0; i < 200 && !fs::exists("/dev/shm/" + name); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ProgramRun hand;
        hand.program = bin_dir() / "robot_probe";
        hand.arguments = {"drive", "1"};
        hand.workingDirectory = dir.path();
        // What a hand-started controller needs to join: the shared memory's name with its leading
        // slash, which robot it drives, and the duration, the same 1 s as the run's.
        hand.environment = {
            {"PUCKSIM_LOCKSTEP", "/" + name}, {"PUCKSIM_ROBOT", "B"}, {"PUCKSIM_DURATION", "1"}};
        byHand = run_program(hand);
    };
    const ProgramResult r = run_program(run);
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("robot 'B' waits for its controller: start it with PUCKSIM_LOCKSTEP=/"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(byHand.exitStatus, 0) << byHand.err;
    // The test started this probe itself, so its lines are in the captured output of that process.
    EXPECT_NE(byHand.out.find("B step 31 t 0.992\n"), std::string::npos) << byHand.out;
    const auto b = track(dir / "out" / "B" / "track.csv");
    ASSERT_EQ(b.size(), 32u);
    EXPECT_GT(b.back()[1], 0.01) << "B drove";
}

// As the simulator does, the world's reader numbers a repeated name, and each robot's
// files are kept by the name it got.
TEST(SeveralRobots, TwoRobotsOfOneNameRunAsNumberedNamesEachInItsFolder) {
    const TempDir dir;
    const fs::path world =
        project(dir, {{"A", "drive 2", 0.0, 0.0, 0.0}, {"A", "drive 1", 0.0, 0.5, 0.0}});
    const ProgramResult r = run_world(dir, world, {"--duration", "1"});
    ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    EXPECT_EQ(last_line(dir / "out" / "A" / "trace.txt"), "A step 31 t 0.992");
    EXPECT_EQ(last_line(dir / "out" / "A(1)" / "trace.txt"), "A(1) step 31 t 0.992");
    // The second robot's wheels turn at half the speed, so its shorter way shows that each folder
    // holds its own robot's track and not the other's.
    EXPECT_GT(track(dir / "out" / "A" / "track.csv").back()[1],
              track(dir / "out" / "A(1)" / "track.csv").back()[1] + 0.01);
}

}  // namespace
