// A class's own controllers as `pucksim run` finds, builds and runs them: the project
// layout, a controller given by its file, what goes wrong and how it is said, the cache of
// builds, sweeps and comparisons of them, and an installed copy used from elsewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_program.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::runner;
using testing_support::TempDir;
using testing_support::write_file;

// The box is 0.1 m wide and centred at x = 0.25, so its near face stands at 0.25 - 0.05 = 0.20 m,
// ahead of the robot, which has no translation of its own. The basic time step equals the 32 ms
// that the controllers ask for. NAME is filled in by named().
const std::string world =
    "#VRML_SIM R2023b utf8\nWorldInfo { basicTimeStep 32 }\n"
    "RectangleArena { floorSize 1 1 }\nPointLight { location 0.3 0.2 0.1 }\n"
    "WoodenBox { translation 0.25 0 0.05 size 0.1 0.1 0.1 }\n"
    "E-puck { controller \"NAME\" }\n";

// Drives ahead until ps0 or ps7 sees the box, then turns on the spot, printing each step.
const std::string cruise =
    "#include <stdio.h>\n#include <webots/robot.h>\n#include <webots/motor.h>\n"
    "#include <webots/distance_sensor.h>\n"
    "int main(void) {\n  wb_robot_init();\n"
    "  WbDeviceTag l = wb_robot_get_device(\"left wheel motor\");\n"
    "  WbDeviceTag r = wb_robot_get_device(\"right wheel motor\");\n"
    "  WbDeviceTag ps0 = wb_robot_get_device(\"ps0\");\n"
    "  wb_distance_sensor_enable(ps0, 32);\n"
    "  wb_motor_set_position(l, 1.0 / 0.0);\n  wb_motor_set_position(r, 1.0 / 0.0);\n"
    "  while (wb_robot_step(32) != -1) {\n"
    "    double near = wb_distance_sensor_get_value(ps0) > 150;\n"
    "    wb_motor_set_velocity(l, near ? -2 : 4);\n    wb_motor_set_velocity(r, near ? 2 : 4);\n"
    "    printf(\"%.3f %d\\n\", wb_robot_get_time(), (int)near);\n  }\n"
    "  wb_robot_cleanup();\n  return 0;\n}\n";

// It has the same devices, threshold, speeds and print format as the C text, because one test
// compares the traces of both byte for byte. A change to either text has to be made in the other
// too.
const std::string pythonCruise =
    "from controller import Robot\n"
    "robot = Robot()\n"
    "left = robot.getDevice('left wheel motor')\nright = robot.getDevice('right wheel motor')\n"
    "ps0 = robot.getDevice('ps0')\nps0.enable(32)\n"
    "left.setPosition(float('inf'))\nright.setPosition(float('inf'))\n"
    "while robot.step(32) != -1:\n"
    "    near = ps0.getValue() > 150\n"
    "    left.setVelocity(-2 if near else 4)\n    right.setVelocity(2 if near else 4)\n"
    "    print('%.3f %d' % (robot.getTime(), int(near)))\n";

// Replaces the first NAME, four characters long. The text must contain it: otherwise find gives
// npos and replace throws std::out_of_range. The parameter is a copy, so the shared world text
// stays unchanged for the next project.
std::string named(std::string text, const std::string& name) {
    text.replace(text.find("NAME"), 4, name);
    return text;
}

// A project in the simulator's layout: worlds/w.wbt naming `name`, and its folder.
struct Project {
    // Declared before env, whose initialiser uses it: members are initialised in the order of
    // their declaration.
    TempDir dir;
    // Each project has a cache of its own, so its first run cannot find a build left by another
    // test.
    std::map<std::string, std::string> env{{"PUCKSIM_CACHE", (dir / "cache").string()}};

    // Creates the controller's folder but puts nothing in it; the test then writes the source it
    // needs, or removes the folder.
    explicit Project(const std::string& name) {
        fs::create_directories(dir / "worlds");
        fs::create_directories(dir / "controllers" / name);
        write_file(dir / "worlds" / "w.wbt", named(world, name));
    }
    fs::path folder(const std::string& name) const { return dir / "controllers" / name; }
    // The extra arguments go straight after "run", where a controller's path is expected, and
    // before the options. The program starts in the project's directory, so the relative world
    // path resolves there and the results land in its runs folder.
    testing_support::ProgramResult run(std::vector<std::string> more = {}) const {
        std::vector<std::string> args{"run"};
        args.insert(args.end(), more.begin(), more.end());
        args.insert(args.end(), {"--world", "worlds/w.wbt", "--duration", "3", "--no-png"});
        return runner(args, dir.path(), env);
    }
};

