// The example projects of examples/, each controller run in its own world for a minute, from the
// world's start and from others: the avoider keeps clear of every box and wall and keeps going,
// the line follower stays on the loop its floor shows and goes all round it, and the Python
// avoider prints the C one's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pucksim/epuck.hpp"
#include "pucksim/world.hpp"
#include "run_program.hpp"

namespace {

using testing_support::TempDir;

constexpr double stepSeconds = 0.032;
constexpr int stepsInAMinute = 1875;
const double notANumber = std::numeric_limits<double>::quiet_NaN();

std::filesystem::path example(const std::string& path) {
    return testing_support::source_dir() / "examples" / path;
}

struct Pose {
    double time, x, y, heading;
};

// A file of comma-separated numbers with a header line, after any "#" lines: its columns by
// name, an empty cell NaN.
using Columns = std::map<std::string, std::vector<double>>;

Columns read_csv(const std::string& text) {
    std::vector<std::string> names;
    Columns columns;
    for (const std::string& line : testing_support::split_lines(text)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream in(line);
        std::string cell;
        for (std::size_t i = 0; std::getline(in, cell, ','); ++i) {
            if (names.size() <= i) {
                names.push_back(cell);
                continue;
            }
            columns[names[i]].push_back(cell.empty() ? notANumber : std::stod(cell));
        }
    }
    return columns;
}

struct ExampleRun {
    std::vector<Pose> track;
    Columns devices;
    std::string out;
};

// The program as the simulator would start it for its robot's controller field, for a
// minute from the world's start or from `start` ("x,y,heading").
ExampleRun run_example(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments, const std::string& controller,
                       const std::string& world, const std::string& start,
                       std::map<std::string, std::string> environment = {}) {
    TempDir dir;
    environment["PUCKSIM_WORLD"] = example(world).string();
    environment["PUCKSIM_CONTROLLER"] = controller;
    environment["PUCKSIM_TRACK"] = (dir / "track.csv").string();
    environment["PUCKSIM_DEVICES"] = (dir / "devices.csv").string();
    environment["PUCKSIM_DURATION"] = "60";
    if (!start.empty()) {
        environment["PUCKSIM_START"] = start;
    }
    const auto result = testing_support::run_program({program, arguments, dir.path(), environment});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    ExampleRun run;
    run.out = result.out;
    Columns track = read_csv(testing_support::read_file(dir / "track.csv"));
    for (std::size_t i = 0; i < track["time"].size(); ++i) {
        run.track.push_back({track["time"][i], track["x"][i], track["y"][i], track["heading"][i]});
    }
    run.devices = read_csv(testing_support::read_file(dir / "devices.csv"));
    EXPECT_EQ(run.track.size(), stepsInAMinute + 1u) << "the start and every step of a minute";
    return run;
}

ExampleRun run_c_example(const std::string& program, const std::string& controller,
                         const std::string& world, const std::string& start) {
    return run_example(testing_support::bin_dir() / program, {}, controller, world, start);
}

// python3 with the build tree's controller package, writing no bytecode beside its sources.
std::map<std::string, std::string> python_environment() {
    std::map<std::string, std::string> environment{{"PYTHONPATH", EXAMPLES_PYTHON_PATH},
                                                   {"PYTHONDONTWRITEBYTECODE", "1"}};
    if (*EXAMPLES_PYTHON_PRELOAD != '\0') {
        // A sanitized library loads only after the sanitizers' runtimes; the interpreter keeps
        // its memory to the end.
        environment.emplace("LD_PRELOAD", EXAMPLES_PYTHON_PRELOAD);
        environment.emplace("ASAN_OPTIONS", "detect_leaks=0");
    }
    return environment;
}

const char* const avoidWorld = "avoid_c/worlds/avoid.wbt";
// The world's own start, the corners of the arena, beside a box and facing one.
const char* const avoidStarts[] = {
    "", "0.42,0.42,0.785", "-0.4,0,0", "0,-0.4,1.57", "-0.05,-0.3,0.3", "0.35,0.35,3.9",
};

// Between two steps the robot moves at most its top wheel speed times the wheel's radius
// and the step, 4 mm: a gap wider than that at every step is a gap all the way.
constexpr double clearGap = 0.005;

TEST(AvoidExample, KeepsClearOfEveryBoxAndWallAndKeepsGoing) {
    const auto world = pucksim::load_world_file(example(avoidWorld).string());
    ASSERT_EQ(
        std::count_if(world.obstacles.begin(), world.obstacles.end(),
                      [](const auto& o) { return o.kind == pucksim::Obstacle::Kind::object; }),
        4)
        << "the four boxes, or the gaps below would be to the walls alone";
    const auto& robot = world.robots.front();
    for (const std::string start : avoidStarts) {
        SCOPED_TRACE("start '" + start + "'");
        const ExampleRun run = run_c_example("example_avoid", "avoid", avoidWorld, start);
        double narrowest = std::numeric_limits<double>::infinity();
        double when = 0;
        for (const Pose& pose : run.track) {
            const double gap = pucksim::clearance(world, robot, {pose.x, pose.y});
            if (gap < narrowest) {
                narrowest = gap;
                when = pose.time;
            }
        }
        EXPECT_GT(narrowest, clearGap) << "at " << when << " s";

        // Not caught in a corner or turning on the spot: within any 10 s it gets 10 cm away
        // from where it was.
        const auto window = static_cast<std::size_t>(std::lround(10 / stepSeconds));
        for (std::size_t i = 0; i + window < run.track.size(); ++i) {
            double farthest = 0;
            for (std::size_t j = i; j <= i + window; ++j) {
                farthest = std::max(farthest, std::hypot(run.track[j].x - run.track[i].x,
                                                         run.track[j].y - run.track[i].y));
            }
            ASSERT_GT(farthest, 0.1) << "stuck from " << run.track[i].time << " s";
        }
    }
}

TEST(AvoidExample, LightsTheLedsOnTheSideOfWhatItSees) {
    const ExampleRun run = run_c_example("example_avoid", "avoid", avoidWorld, "");
    // A reading of 120 is a white face 5 cm away, well above the noise of nothing in range
    // (67, with a few per cent of noise).
    const double near = 120;
    // Nothing in range reads below this, bar a rare draw of its noise.
    const double quiet = 80;
    const struct {
        const char* side;
        std::vector<std::string> sensors, leds;
    } sides[] = {
        {"ahead", {"ps0", "ps7"}, {"led0"}},
        {"right", {"ps1", "ps2"}, {"led1", "led2"}},
        {"left", {"ps5", "ps6"}, {"led6", "led7"}},
    };
    Columns devices = run.devices;
    const std::size_t rows = devices["t"].size();
    ASSERT_EQ(rows, stepsInAMinute + 1u);
    for (const auto& side : sides) {
        int seen = 0;
        // The LEDs a row gives were set from the readings of the row before.
        for (std::size_t i = 1; i + 1 < rows; ++i) {
            const bool sees = std::any_of(side.sensors.begin(), side.sensors.end(),
                                          [&](const auto& s) { return devices[s][i] > near; });
            if (!sees) {
                continue;
            }
            ++seen;
            EXPECT_TRUE(std::any_of(side.leds.begin(), side.leds.end(),
                                    [&](const auto& led) { return devices[led][i + 1] != 0; }))
                << "something " << side.side << " at " << devices["t"][i] << " s";
        }
        EXPECT_GT(seen, 0) << "in a minute the robot meets something " << side.side;
    }

    // A second after anything was last in range, every ring LED is off again.
    const auto second = static_cast<std::size_t>(std::lround(1 / stepSeconds));
    int clear = 0;
    for (std::size_t i = second; i + 1 < rows; ++i) {
        bool nothing = true;
        for (std::size_t j = i - second + 1; j <= i && nothing; ++j) {
            for (int s = 0; s < 8; ++s) {
                nothing = nothing && !(devices["ps" + std::to_string(s)][j] > quiet);
            }
        }
        if (!nothing) {
            continue;
        }
        ++clear;
        for (int led = 0; led < 8; ++led) {
            EXPECT_EQ(devices["led" + std::to_string(led)][i + 1], 0)
                << "led" << led << " at " << devices["t"][i + 1] << " s";
        }
    }
    EXPECT_GT(clear, 0);
}

// A minute's lines of a Python twin, each that of the C one at its step.
void expect_same_lines(const ExampleRun& c, const ExampleRun& py) {
    const auto pyLines = testing_support::split_lines(py.out);
    const auto cLines = testing_support::split_lines(c.out);
    ASSERT_EQ(cLines.size(), std::size_t{stepsInAMinute});
    ASSERT_EQ(pyLines.size(), cLines.size()) << py.out;
    for (std::size_t i = 0; i < cLines.size(); ++i) {
        ASSERT_EQ(pyLines[i], cLines[i]) << "step " << i + 1;
    }
}

TEST(AvoidExample, InPythonPrintsTheLinesOfTheCOne) {
    const std::string script = example("avoid_py/controllers/avoid_py/avoid_py.py").string();
    for (const std::string start : {"", "0.42,0.42,0.785", "-0.05,-0.3,0.3"}) {
        SCOPED_TRACE("start '" + start + "'");
        const ExampleRun c = run_c_example("example_avoid", "avoid", avoidWorld, start);
        const ExampleRun py = run_example(EXAMPLES_PYTHON, {script}, "avoid_py",
                                          "avoid_py/worlds/avoid.wbt", start, python_environment());
        expect_same_lines(c, py);
    }
}

const char* const lineWorld = "line_follow/worlds/line.wbt";

struct Point {
    double x, y;
};

// The dark points of the floor, 2 mm apart, as the ground sensors see it: the loop drawn. The
// floor of this world is not turned, so its outline spans x and y.
std::vector<Point> drawn_line(const pucksim::WorldDescription& world) {
    const pucksim::Outline& floor = world.grounds.at(0).outline;
    const double spacing = 0.002;
    const auto across = [&](double half) { return static_cast<int>(2 * half / spacing); };
    std::vector<Point> line;
    for (int i = 0; i < across(floor.halfLength); ++i) {
        for (int j = 0; j < across(floor.halfWidth); ++j) {
            const Point p{floor.centre.u - floor.halfLength + (i + 0.5) * spacing,
                          floor.centre.v - floor.halfWidth + (j + 0.5) * spacing};
            const auto surface = pucksim::floor_surface_at(world, {p.x, p.y});
            if (surface && surface->color[0] < 0.5) {
                line.push_back(p);
            }
        }
    }
    return line;
}

bool within(const std::vector<Point>& points, Point p, double distance) {
    return std::any_of(points.begin(), points.end(), [&](const Point& q) {
        return (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) < distance * distance;
    });
}

TEST(LineFollowExample, StaysOnTheLoopAndGoesAllRoundIt) {
    const auto world = pucksim::load_world_file(example(lineWorld).string());
    const std::vector<Point> line = drawn_line(world);
    // A loop over 2 m long, 2 cm wide.
    ASSERT_GT(line.size(), 8000u) << "the floor's texture is not read";
    // The world's own, the other way round, on a corner, and off the line at an angle.
    for (const std::string start : {"", "0,-0.3,3.1416", "0.306,0.256,2.356", "0.05,-0.3,0.4"}) {
        SCOPED_TRACE("start '" + start + "'");
        const ExampleRun run =
            run_c_example("example_line_follow", "line_follow", lineWorld, start);
        std::vector<Point> path;
        for (const Pose& pose : run.track) {
            path.push_back({pose.x, pose.y});
            // The robot's middle within the line's width of it; its sensors ride 3 cm ahead.
            ASSERT_TRUE(within(line, path.back(), 0.02)) << "off the line at " << pose.time << " s";
        }
        for (const Point& p : line) {
            ASSERT_TRUE(within(path, p, 0.03))
                << "never came by the line at " << p.x << ", " << p.y;
        }
    }
}

TEST(LineFollowExample, ItsTextureIsTheOneItsScriptDraws) {
    TempDir dir;
    std::filesystem::create_directories(dir / "worlds/textures");
    std::filesystem::copy_file(example(lineWorld), dir / "worlds/line.wbt");
    const auto drawn = testing_support::run_program({EXAMPLES_PYTHON,
                                                     {example("line_follow/draw_track.py").string(),
                                                      (dir / "worlds/textures/track.png").string()},
                                                     dir.path(),
                                                     {}});
    ASSERT_EQ(drawn.exitStatus, 0) << drawn.err;
    const auto shipped = pucksim::load_world_file(example(lineWorld).string());
    const auto redrawn = pucksim::load_world_file((dir / "worlds/line.wbt").string());
    ASSERT_EQ(shipped.grounds.size(), 1u);
    ASSERT_EQ(redrawn.grounds.size(), 1u);
    ASSERT_TRUE(shipped.grounds[0].texture && redrawn.grounds[0].texture);
    EXPECT_EQ(shipped.grounds[0].texture->width, 512);
    EXPECT_EQ(shipped.grounds[0].texture->height, 512);
    EXPECT_TRUE(shipped.grounds[0].texture->rgb == redrawn.grounds[0].texture->rgb)
        << "run draw_track.py again";
}

}  // namespace

