// The sweep end to end: real controllers, many runs in parallel, the CSV and the page,
// shards and their merge, the commands that repeat a run, and the messages for mistakes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sweep_support.hpp"

namespace {

using namespace sweep_testing;

// results.csv as rows of named fields, each row as long as the header.
std::vector<std::map<std::string, std::string>> read_checked_results(const fs::path& path) {
    const auto lines = split_lines(read_file(path));
    std::vector<std::map<std::string, std::string>> rows;
    const auto header = split(lines.at(0));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto fields = split(lines[i]);
        EXPECT_EQ(fields.size(), header.size()) << lines[i];
        std::map<std::string, std::string> row;
        for (std::size_t k = 0; k < header.size() && k < fields.size(); ++k) {
            row[header[k]] = fields[k];
        }
        rows.push_back(row);
    }
    return rows;
}

const std::string boxWorld =
    "#VRML_SIM R2023b utf8\nWorldInfo { coordinateSystem \"ENU\" }\n"
    "RectangleArena { floorSize 0.8 0.6 }\n"
    "WoodenBox { translation 0.2 0.1 0.05 size 0.2 0.1 0.1 }\n"
    "PointLight { location -0.2 -0.1 0.03 intensity 0.4 attenuation 0.22 0 1 }\n"
    "E-puck { controller \"vehicle_divisive\" turretSlot [ GPS { name \"gps\" } Compass { "
    "name \"comp1\" } ] }\n";

// The same command gives the same results and page, byte for byte, however many jobs
// share the work; and every row repeats as a run of its own.
TEST(Sweep, SameCommandSameBytesWhateverTheJobsAndEveryRowRepeats) {
    TempDir dir;
    write_file(dir / "box.wbt", boxWorld);
    const std::vector<std::string> sweep = {
        "sweep", "vehicle_divisive", "--world", "box.wbt",    "--starts",
        "6",     "--seeds",          "4..5",    "--duration", "8"};
    std::vector<std::string> one = sweep, many = sweep;
    one.insert(one.end(), {"--jobs", "1", "--out", "one"});
    many.insert(many.end(), {"--jobs", "5", "--out", "many"});
    const auto first = runner(one, dir.path());
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    const auto second = runner(many, dir.path());
    ASSERT_EQ(second.exitStatus, 0) << second.err;
    EXPECT_EQ(read_file(dir / "one" / "results.csv"), read_file(dir / "many" / "results.csv"));
    EXPECT_EQ(read_file(dir / "one" / "sweep.html"), read_file(dir / "many" / "sweep.html"));

    const auto rows = read_checked_results(dir / "one" / "results.csv");
    ASSERT_EQ(rows.size(), 12u);
    std::set<std::string> starts;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].at("run"), std::to_string(i));
        EXPECT_EQ(rows[i].at("status"), "ok");
        EXPECT_EQ(rows[i].at("seed"), i % 2 == 0 ? "4" : "5");
        starts.insert(rows[i].at("start_x_m") + " " + rows[i].at("start_y_m"));
    }
    EXPECT_EQ(starts.size(), 6u);  // each start with both seeds

    // Each run's track kept, from its start to where its row says it ended.
    EXPECT_EQ(read_file(dir / "one" / "tracks.csv"), read_file(dir / "many" / "tracks.csv"));
    const auto kept = split_lines(read_file(dir / "one" / "tracks.csv"));
    ASSERT_EQ(kept.at(0), "run,time,x,y,z,heading");
    // Eight seconds of 32 ms steps and the start: fewer than a kept track may hold.
    ASSERT_EQ(kept.size(), 1 + rows.size() * 251);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto begins = split(kept[1 + i * 251]);
        const auto ends = split(kept[(i + 1) * 251]);
        EXPECT_EQ(begins[0], std::to_string(i));
        EXPECT_EQ(ends[0], std::to_string(i));
        EXPECT_EQ(begins[2] + " " + begins[3],
                  rows[i].at("start_x_m") + " " + rows[i].at("start_y_m"));
        EXPECT_EQ(ends[1], "8");
        EXPECT_NEAR(std::stod(ends[2]), std::stod(rows[i].at("end_x_m")), 5e-7) << i;
        EXPECT_NEAR(std::stod(ends[3]), std::stod(rows[i].at("end_y_m")), 5e-7) << i;
    }

    // Each page command, run by hand, ends where its row says.
    const auto commands = page_commands(dir / "one" / "sweep.html");
    ASSERT_EQ(commands.size(), rows.size());
    for (const std::size_t i : {std::size_t{0}, std::size_t{7}}) {
        auto words = split(commands[i], ' ');
        ASSERT_GE(words.size(), 3u);
        EXPECT_EQ(words[1], "run") << commands[i];
        words.erase(words.begin());
        words.insert(words.end(), {"--out", "again"});
        const auto again = runner(words, dir.path());
        ASSERT_EQ(again.exitStatus, 0) << commands[i] << "\n" << again.err;
        const auto track = split_lines(read_file(dir / "again" / "track.csv"));
        const auto start = split(track.at(2));
        const auto last = split(track.back());
        EXPECT_DOUBLE_EQ(std::stod(start[1]), std::stod(rows[i].at("start_x_m"))) << commands[i];
        EXPECT_DOUBLE_EQ(std::stod(start[4]), std::stod(rows[i].at("start_heading_rad")));
        EXPECT_NEAR(std::stod(last[1]), std::stod(rows[i].at("end_x_m")), 5e-7) << commands[i];
        EXPECT_NEAR(std::stod(last[2]), std::stod(rows[i].at("end_y_m")), 5e-7) << commands[i];
    }
}