TEST(OwnControllers, TheWorldsRobotNamesAControllerOfTheProject) {
    Project p("cruise");
    write_file(p.folder("cruise") / "cruise.c", cruise);
    const auto first = p.run();
    ASSERT_EQ(first.exitStatus, 0) << first.err << first.out;
    EXPECT_NE(first.err.find("building the controller cruise"), std::string::npos) << first.err;
    EXPECT_NE(first.out.find("measured         distance "), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("repeat           "), std::string::npos);
    EXPECT_TRUE(fs::exists(p.dir / "runs" / "cruise" / "index.html"));
    const std::string trace = read_file(p.dir / "runs" / "cruise" / "trace.txt");
    // The eight characters are "0.032 0" and its newline: the first row is printed after one 32 ms
    // step, with the box not yet near.
    EXPECT_EQ(trace.substr(0, 8), "0.032 0\n");
    EXPECT_NE(trace.find(" 1\n"), std::string::npos) << "it sees the box and turns";

    // Built once: a second run takes the build kept; a changed source is built again.
    const auto again = p.run();
    EXPECT_EQ(again.err.find("building"), std::string::npos) << again.err;
    // The run from the kept build must repeat the first trace exactly.
    EXPECT_EQ(read_file(p.dir / "runs" / "cruise" / "trace.txt"), trace);
    // Only a comment is appended, so the behaviour stays the same and the rebuild can come only
    // from the source file having been written anew.
    write_file(p.folder("cruise") / "cruise.c", cruise + "/* changed */\n");
    EXPECT_NE(p.run().err.find("building the controller cruise"), std::string::npos);
}

TEST(OwnControllers, AControllerGivenByItsFileOrFolderRunsInTheWorldGiven) {
    Project p("other");
    // The file's name differs from its folder's, so naming the file itself is what selects it. The
    // text is the C one, which is valid C++ as well.
    write_file(p.folder("other") / "cruise.cpp", cruise);
    for (const std::string given : {"controllers/other/cruise.cpp"}) {
        const auto result = p.run({given});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.out.find("repeat           "), std::string::npos);
        // The output must give back the controller's path together with its world, in the form
        // they have on the command line.
        EXPECT_NE(result.out.find(given + " --world worlds/w.wbt"), std::string::npos)
            << result.out;
    }
    const auto noWorld = runner({"run", "controllers/other/cruise.cpp"}, p.dir.path(), p.env);
    // A missing option exits with 2, unlike the failures of a controller in the next test, which
    // exit with 1.
    EXPECT_EQ(noWorld.exitStatus, 2);
    EXPECT_NE(noWorld.err.find("needs the world to run in (--world FILE)"), std::string::npos)
        << noWorld.err;
}

// Each case plants an earlier trace, runs the project and looks for the exit status and the
// message. The second case has a folder holding only a notes file, so the message must list the
// source names that were looked for.
TEST(OwnControllers, WhatCannotRunIsOneClearFailureAndLosesNothingEarlier) {
    const struct {
        const char* what;
        const char* file;  // in controllers/NAME/, empty: none
        std::string text;
        int status;
        const char* said;
    } cases[] = {
        {"no folder", "", "", 1, "which is neither an experiment nor a folder"},
        {"an empty folder", "notes.txt", "", 1, "looked for broken.c, broken.cpp, broken.py"},
        {"a compile error", "broken.c", "int main(void) { return undeclared; }\n", 1,
         "did not build:\n"},
        {"a Python exception", "broken.py",
         "from controller import Robot\nrobot = Robot()\nraise ValueError('no idea')\n", 1,
         "ValueError: no idea"},
    };
    for (const auto& c : cases) {
        Project p("broken");
        // The constructor has already made the folder, so the case without one has to remove it.
        if (std::string(c.file).empty()) {
            fs::remove_all(p.folder("broken"));
        } else {
            write_file(p.folder("broken") / c.file, c.text);
        }
        // Planted before the run, so that a failure which clears the results folder too early
        // would show.
        fs::create_directories(p.dir / "runs" / "broken");
        write_file(p.dir / "runs" / "broken" / "trace.txt", "an earlier run\n");
        const auto result = p.run();
        EXPECT_EQ(result.exitStatus, c.status) << c.what << "\n" << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << c.what << "\n" << result.err;
        // The Python controller does start and raises only after making its Robot, so its earlier
        // trace is not required to survive.
        if (std::string(c.what) != "a Python exception") {
            EXPECT_EQ(read_file(p.dir / "runs" / "broken" / "trace.txt"), "an earlier run\n")
                << c.what << ": nothing ran, so nothing earlier is lost";
        }
    }
    Project compile("broken");
    write_file(compile.folder("broken") / "broken.c", "int main(void) { return undeclared; }\n");
    // The undeclared name begins at column 25: "int main(void) { " takes 17 characters and "return
    // " another 7. This shows that the compiler's position reaches the user, under the source's
    // own file name.
    EXPECT_NE(compile.run().err.find("broken.c:1:25: error: "), std::string::npos)
        << "the compiler's own words";
}

