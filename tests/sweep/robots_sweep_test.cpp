// Sweeps over worlds of two robots: run together, a row per robot, when both name a
// controller; else the one swept alone, the other standing in its way. --robot picks the
// robot whose starts are drawn, clear of the other, and the plan carries it to shards and
// their merge.
#include <gtest/gtest.h>

#include <cmath>

#include "sweep_support.hpp"

namespace {

using namespace sweep_testing;

constexpr double ax = 0.3, ay = 0.2, bx = -0.3, by = -0.2;

std::string robot_node(const std::string& name, double x, double y,
                       const std::string& controller = "vehicle_crossed") {
    return "E-puck {\n  translation " + std::to_string(x) + " " + std::to_string(y) +
           " 0\n  name \"" + name + "\"\n  controller \"" + controller +
           "\"\n  turretSlot [\n    GPS {\n      name "
           "\"gps\"\n    }\n    Compass {\n      name \"comp1\"\n    }\n  ]\n}\n";
}

// A 1 m arena with a light and the robots given.
void write_world(const fs::path& path, const std::vector<std::string>& robots) {
    std::string world =
        "#VRML_SIM R2023b utf8\n"
        "WorldInfo {\n  basicTimeStep 32\n  coordinateSystem \"ENU\"\n}\n"
        "RectangleArena {\n  floorSize 1 1\n}\n"
        "PointLight {\n  location 0 0 0.03\n  intensity 0.4\n  attenuation 0.22 0 1\n}\n";
    for (const auto& robot : robots) {
        world += robot;
    }
    write_file(path, world);
}

// The rows of a sweep in `dir` that must end well, into `out`.
std::vector<std::map<std::string, std::string>> sweep_rows(const TempDir& dir,
                                                           std::vector<std::string> args,
                                                           const std::string& out) {
    args.insert(args.end(), {"--out", out});
    const auto result = runner(args, dir.path(), {{"TMPDIR", (dir / "tmp").string()}});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return read_results(dir / out / "results.csv");
}

// Its two shards, s1 and s2, merge into the results of the whole sweep in `whole`.
void expect_shards_merge_into(const TempDir& dir, const std::vector<std::string>& sweep,
                              const std::string& whole) {
    for (const std::string shard : {"1/2", "2/2"}) {
        auto args = sweep;
        args.insert(args.end(), {"--shard", shard});
        sweep_rows(dir, args, "s" + shard.substr(0, 1));
    }
    const auto merged = runner({"sweep", "merge", "s1", "s2", "--out", "m"}, dir.path());
    EXPECT_EQ(merged.exitStatus, 0) << merged.err;
    EXPECT_EQ(read_file(dir / "m" / "results.csv"), read_file(dir / whole / "results.csv"));
}

double distance(const std::map<std::string, std::string>& row, const char* x, const char* y,
                double px, double py) {
    return std::hypot(std::stod(row.at(x)) - px, std::stod(row.at(y)) - py);
}

TEST(RobotsSweep, TheRobotSweptRunsFromItsStartAndTheOtherStandsInTheWay) {
    TempDir dir;
    fs::create_directory(dir / "tmp");
    write_world(dir / "two.wbt", {robot_node("A", ax, ay), robot_node("B", bx, by, "<none>")});
    const struct {
        std::vector<std::string> options;
        double x, y;  // where the swept robot stands in the world
    } cases[] = {
        {{}, ax, ay},  // the one that names the controller
        {{"--robot", "B"}, bx, by},
        {{"--robot", "A"}, ax, ay},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{
            "sweep", "vehicle_crossed", "--world", "two.wbt", "--duration", "1", "--force"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto rows = sweep_rows(dir, args, "out");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_LT(distance(rows[0], "start_x_m", "start_y_m", c.x, c.y), 1e-9);
        // A vehicle goes a few centimetres in a second: the robot run is the one swept.
        EXPECT_LT(distance(rows[0], "end_x_m", "end_y_m", c.x, c.y), 0.15) << rows[0].at("end_x_m");
    }

    // Starts drawn about A, for B: none may overlap A's body.
    const std::vector<std::string> drawn{
        "sweep", "vehicle_crossed", "--world",        "two.wbt",    "--robot", "B", "--starts",
        "4",     "--x=0.15..0.45",  "--y=0.05..0.35", "--duration", "0.5"};
    const auto rows = sweep_rows(dir, drawn, "drawn");
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& row : rows) {
        EXPECT_GE(distance(row, "start_x_m", "start_y_m", ax, ay), 2 * 0.037);
    }

    // Shards of it merge into the whole: their plan holds --robot.
    expect_shards_merge_into(dir, drawn, "drawn");
}

TEST(RobotsSweep, RobotsRunTogetherEachWithItsRowAndShardsMergeAsTheWhole) {
    TempDir dir;
    fs::create_directory(dir / "tmp");
    write_world(dir / "two.wbt", {robot_node("A", ax, ay), robot_node("B", bx, by)});
    const auto rows = sweep_rows(
        dir,
        {"sweep", "vehicle_crossed", "--world", "two.wbt", "--duration", "1", "--seeds", "1..2"},
        "whole");
    ASSERT_EQ(rows.size(), 4u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const bool a = i % 2 == 0;
        EXPECT_EQ(row.at("run"), std::to_string(i / 2));
        EXPECT_EQ(row.at("robot"), a ? "A" : "B");
        EXPECT_EQ(row.at("status"), "ok");
        const double x = a ? ax : bx, y = a ? ay : by;
        EXPECT_LT(distance(row, "start_x_m", "start_y_m", x, y), 1e-9);
        // Each ran its own controller from its own place: both moved, neither far.
        const double moved = distance(row, "end_x_m", "end_y_m", x, y);
        EXPECT_GT(moved, 1e-3) << row.at("robot");
        EXPECT_LT(moved, 0.15) << row.at("robot");
    }
    EXPECT_NE(rows[0].at("end_x_m"), rows[2].at("end_x_m")) << "each seed its own noise";

    // Starts drawn for B about A: B's clear of A's body, A where the world puts it.
    const std::vector<std::string> drawn{
        "sweep", "vehicle_crossed", "--world",        "two.wbt",    "--robot", "B", "--starts",
        "2",     "--x=0.15..0.45",  "--y=0.05..0.35", "--duration", "0.5"};
    const auto drawnRows = sweep_rows(dir, drawn, "drawn");
    ASSERT_EQ(drawnRows.size(), 4u);
    for (std::size_t i = 0; i < drawnRows.size(); i += 2) {
        EXPECT_LT(distance(drawnRows[i], "start_x_m", "start_y_m", ax, ay), 1e-9);
        EXPECT_GE(distance(drawnRows[i + 1], "start_x_m", "start_y_m", ax, ay), 2 * 0.037);
        EXPECT_LT(distance(drawnRows[i + 1], "end_x_m", "end_y_m",
                           std::stod(drawnRows[i + 1].at("start_x_m")),
                           std::stod(drawnRows[i + 1].at("start_y_m"))),
                  0.1);
    }
    // Without --robot, each robot its own start, clear of the other's.
    const auto allRows = sweep_rows(
        dir,
        {"sweep", "vehicle_crossed", "--world", "two.wbt", "--starts", "3", "--duration", "0.5"},
        "all");
    ASSERT_EQ(allRows.size(), 6u);
    for (std::size_t i = 0; i < allRows.size(); i += 2) {
        const double x = std::stod(allRows[i].at("start_x_m"));
        const double y = std::stod(allRows[i].at("start_y_m"));
        EXPECT_GE(distance(allRows[i + 1], "start_x_m", "start_y_m", x, y), 2 * 0.037);
        for (const auto* row : {&allRows[i], &allRows[i + 1]}) {
            const double sx = std::stod(row->at("start_x_m"));
            const double sy = std::stod(row->at("start_y_m"));
            EXPECT_GT(std::hypot(sx - ax, sy - ay) + std::hypot(sx - bx, sy - by), 1e-6);
            // Each robot ran from its own drawn start.
            EXPECT_LT(distance(*row, "end_x_m", "end_y_m", sx, sy), 0.1) << row->at("robot");
        }
    }

    expect_shards_merge_into(dir, drawn, "drawn");

    // A run that lost the row of one of its robots is not a run the sweep wrote.
    const auto lines = split_lines(read_file(dir / "s1" / "results.csv"));
    std::string cut;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        cut += lines[i] + "\n";
    }
    write_file(dir / "s1" / "results.csv", cut);
    const auto refused = runner({"sweep", "merge", "s1", "s2", "--out", "m2"}, dir.path());
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(
        refused.err.find("'s1/results.csv', line 3: run 0 ends without its last robots' rows"),
        std::string::npos)
        << refused.err;
}