// Each shipped light world shows its experiment from its own start, whatever the seed of
// the sensors' noise: the divisive vehicle at rest near the light, clear of the walls; the
// subtractive one, starting along +z with the light to its left (+x), turned right and
// away to the other side; the crossed one turned left onto the light.
TEST(Sweep, EachLightWorldShowsItsExperimentFromItsStartWhateverTheSeed) {
    using Row = std::map<std::string, std::string>;
    const auto number = [](const Row& row, const std::string& column) {
        return std::stod(row.at(column));
    };
    const struct {
        std::string controller;
        std::function<void(const Row&)> check;
    } cases[] = {
        {"vehicle_divisive",
         [&](const Row& r) {
             EXPECT_EQ(r.at("rests_in_open"), "1");
             EXPECT_LE(number(r, "end_distance_m"), 0.25);
             EXPECT_GT(number(r, "end_clearance_m"), 0.1);
         }},
        {"vehicle_subtractive",
         [&](const Row& r) {
             EXPECT_LT(number(r, "end_x_m"), -0.2);
             EXPECT_LT(number(r, "end_heading_rad"), number(r, "start_heading_rad") - 0.2);
         }},
        {"vehicle_crossed",
         [&](const Row& r) {
             EXPECT_LT(number(r, "closest_m"), 0.05);
             EXPECT_GT(number(r, "end_heading_rad"), 0.2);
         }},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto world = (source_dir() / "worlds" / (c.controller + ".wbt")).string();
        const auto result = runner(
            {"sweep", c.controller, "--world", world, "--seeds", "0..5", "--out", "s"}, dir.path());
        ASSERT_EQ(result.exitStatus, 0) << c.controller << result.err;
        const auto rows = read_checked_results(dir / "s" / "results.csv");
        ASSERT_EQ(rows.size(), 6u) << c.controller;
        for (const Row& row : rows) {
            SCOPED_TRACE(c.controller + " seed " + row.at("seed"));
            EXPECT_EQ(row.at("status"), "ok");
            c.check(row);
        }
    }
}