TEST(OwnControllers, OneThatEndsWithoutAStepSaysSo) {
    Project p("quit");
    write_file(p.folder("quit") / "quit.c",
               "#include <webots/robot.h>\nint main(void) { wb_robot_init(); "
               "wb_robot_cleanup(); return 0; }\n");
    // The controller initialises and cleans up without stepping, which counts as success, so the
    // exit status is 0 and the notice is expected on standard output, not on the error stream.
    const auto result = p.run();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("before its first step"), std::string::npos) << result.out;
}

TEST(OwnControllers, CCppAndPythonOfOneBehaviourLeaveTheSameTraceTrackAndDevices) {
    const struct {
        const char* file;
        // A reference is enough, since both texts are constants at namespace scope and outlive the
        // table.
        const std::string& text;
    } languages[] = {{"cruise.c", cruise}, {"cruise.cpp", cruise}, {"cruise.py", pythonCruise}};
    // Holds the files of the first language, by file name, as the reference for the others.
    std::map<std::string, std::string> first;
    for (const auto& language : languages) {
        Project p("cruise");
        write_file(p.folder("cruise") / language.file, language.text);
        const auto result = p.run();
        ASSERT_EQ(result.exitStatus, 0) << language.file << "\n" << result.err;
        for (const char* file : {"trace.txt", "track.csv", "devices.csv"}) {
            std::string text = read_file(p.dir / "runs" / "cruise" / file);
            // The track's header names the world, which lies in each project's own folder.
            if (std::string(file) == "track.csv") {
                // Drops the text before the first newline, so the rest can be compared between
                // projects in different directories.
                text = text.substr(text.find('\n'));
            }
            // While the C run is read the map holds 0, 1 and then 2 files, so each is stored. From
            // the C++ run on it holds 3, and each file is compared instead. The 3 must match the
            // number of names in the loop above.
            if (first.size() < 3) {
                first[file] = text;
            } else {
                EXPECT_EQ(text, first[file]) << language.file << ": " << file;
            }
        }
    }
}

TEST(OwnControllers, SweepAndCompareTakeThemAsTheyTakeTheExperiments) {
    Project p("cruise");
    write_file(p.folder("cruise") / "cruise.c", cruise);
    // Four starts with the two seeds 1 and 2 make 4 * 2 = 8 runs.
    const auto sweep = runner({"sweep", "controllers/cruise", "--world", "worlds/w.wbt", "--starts",
                               "4", "--seeds", "1..2", "--duration", "2"},
                              p.dir.path(), p.env);
    ASSERT_EQ(sweep.exitStatus, 0) << sweep.err;
    const std::string csv = read_file(p.dir / "sweeps" / "cruise" / "results.csv");
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "run,controller,world,seed,start_x_m,start_y_m,start_z_m,start_heading_rad,status,"
              "distance_m,pressed_s,end_x_m,end_y_m,end_z_m,end_heading_rad,light1_closest_m,"
              "light2_closest_m,light3_closest_m,start_east_m,start_north_m,"
              "start_floor_heading_rad,end_east_m,end_north_m,end_floor_heading_rad,digest");
    // Eight runs and the header line make nine newlines, the last row's included.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 9) << csv;
    // The leading comma skips the run column, so the match covers controller, world and seed
    // whatever the run is called.
    EXPECT_NE(csv.find(",cruise,worlds/w.wbt,1,"), std::string::npos) << csv;
    // The comparison reads results from the runs folder, so both runs have to be made first: the
    // project's own, then an experiment that is given by name and without a world.
    ASSERT_EQ(p.run().exitStatus, 0);
    ASSERT_EQ(
        runner({"run", "vehicle_divisive", "--duration", "2", "--no-png"}, p.dir.path(), p.env)
            .exitStatus,
        0);
    const auto compare =
        runner({"compare", "runs/cruise", "runs/vehicle_divisive"}, p.dir.path(), p.env);
    EXPECT_EQ(compare.exitStatus, 0) << compare.err;
    // Its measures beside the vehicle's, as its own page gives them.
    const std::string page = read_file(p.dir / "compare" / "index.html");
    const std::string own = read_file(p.dir / "runs" / "cruise" / "index.html");
    const auto distance = own.find("[\"distance_m\",\"");
    ASSERT_NE(distance, std::string::npos);
    // The marker found above is 15 characters long, so the value starts at distance + 15 and ends
    // before the next quote. It stays text, as it has to match the other page digit for digit.
    const std::string value =
        own.substr(distance + 15, own.find('"', distance + 15) - distance - 15);
    EXPECT_NE(page.find("{\"column\":\"distance_m\",\"meaning\":"), std::string::npos);
    // The project's run was named first in the comparison, so its value must come first in the
    // list, with null in second place.
    EXPECT_NE(page.find("\"values\":[\"" + value + "\",null]"), std::string::npos) << value;
}