namespace {

const char* const findRedWorld = "find_red/worlds/find_red.wbt";
// The world's own start and others from which the red box is in clear sight once the robot
// has turned to it: facing away from it, beside the wooden box, across the arena.
const char* const findRedStarts[] = {
    "", "-0.35,0,3.14", "-0.3,0.35,-1", "0,0,-2.5", "0.35,0,0", "-0.4,-0.4,0.8",
};

TEST(FindRedExample, TurnsToTheRedBoxAndStopsJustBeforeIt) {
    const auto world = pucksim::load_world_file(example(findRedWorld).string());
    const auto red = std::find_if(world.obstacles.begin(), world.obstacles.end(),
                                  [](const auto& o) { return o.surface.color[0] > 0.8; });
    ASSERT_NE(red, world.obstacles.end());
    const pucksim::PlanePoint box = red->parts.front().centre;
    const double half = red->parts.front().halfLength;
    for (const std::string start : findRedStarts) {
        SCOPED_TRACE("start '" + start + "'");
        const ExampleRun run = run_c_example("example_find_red", "find_red", findRedWorld, start);
        const Pose& end = run.track.back();
        const double distance = std::hypot(box.u - end.x, box.v - end.y);
        // It stops with the box's face a few centimetres before its body, the box straight
        // ahead.
        const double gap = distance - half - pucksim::epuck::bodyRadius;
        EXPECT_GT(gap, 0.005);
        EXPECT_LT(gap, 0.08);
        const double bearing = std::remainder(
            std::atan2(box.v - end.y, box.u - end.x) - end.heading, 2 * std::numbers::pi);
        EXPECT_LT(std::abs(bearing), 0.15);
        // And it has been there, at rest, for the last half minute.
        const Pose& before = run.track[run.track.size() - 1 - 938];
        EXPECT_LT(std::hypot(before.x - end.x, before.y - end.y), 1e-6);
    }
}

}  // namespace