// Starts drawn over the free floor: within the ranges asked for, clear of the walls, the
// box and the light, and spread over all of it.
TEST(Sweep, StartsCoverTheFreeFloorAndKeepClear) {
    TempDir dir;
    write_file(dir / "box.wbt", boxWorld);
    const auto result = runner({"sweep", "vehicle_divisive", "--world", "box.wbt", "--starts",
                                "400", "--heading=-0.5..0.5", "--duration", "0.032", "--out", "s"},
                               dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto rows = read_checked_results(dir / "s" / "results.csv");
    ASSERT_EQ(rows.size(), 400u);
    const double r = 0.037;
    int quadrants[4] = {};
    for (const auto& row : rows) {
        const double x = std::stod(row.at("start_x_m"));
        const double y = std::stod(row.at("start_y_m"));
        const double h = std::stod(row.at("start_heading_rad"));
        EXPECT_LE(std::fabs(x), 0.4 - r) << x;
        EXPECT_LE(std::fabs(y), 0.3 - r) << y;
        const double outsideBox = std::hypot(std::max(std::fabs(x - 0.2) - 0.1, 0.0),
                                             std::max(std::fabs(y - 0.1) - 0.05, 0.0));
        EXPECT_GE(outsideBox, r) << x << " " << y;
        EXPECT_GE(std::hypot(x + 0.2, y + 0.1), r) << x << " " << y;
        EXPECT_GE(h, -0.5);
        EXPECT_LE(h, 0.5);
        ++quadrants[(x > 0 ? 1 : 0) + (y > 0 ? 2 : 0)];
    }
    // Uniform over the free room: the box with its margin takes half the upper right
    // quadrant, the light a little of the lower left.
    const int expected[4] = {110, 115, 115, 59};
    for (int q = 0; q < 4; ++q) {
        EXPECT_NEAR(quadrants[q], expected[q], 30) << "quadrant " << q;
    }
}

// The box world of three frames: the floor, the box and the light at the same places by
// the compass (east, north) in each, the y-up ones with their models stood up.
const std::string upright = "rotation 1 0 0 -1.5707963267948966 ";
const std::string boxWorlds[] = {
    boxWorld,
    "#VRML_SIM R2023b utf8\nWorldInfo { coordinateSystem \"NUE\" }\n"
    "RectangleArena { " +
        upright +
        "floorSize 0.6 0.8 }\n"
        "WoodenBox { " +
        upright +
        "translation 0.1 0.05 0.2 size 0.1 0.2 0.1 }\n"
        "PointLight { location -0.1 0.03 -0.2 intensity 0.4 attenuation 0.22 0 1 }\n"
        "E-puck { " +
        upright + "controller \"vehicle_divisive\" }\n",
    "#VRML_SIM R2023b utf8\nWorldInfo { coordinateSystem \"EUN\" }\n"
    "RectangleArena { " +
        upright +
        "floorSize 0.8 0.6 }\n"
        "WoodenBox { " +
        upright +
        "translation 0.2 0.05 0.1 size 0.2 0.1 0.1 }\n"
        "PointLight { location -0.2 0.03 -0.1 intensity 0.4 attenuation 0.22 0 1 }\n"
        "E-puck { " +
        upright + "controller \"vehicle_divisive\" }\n"};

// A start is a place on the floor: the same in the worlds of every frame of a sweep, each
// row giving it in its world's own axes and by the compass, clear of the box in each, and
// as far from the light in each (a run of no time: its closest approach is its start's).
TEST(Sweep, AStartIsTheSamePlaceOnTheFloorInWorldsOfEveryFrame) {
    TempDir dir;
    const char* names[] = {"enu.wbt", "nue.wbt", "eun.wbt"};
    std::vector<std::string> sweep = {
        "sweep", "vehicle_divisive", "--starts", "200", "--duration", "0", "--out", "s"};
    for (int k = 0; k < 3; ++k) {
        write_file(dir / names[k], boxWorlds[k]);
        sweep.insert(sweep.end(), {"--world", names[k]});
    }
    const auto result = runner(sweep, dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto rows = read_checked_results(dir / "s" / "results.csv");
    ASSERT_EQ(rows.size(), 600u);
    const struct {
        const char *east, *north;
        double turn;  // the floor's heading less the world's
    } frames[] = {{"start_x_m", "start_y_m", 0},
                  {"start_z_m", "start_x_m", std::numbers::pi / 2},
                  {"start_x_m", "start_z_m", 0}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& row = rows[i];
        const auto& first = rows[i % 200];
        const auto& frame = frames[i / 200];
        for (const char* column : {"start_east_m", "start_north_m", "start_floor_heading_rad",
                                   "closest_m", "end_east_m", "end_north_m"}) {
            EXPECT_EQ(row.at(column), first.at(column)) << column;
        }
        EXPECT_EQ(row.at(frame.east), row.at("start_east_m"));
        EXPECT_EQ(row.at(frame.north), row.at("start_north_m"));
        const double floorHeading = std::stod(row.at("start_floor_heading_rad"));
        const double heading = std::stod(row.at("start_heading_rad"));
        // EUN read as a map is a mirror: its headings turn the other way.
        const double turned = i / 200 == 2 ? floorHeading + heading : floorHeading - heading;
        EXPECT_NEAR(std::remainder(turned - frame.turn, 2 * std::numbers::pi), 0, 1e-4);
        const double e = std::stod(row.at("start_east_m"));
        const double n = std::stod(row.at("start_north_m"));
        EXPECT_GE(std::hypot(std::max(std::fabs(e - 0.2) - 0.1, 0.0),
                             std::max(std::fabs(n - 0.1) - 0.05, 0.0)),
                  0.037);
        EXPECT_NEAR(std::stod(row.at("closest_m")), std::hypot(e + 0.2, n + 0.1), 1e-6);
    }
}

// --reach R gives each run's "reached": 1 where its closest approach as the table shows it
// is within R, else 0; a reach the experiment cannot measure, or no distance, is refused.
TEST(Sweep, ReachSaysWhichRunsCameWithinItOfTheLight) {
    TempDir dir;
    write_file(dir / "box.wbt", boxWorld);
    const auto result = runner({"sweep", "vehicle_divisive", "--world", "box.wbt", "--starts", "30",
                                "--duration", "10", "--reach", "0.15", "--out", "s"},
                               dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto rows = read_checked_results(dir / "s" / "results.csv");
    std::set<std::string> seen;
    for (const auto& row : rows) {
        EXPECT_EQ(row.at("reached"), std::stod(row.at("closest_m")) <= 0.15 ? "1" : "0")
            << row.at("closest_m");
        seen.insert(row.at("reached"));
    }
    EXPECT_EQ(seen, (std::set<std::string>{"0", "1"})) << "every run alike: a weak fixture";
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } refused[] = {
        {{"vehicle_divisive", "--reach", "0"},
         "--reach '0': expected a distance in metres above 0"},
        {{"vehicle_divisive", "--reach", "-1"}, "--reach '-1': expected a distance"},
        {{"vehicle_divisive", "--reach", "0.1m"}, "--reach '0.1m': expected a distance"},
        {{"vehicle_divisive", "--reach", "nan"}, "--reach 'nan': expected a distance"},
        {{"line_counts", "--reach", "0.1"},
         "--reach: line_counts's runs have no closest approach to a light (closest_m)"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args = {"sweep"};
        args.insert(args.end(), c.arguments.begin(), c.arguments.end());
        args.insert(args.end(), {"--out", "bad"});
        const auto bad = runner(args, dir.path());
        EXPECT_EQ(bad.exitStatus, 2) << c.message;
        EXPECT_NE(bad.err.find(c.message), std::string::npos) << bad.err;
        EXPECT_FALSE(fs::exists(dir / "bad")) << c.message;
    }
}

// Shards run deterministic slices; merged, they give the whole sweep's files. A merge
// of the wrong parts says which.
TEST(Sweep, ShardsMergeIntoTheWholeSweepAndWrongPartsAreNamed) {
    TempDir dir;
    const std::vector<std::string> sweep = {"sweep", "line_counts", "--starts",
                                            "5",     "--seeds",     "1..2"};
    auto whole = sweep;
    whole.insert(whole.end(), {"--out", "whole"});
    ASSERT_EQ(runner(whole, dir.path()).exitStatus, 0);
    for (const char* shard : {"1", "2", "3"}) {
        auto part = sweep;
        part.insert(part.end(), {"--shard", std::string(shard) + "/3", "--out",
                                 std::string("part") + shard, "--jobs", "2"});
        const auto result = runner(part, dir.path());
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_FALSE(fs::exists(dir / (std::string("part") + shard) / "sweep.html"));
    }
    EXPECT_EQ(read_checked_results(dir / "part2" / "results.csv").size(), 3u);  // runs 1, 4, 7

    const auto merged =
        runner({"sweep", "merge", "part3", "part1", "part2", "--out", "merged"}, dir.path());
    ASSERT_EQ(merged.exitStatus, 0) << merged.err;
    EXPECT_EQ(read_file(dir / "merged" / "results.csv"), read_file(dir / "whole" / "results.csv"));
    EXPECT_EQ(read_file(dir / "merged" / "sweep.html"), read_file(dir / "whole" / "sweep.html"));

    auto other = sweep;
    other[3] = "4";
    other.insert(other.end(), {"--shard", "1/3", "--out", "other"});
    ASSERT_EQ(runner(other, dir.path()).exitStatus, 0);
    const struct {
        std::vector<std::string> parts;
        std::string message;
    } cases[] = {
        {{"part1", "part2"}, "shard 3/3 is missing"},
        {{"part1", "part2", "part3", "part1"}, "shard 1/3 is in both 'part1' and 'part1'"},
        {{"part2", "other", "part3"}, "'other' holds a part of another sweep than 'part2'"},
        {{"part1", "nowhere"}, "no shard in 'nowhere': no such directory"},
        {{"part1", "."}, "no sweep plan './sweep.plan': not a sweep's output directory"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"sweep", "merge"};
        args.insert(args.end(), c.parts.begin(), c.parts.end());
        args.insert(args.end(), {"--out", "bad"});
        const auto result = runner(args, dir.path());
        EXPECT_EQ(result.exitStatus, 1) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(dir / "bad" / "results.csv")) << c.message;
    }
}

// Several controllers of one kind in one sweep: each from the same starts and seeds in its
// own shipped world, its rows naming it, its repeat command running it; shards and their
// merge give the whole sweep's bytes.
TEST(Sweep, SeveralControllersRunFromTheSameStartsAndMergeAsOne) {
    TempDir dir;
    const std::vector<std::string> names = {"vehicle_divisive", "vehicle_subtractive",
                                            "vehicle_crossed"};
    const std::vector<std::string> sweep = {
        "sweep",      names[0] + "," + names[1] + "," + names[2],
        "--starts",   "3",
        "--seeds",    "1..2",
        "--duration", "10"};
    const auto whole = runner(with(sweep, {"--jobs", "100", "--out", "whole"}), dir.path());
    ASSERT_EQ(whole.exitStatus, 0) << whole.err;
    const auto rows = read_checked_results(dir / "whole" / "results.csv");
    ASSERT_EQ(rows.size(), 18u);
    // Jobs beyond the runs were never started.
    EXPECT_NE(whole.out.find(" on 18 jobs: "), std::string::npos) << whole.out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& row = rows[i];
        EXPECT_EQ(row.at("controller"), names[i / 6]);
        EXPECT_EQ(row.at("world"), "worlds/" + names[i / 6] + ".wbt");
        EXPECT_EQ(row.at("status"), "ok");
        EXPECT_EQ(row.at("seed"), rows[i % 6].at("seed"));
        // The same place on the floor and the same facing in every world...
        for (const char* column : {"start_east_m", "start_north_m", "start_floor_heading_rad"}) {
            EXPECT_EQ(row.at(column), rows[i % 6].at(column)) << column;
        }
        // ...each in its own frame: the subtractive world is y-up, its x north and z east,
        // its headings a quarter turn from the floor's (taken from east).
        const bool yUp = names[i / 6] == "vehicle_subtractive";
        EXPECT_EQ(row.at(yUp ? "start_z_m" : "start_x_m"), row.at("start_east_m"));
        EXPECT_EQ(row.at(yUp ? "start_x_m" : "start_y_m"), row.at("start_north_m"));
        const double turn = std::remainder(
            std::stod(row.at("start_floor_heading_rad")) - std::stod(row.at("start_heading_rad")),
            2 * std::numbers::pi);
        EXPECT_NEAR(turn, yUp ? std::numbers::pi / 2 : 0, 1e-4);
        EXPECT_EQ(row.at(yUp ? "end_z_m" : "end_x_m"), row.at("end_east_m"));
        EXPECT_EQ(row.at(yUp ? "end_x_m" : "end_y_m"), row.at("end_north_m"));
    }
    // The wirings part ways from the same start.
    EXPECT_NE(rows[0].at("closest_m"), rows[12].at("closest_m"));

    const auto commands = page_commands(dir / "whole" / "sweep.html");
    ASSERT_EQ(commands.size(), rows.size());
    auto words = split(commands[13], ' ');
    ASSERT_GE(words.size(), 3u);
    EXPECT_EQ(words[2], names[2]) << commands[13];
    words.erase(words.begin());
    const auto again = runner(with(words, {"--out", "again"}), dir.path());
    ASSERT_EQ(again.exitStatus, 0) << commands[13] << "\n" << again.err;
    const auto last = split(split_lines(read_file(dir / "again" / "track.csv")).back());
    EXPECT_NEAR(std::stod(last[1]), std::stod(rows[13].at("end_x_m")), 5e-7) << commands[13];

    expect_shards_merge_into(sweep, dir.path(), "whole");
}

// A world that does not load fails the sweep (and its Slurm scripts) in one line, status
// 1, before anything is written; mistakes in the command itself are the command line's
// test.
TEST(Sweep, AWorldThatDoesNotLoadIsOneLineAndWritesNothing) {
    TempDir dir;
    write_file(dir / "broken.wbt", "#VRML_SIM R2023b utf8\nWorldInfo { basicTimeStep }\n");
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"line_counts", "--world", "broken.wbt", "--out", "out"}, "broken.wbt', line 2"},
        {{"line_counts", "--world", "missing.wbt", "--out", "out"}, "missing.wbt"},
        {{"line_counts", "--world", "broken.wbt", "--slurm", "out"}, "broken.wbt', line 2"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"sweep"};
        args.insert(args.end(), c.arguments.begin(), c.arguments.end());
        const auto result = runner(args, dir.path());
        EXPECT_EQ(result.exitStatus, 1) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.message << "\n" << result.err;
        EXPECT_EQ(split_lines(result.err).size(), 1u) << result.err;
        EXPECT_FALSE(fs::exists(dir / "out")) << c.message;
    }
}

// A stop signal ends the sweep and the runs under way: what finished is kept, the status
// is the signal's, and the runs' scratch files go with their directory.
TEST(Sweep, AStopSignalLeavesNoScratchFiles) {
    for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        const fs::path scratch = dir / "tmp";
        fs::create_directories(scratch);
        ProgramRun run{bin_dir() / "pucksim-runner",
                       {"sweep", "vehicle_divisive", "--starts", "40", "--duration", "600",
                        "--jobs", "2", "--out", "out"},
                       dir.path(),
                       {{"TMPDIR", scratch.string()}}};
        // Its scratch directory is made once the signals are held.
        run.whileRunning = [&](int pid) {
            for (int i = 0; i < 2000 && fs::is_empty(scratch); ++i) {
                usleep(5000);
            }
            kill(pid, stop);
        };
        const auto result = run_program(run);
        EXPECT_EQ(result.exitStatus, 128 + stop) << stop << " " << result.err;
        EXPECT_NE(result.err.find("runs finished and kept in out/sweep.journal"), std::string::npos)
            << result.err;
        EXPECT_FALSE(fs::exists(dir / "out" / "results.csv")) << stop;
        EXPECT_TRUE(fs::is_empty(scratch)) << stop;
    }
}

}  // namespace