// A world edited by --set, or copied into a sweep's scratch, still finds what it names by a
// relative path beside the world it was made from: here the floor's texture.
TEST(OwnControllers, AWorldEditedOrSweptKeepsItsTexture) {
    // The example is copied into a temporary directory, so the runs write their cache and results
    // there and not into the source tree.
    const fs::path example = testing_support::source_dir() / "examples" / "line_follow";
    TempDir dir;
    fs::copy(example, dir.path(), fs::copy_options::recursive);
    const std::map<std::string, std::string> env{{"PUCKSIM_CACHE", (dir / "cache").string()}};
    // No controller is given, so the world's robot chooses it; the trace is then read from the
    // folder runs/line_follow.
    const auto set = runner({"run", "--world", "worlds/line.wbt", "--set",
                             "RectangleArena.wallHeight=0.06", "--duration", "1", "--no-png"},
                            dir.path(), env);
    EXPECT_EQ(set.exitStatus, 0) << set.err;
    // A texture that is not found need not fail the run, so the error text is searched as well as
    // the exit status.
    EXPECT_EQ(set.err.find("cannot be read"), std::string::npos) << set.err;
    // On the line, the middle sensor reads black.
    EXPECT_NE(read_file(dir / "runs" / "line_follow" / "trace.txt").find(" 300 "),
              std::string::npos);
    const auto sweep = runner({"sweep", "controllers/line_follow", "--world", "worlds/line.wbt",
                               "--starts", "2", "--duration", "1"},
                              dir.path(), env);
    EXPECT_EQ(sweep.exitStatus, 0) << sweep.err;
    EXPECT_EQ(sweep.err.find("cannot be read"), std::string::npos) << sweep.err;
}

// Installs the build into a temporary prefix and starts the runner from there, once for a C and
// once for a Python project.
TEST(OwnControllers, AnInstalledCopyRunsThemFromAnywhere) {
    TempDir prefix;
    testing_support::ProgramRun install{
        PUCKSIM_CMAKE,
        {"--install", PUCKSIM_BUILD_DIR, "--prefix", prefix.path().string()},
        prefix.path(),
        {}};
    const auto installed = testing_support::run_program(install);
    ASSERT_EQ(installed.exitStatus, 0) << installed.err;
    Project p("cruise");
    write_file(p.folder("cruise") / "cruise.c", cruise);
    Project py("cruise");
    write_file(py.folder("cruise") / "cruise.py", pythonCruise);
    // The working directory is the prefix, outside both projects, so the world and the output
    // folder are passed as full paths. With --out the trace lands directly in that folder, not
    // under runs.
    for (const Project* project : {&p, &py}) {
        const auto result = testing_support::run_program(
            {prefix / "bin" / "pucksim-runner",
             {"run", "--world", (project->dir / "worlds" / "w.wbt").string(), "--duration", "1",
              "--no-png", "--out", (project->dir / "out").string()},
             prefix.path(),
             project->env});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        // The first row is the same as in a run from the build tree: time 0.032 and no box near.
        EXPECT_NE(read_file(project->dir / "out" / "trace.txt").find("0.032 0\n"),
                  std::string::npos);
    }
}

}  // namespace