namespace {

// The camera's bytes reach a Python controller as they reach a C one: the same rule, the
// same lines, from starts where it turns, steers and stops.
TEST(FindRedExample, InPythonPrintsTheLinesOfTheCOne) {
    const std::string script = example("find_red/controllers/find_red_py/find_red_py.py").string();
    for (const std::string start : {"", "-0.35,0,3.14", "0.35,0,0"}) {
        SCOPED_TRACE("start '" + start + "'");
        const ExampleRun c = run_c_example("example_find_red", "find_red", findRedWorld, start);
        const ExampleRun py =
            run_example(EXAMPLES_PYTHON, {script}, "find_red_py", "find_red/worlds/find_red_py.wbt",
                        start, python_environment());
        expect_same_lines(c, py);
    }
}

// What a run's camera saw, written to its frames file, is what a replay of that file shows
// the controller: the red box finder prints the same lines and records the same frames.
TEST(FindRedExample, ARunsFramesReplayedGiveTheSameLinesAndRecord) {
    TempDir dir;
    const auto program = testing_support::bin_dir() / "example_find_red";
    const auto live =
        testing_support::run_program({program,
                                      {},
                                      dir.path(),
                                      {{"PUCKSIM_WORLD", example(findRedWorld).string()},
                                       {"PUCKSIM_DURATION", "3"},
                                       {"PUCKSIM_FRAMES", (dir / "frames.csv").string()},
                                       {"PUCKSIM_RECORD", (dir / "live.txt").string()}}});
    ASSERT_EQ(live.exitStatus, 0) << live.err;
    const auto steps = testing_support::split_lines(live.out).size();
    ASSERT_EQ(steps, 93u);
    // Rows for the replay's steps; the controller reads nothing but the camera.
    std::string rows = "ps0\n";
    for (std::size_t i = 0; i < steps; ++i) {
        rows += "0\n";
    }
    testing_support::write_file(dir / "replay.csv", rows);
    const auto replayed =
        testing_support::run_program({program,
                                      {},
                                      dir.path(),
                                      {{"PUCKSIM_REPLAY", (dir / "replay.csv").string()},
                                       {"PUCKSIM_FRAMES", (dir / "frames.csv").string()},
                                       {"PUCKSIM_RECORD", (dir / "replayed.txt").string()}}});
    ASSERT_EQ(replayed.exitStatus, 0) << replayed.err;
    EXPECT_EQ(replayed.out, live.out);
    const auto frames_of = [&](const char* record) {
        std::vector<std::string> lines;
        for (const std::string& line :
             testing_support::split_lines(testing_support::read_file(dir / record))) {
            if (line.starts_with("wb_camera_get_image")) {
                lines.push_back(line);
            }
        }
        return lines;
    };
    const auto seen = frames_of("live.txt");
    EXPECT_EQ(seen.size(), steps);
    EXPECT_EQ(frames_of("replayed.txt"), seen);
    // The robot turned, then drove: it saw many frames.
    EXPECT_GT(std::set<std::string>(seen.begin(), seen.end()).size(), 50u);
}

}  // namespace
