// A sweep over a world of two robots of one controller: --robot picks the one swept, whose
// starts are drawn clear of the other, and the plan carries it to shards and their merge.
#include <gtest/gtest.h>

#include <cmath>

#include "sweep_support.hpp"

namespace {

using namespace sweep_testing;

constexpr double ax = 0.3, ay = 0.2, bx = -0.3, by = -0.2;

std::string robot_node(const std::string& name, double x, double y) {
    return "E-puck {\n  translation " + std::to_string(x) + " " + std::to_string(y) +
           " 0\n  name \"" + name +
           "\"\n  controller \"vehicle_crossed\"\n  turretSlot [\n    GPS {\n      name "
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

double distance(const std::map<std::string, std::string>& row, const char* x, const char* y,
                double px, double py) {
    return std::hypot(std::stod(row.at(x)) - px, std::stod(row.at(y)) - py);
}

TEST(RobotsSweep, TheRobotSweptRunsFromItsStartAndTheOtherStandsInTheWay) {
    TempDir dir;
    fs::create_directory(dir / "tmp");
    write_world(dir / "two.wbt", {robot_node("A", ax, ay), robot_node("B", bx, by)});
    const struct {
        std::vector<std::string> options;
        double x, y;  // where the swept robot stands in the world
        std::string stands, swept;
    } cases[] = {
        {{}, ax, ay, "B", "A"},  // the first that names the controller
        {{"--robot", "B"}, bx, by, "A", "B"},
        {{"--robot", "A"}, ax, ay, "B", "A"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{
            "sweep", "vehicle_crossed", "--world", "two.wbt", "--duration",
            "1",     "--out",           "out",     "--force"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto result = runner(args, dir.path(), {{"TMPDIR", (dir / "tmp").string()}});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.err.find("pucksim: two.wbt: robot '" + c.stands +
                                  "' (controller \"vehicle_crossed\") stands where the world "
                                  "puts it; the sweep runs robot '" +
                                  c.swept + "' alone\n"),
                  std::string::npos)
            << result.err;
        const auto rows = read_results(dir / "out" / "results.csv");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_LT(distance(rows[0], "start_x_m", "start_y_m", c.x, c.y), 1e-9);
        // A vehicle goes a few centimetres in a second: the robot run is the one swept.
        EXPECT_LT(distance(rows[0], "end_x_m", "end_y_m", c.x, c.y), 0.15) << rows[0].at("end_x_m");
    }

    // Starts drawn about A, for B: none may overlap A's body.
    const auto drawn =
        runner({"sweep", "vehicle_crossed", "--world", "two.wbt", "--robot", "B", "--starts", "4",
                "--x=0.15..0.45", "--y=0.05..0.35", "--duration", "0.5", "--out", "drawn"},
               dir.path(), {{"TMPDIR", (dir / "tmp").string()}});
    ASSERT_EQ(drawn.exitStatus, 0) << drawn.err;
    const auto rows = read_results(dir / "drawn" / "results.csv");
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& row : rows) {
        EXPECT_GE(distance(row, "start_x_m", "start_y_m", ax, ay), 2 * 0.037);
    }

    // Shards of it merge into the whole: their plan holds --robot.
    for (const std::string shard : {"1/2", "2/2"}) {
        const auto part = runner({"sweep", "vehicle_crossed", "--world", "two.wbt", "--robot", "B",
                                  "--starts", "4", "--x=0.15..0.45", "--y=0.05..0.35", "--duration",
                                  "0.5", "--shard", shard, "--out", "s" + shard.substr(0, 1)},
                                 dir.path(), {{"TMPDIR", (dir / "tmp").string()}});
        ASSERT_EQ(part.exitStatus, 0) << part.err;
    }
    const auto merged = runner({"sweep", "merge", "s1", "s2", "--out", "m"}, dir.path());
    ASSERT_EQ(merged.exitStatus, 0) << merged.err;
    EXPECT_EQ(read_file(dir / "m" / "results.csv"), read_file(dir / "drawn" / "results.csv"));
}

TEST(RobotsSweep, ARobotNotThereOrNotOneOfSeveralIsOneLine) {
    TempDir dir;
    fs::create_directory(dir / "tmp");
    write_world(dir / "two.wbt", {robot_node("A", ax, ay), robot_node("B", bx, by)});
    write_world(dir / "one.wbt", {robot_node("A", ax, ay)});
    const struct {
        std::string world, robot, message;
    } cases[] = {
        {"two.wbt", "C",
         "--robot 'C': world file 'two.wbt' has no robot of that name; expected one of A, B"},
        {"one.wbt", "A",
         "--robot 'A': world file 'one.wbt' has one robot; --robot picks one of a world's "
         "several"},
    };
    for (const auto& c : cases) {
        const auto result = runner({"sweep", "vehicle_crossed", "--world", c.world, "--robot",
                                    c.robot, "--duration", "1", "--out", "out"},
                                   dir.path(), {{"TMPDIR", (dir / "tmp").string()}});
        EXPECT_EQ(result.exitStatus, 2) << c.message;
        EXPECT_EQ(result.err, "pucksim: " + c.message + "\n");
        EXPECT_FALSE(fs::exists(dir / "out")) << c.message;
    }
}

}  // namespace