TEST(RobotsSweep, ARobotNotThereOrNotOneOfSeveralIsOneLine) {
    TempDir dir;
    fs::create_directory(dir / "tmp");
    write_world(dir / "two.wbt", {robot_node("A", ax, ay), robot_node("B", bx, by)});
    write_world(dir / "one.wbt", {robot_node("A", ax, ay)});
    write_world(dir / "mixed.wbt",
                {robot_node("A", ax, ay), robot_node("B", bx, by, "light_survey")});
    write_world(dir / "hand.wbt", {robot_node("A", ax, ay), robot_node("B", bx, by, "<extern>")});
    write_world(dir / "idle.wbt", {robot_node("A", ax, ay), robot_node("B", bx, by),
                                   robot_node("C", 0, 0.4, "<none>")});
    const struct {
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {{"--world", "two.wbt", "--robot", "C"},
         "--robot 'C': world file 'two.wbt' has no robot of that name; expected one of A, B"},
        {{"--world", "one.wbt", "--robot", "A"},
         "--robot 'A': world file 'one.wbt' has one robot; --robot picks one of a world's "
         "several"},
        {{"--world", "two.wbt", "--world", "two.wbt", "--starts", "2"},
         "world file 'two.wbt' runs its robots together, and starts drawn for all of them are "
         "drawn in one world: give one --world and no --vary, or --robot NAME to draw them "
         "for that robot"},
        {{"--world", "idle.wbt", "--robot", "C"},
         "--robot 'C': in world file 'idle.wbt' it stands uncontrolled while the others run "
         "together"},
        {{"--world", "mixed.wbt"},
         "world file 'mixed.wbt': robot 'B' runs light_survey, measured otherwise than "
         "vehicle_crossed; a sweep runs together robots of one kind of controller"},
        {{"--world", "hand.wbt"},
         "world file 'hand.wbt': robot 'B' waits for a controller started by hand; a sweep "
         "starts every controller itself"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"sweep", "vehicle_crossed", "--duration",
                                      "1",     "--out",           "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto result = runner(args, dir.path(), {{"TMPDIR", (dir / "tmp").string()}});
        EXPECT_EQ(result.exitStatus, 2) << c.message;
        EXPECT_EQ(result.err, "pucksim: " + c.message + "\n");
        EXPECT_FALSE(fs::exists(dir / "out")) << c.message;
    }
}

}  // namespace
