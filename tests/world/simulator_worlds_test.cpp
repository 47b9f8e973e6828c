// Small worlds written as the full simulator has them (z-up models in every frame,
// walls of plain solids, library objects, the background light), each driven by
// world_probe and judged by what a user would see: where the robot goes and stops,
// what its sensors read, what the run says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.hpp"
#include "world_text.hpp"

namespace {

using namespace testing_support;

using std::numbers::pi;
constexpr double bodyRadius = 0.037;
// Standing a z-up model in a y-up world: facing +x, and facing +z.
const std::string facingX = "rotation 1 0 0 -1.5707963267948966";
const std::string facingZ = "rotation 1 1 1 -2.0943951023931957";

struct Pose {
    double time;
    double p[3];
    double heading;
};

struct Drive {
    ProgramResult result;
    std::vector<Pose> track;                 // the true pose, from the track file
    std::vector<std::vector<double>> light;  // ls0 to ls7 per step
};

constexpr auto& world = testing_support::world_text;
constexpr auto& epuck = testing_support::probe_epuck;

Drive drive(const std::string& worldText, double left, double right, const std::string& seconds) {
    TempDir dir;
    write_file(dir / "w.wbt", worldText);
    Drive run;
    run.result = run_program({bin_dir() / "world_probe",
                              {std::to_string(left), std::to_string(right)},
                              dir.path(),
                              {{"PUCKSIM_WORLD", (dir / "w.wbt").string()},
                               {"PUCKSIM_DURATION", seconds},
                               {"PUCKSIM_TRACK", "t.csv"}}});
    if (run.result.exitStatus != 0) {
        return run;
    }
    const auto lines = split_lines(read_file(dir / "t.csv"));
    for (std::size_t i = 2; i < lines.size(); ++i) {
        Pose pose{};
        if (std::sscanf(lines[i].c_str(), "%lf,%lf,%lf,%lf,%lf", &pose.time, &pose.p[0], &pose.p[1],
                        &pose.p[2], &pose.heading) == 5) {
            run.track.push_back(pose);
        }
    }
    for (const std::string& line : split_lines(run.result.out)) {
        std::istringstream in(line);
        double skipped = 0;
        for (int i = 0; i < 9; ++i) {
            in >> skipped;  // time, GPS, wheel angles, compass
        }
        std::vector<double> values(8);
        for (double& value : values) {
            in >> value;
        }
        run.light.push_back(values);
    }
    return run;
}

double mean_light(const Drive& run, int sensor) {
    double sum = 0;
    for (const auto& values : run.light) {
        sum += values[static_cast<std::size_t>(sensor)];
    }
    return sum / static_cast<double>(run.light.size());
}

// In each frame an upright robot in an upright arena drives along its heading, and
// stops at the arena's wall: it stands on the floor the way the simulator stands it.
TEST(SimulatorWorlds, EachFrameDrivesTheRobotAlongItsHeadingIntoTheArenaWall) {
    const struct {
        std::string frame;
        std::string arena;
        std::string robot;
        double heading;
        double direction[3];  // of travel, in world axes
    } cases[] = {
        {"ENU", "", "", 0, {1, 0, 0}},
        {"ENU",
         "rotation 0 0 1 0.7",
         "rotation 0 0 1 2.2707963267948966",
         2.2707963267948966,
         {std::cos(2.2707963267948966), std::sin(2.2707963267948966), 0}},
        {"NUE", facingX, facingX, 0, {1, 0, 0}},
        {"NUE", facingX, facingZ, -pi / 2, {0, 0, 1}},
        {"NUE",
         facingZ,
         "rotation 0 0.7071067811865476 0.7071067811865476 3.141592653589793",
         pi,
         {-1, 0, 0}},
        {"EUN", facingX, facingZ, -pi / 2, {0, 0, 1}},
        {"EUN", facingZ, facingX, 0, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        const std::string where = c.frame + " arena " + c.arena + ", robot " + c.robot;
        const Drive run = drive(world(c.frame, "RectangleArena { " + c.arena +
                                                   " floorSize 0.8 0.8 }\n" + epuck(c.robot)),
                                5, 5, "10");
        ASSERT_EQ(run.result.exitStatus, 0) << where << run.result.err;
        const Pose& early = run.track[20];
        const double travelled =
            std::hypot(early.p[0] - run.track[0].p[0], early.p[1] - run.track[0].p[1],
                       early.p[2] - run.track[0].p[2]);
        ASSERT_GT(travelled, 0.01) << where;
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR((early.p[axis] - run.track[0].p[axis]) / travelled, c.direction[axis], 1e-9)
                << where << " axis " << axis;
        }
        EXPECT_NEAR(std::remainder(early.heading - c.heading, 2 * pi), 0, 1e-8) << where;
        // The square arena is turned with the robot or by a quarter turn, so the wall
        // ahead stands square to the path, 0.4 m from the centre.
        const Pose& end = run.track.back();
        const double reached =
            end.p[0] * c.direction[0] + end.p[1] * c.direction[1] + end.p[2] * c.direction[2];
        EXPECT_NEAR(reached, 0.4 - bodyRadius, 1e-3) << where;
    }
}

// A straight run along +x towards an object whose near face is at x = 0.3 ends with the
// robot's body against that face.
TEST(SimulatorWorlds, EachObstacleKindStopsAStraightRunAtItsFace) {
    const struct {
        std::string what;
        std::string body;
    } cases[] = {
        {"WoodenBox", "WoodenBox { translation 0.35 0 0.05 size 0.1 0.4 0.1 }"},
        {"CardboardBox", "CardboardBox { translation 0.35 0.1 0.1 size 0.1 0.4 0.2 }"},
        {"OilBarrel", "OilBarrel { translation 0.4 0 0.44 radius 0.1 }"},
        {"Wall", "Wall { translation 0.35 0 0 size 0.1 1 0.5 }"},
        {"SolidBox", "SolidBox { translation 0.35 0 0.05 size 0.1 0.4 0.1 }"},
        {"CircleArena", "CircleArena { radius 0.3 }"},
        {"Solid with a Box",
         "Solid { translation 0.35 0 0.05 boundingObject Box { size 0.1 1 0.1 } }"},
        {"Solid with an upright Cylinder in a Shape",
         "Solid { translation 0.4 0 0.1 boundingObject Shape { geometry Cylinder { radius 0.1 "
         "height 0.2 } } }"},
        {"Solid with a Sphere",
         "Solid { translation 0.4 0 0.05 boundingObject Sphere { radius 0.1 } }"},
        {"Solid with a lying Capsule",
         "Solid { translation 0.35 0 0.05 rotation 1 0 0 1.5707963267948966 boundingObject Capsule "
         "{ radius 0.05 height 0.3 } }"},
        {"Solid with a Box in a Pose",
         "Solid { boundingObject Pose { translation 0.4 0 0.05 children [ Box { size 0.2 0.2 0.1 } "
         "] } }"},
        {"Solid with a Group of shapes by DEF and USE",
         "Solid { translation 0.35 0 0.05 children [ DEF LEG Shape { geometry Box { size 0.1 0.1 "
         "0.1 } } ] boundingObject Group { children [ USE LEG Pose { translation 0.2 0 0 children "
         "[ USE LEG ] } ] } }"},
        {"Solid wall in a turned Pose",
         "Pose { translation 0.35 0 0 rotation 0 0 1 1.5707963267948966 children [ Solid { "
         "translation 0 0 0.05 boundingObject Box { size 0.6 0.1 0.1 } } ] }"},
        {"Solid in a Group in a Solid's children",
         "Group { children [ Solid { translation 0.3 0 0 children [ Solid { translation 0.05 0 "
         "0.05 boundingObject Box { size 0.1 0.3 0.1 } } ] } ] }"},
        {"Robot that cannot be simulated, as a solid",
         "Robot { translation 0.35 0 0.05 controller \"another\" boundingObject Box { size 0.1 "
         "0.2 0.1 } }"},
    };
    for (const auto& c : cases) {
        const Drive run = drive(world("ENU", c.body + "\n" + epuck("")), 5, 5, "8");
        ASSERT_EQ(run.result.exitStatus, 0) << c.what << run.result.err;
        EXPECT_EQ(run.result.err, "") << c.what;
        const Pose& end = run.track.back();
        EXPECT_NEAR(end.p[0], 0.3 - bodyRadius, 1e-3) << c.what;
        EXPECT_NEAR(end.p[1], 0, 1e-3) << c.what;
    }
}

// A robot driven straight into a fixed wall at an angle from head on: Coulomb friction
// holds it where its push along the wall is at most mu times its push into it, its wheels
// slipping; beyond, it slides along at the excess, v (sin a - mu cos a).
TEST(SimulatorWorlds, FrictionHoldsARobotAgainstAWallUnlessItMeetsItAtASlant) {
    const struct {
        double degrees;
        std::string contact;  // WorldInfo's contactProperties, when set
        double mu;
    } cases[] = {
        {0, "", 1},
        {30, "", 1},
        {60, "", 1},
        {80, "", 1},
        {30, "ContactProperties { coulombFriction [ 0.2 ] }", 0.2},
        {30, "ContactProperties { material1 \"rubber\" coulombFriction [ 0.2 ] }", 1},
        {80, "ContactProperties { coulombFriction [ -1 ] }", INFINITY},
    };
    const double speed = 5 * 0.02;  // m/s
    for (const auto& c : cases) {
        const double a = c.degrees * pi / 180;
        const std::string where = std::to_string(c.degrees) + " degrees " + c.contact;
        std::string text =
            world("ENU", "RectangleArena { floorSize 2 2 }\n" +
                             epuck("translation 0.9 -0.5 0 rotation 0 0 1 " + std::to_string(a)));
        text.replace(text.find("WorldInfo { "), 12,
                     "WorldInfo { contactProperties [ " + c.contact + " ] ");
        const Drive run = drive(text, 5, 5, "10");
        ASSERT_EQ(run.result.exitStatus, 0) << where << run.result.err;
        // In contact from 0.063 / cos a of travel on; judged from a second later.
        const double contact = (1 - bodyRadius - 0.9) / (speed * std::cos(a)) + 1;
        const Pose* from = nullptr;
        for (const Pose& pose : run.track) {
            if (from == nullptr && pose.time >= contact) {
                from = &pose;
            }
        }
        ASSERT_NE(from, nullptr) << where;
        const Pose& end = run.track.back();
        const double slide = std::max(0.0, std::sin(a) - c.mu * std::cos(a));
        EXPECT_NEAR(end.p[0], 1 - bodyRadius, 1e-6) << where;
        EXPECT_NEAR(end.p[1] - from->p[1], speed * slide * (end.time - from->time), 1e-6) << where;
        EXPECT_NEAR(end.heading, a, 1e-6) << where;
        // The wheels turn on: their sensors count the whole run.
        const std::string last = split_lines(run.result.out).back();
        double values[5] = {};
        std::sscanf(last.c_str(), "%lf %lf %lf %lf %lf", &values[0], &values[1], &values[2],
                    &values[3], &values[4]);
        EXPECT_NEAR(values[4], 5 * values[0], 0.01) << where;
    }
}

// An arena narrower than the robot: its body overlaps the whole ring from the start, and
// the friction of every wall it presses holds it in, however its wheels turn.
TEST(SimulatorWorlds, AnArenaNarrowerThanTheRobotKeepsItIn) {
    for (const auto& [left, right] : {std::pair{5.0, 5.0}, {6.0, 4.0}, {-5.0, -5.0}, {3.0, 6.0}}) {
        const Drive run =
            drive(world("ENU", "CircleArena { radius 0.03 }\n" + epuck("rotation 0 0 1 0.7")), left,
                  right, "20");
        ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
        for (const Pose& pose : run.track) {
            ASSERT_LT(std::hypot(pose.p[0], pose.p[1]), 0.03)
                << left << " " << right << " at " << pose.time;
        }
    }
}

// Objects above or below the body do not stop it; an object lighter than the robot is
// pushed ahead, and stops where it meets the arena's wall.
TEST(SimulatorWorlds, ObjectsOutOfReachAreDrivenPastAndOnesWithAMassArePushed) {
    const struct {
        std::string what;
        std::string body;
        double end;  // of the robot along x
        double tolerance;
    } cases[] = {
        {"box above the body",
         "Solid { translation 0.35 0 0.2 boundingObject Box { size 0.1 1 0.1 } }", 0.5 - bodyRadius,
         1e-3},
        {"box under the floor",
         "Solid { translation 0.35 0 -0.06 boundingObject Box { size 0.1 1 0.1 } }",
         0.5 - bodyRadius, 1e-3},
        {"WoodenBox with a mass", "WoodenBox { translation 0.35 0 0.05 size 0.1 0.1 0.1 mass 0.1 }",
         0.5 - 0.1 - bodyRadius, 5e-3},
        {"Solid with a density",
         "Solid { translation 0.35 0 0.05 boundingObject Box { size 0.1 0.1 0.1 } physics Physics "
         "{ density 100 } }",
         0.5 - 0.1 - bodyRadius, 5e-3},
        {"OilBarrel with a mass",
         "OilBarrel { translation 0.35 0 0.05 radius 0.05 height 0.1 physics Physics { mass 0.1 } "
         "}",
         0.5 - 0.1 - bodyRadius, 5e-3},
    };
    for (const auto& c : cases) {
        const Drive run =
            drive(world("ENU", "RectangleArena { floorSize 1 1 }\n" + c.body + "\n" + epuck("")), 5,
                  5, "12");
        ASSERT_EQ(run.result.exitStatus, 0) << c.what << run.result.err;
        EXPECT_NEAR(run.track.back().p[0], c.end, c.tolerance) << c.what;
        EXPECT_NEAR(run.track.back().p[1], 0, c.tolerance) << c.what;
    }
}

// The background light adds an ambient 1 everywhere (which alone reads 4095) and lights
// the sensors that look towards it: its direction is written y up and turned into an ENU
// world's axes. ls5 looks left, ls2 right.
TEST(SimulatorWorlds, TheBackgroundLightLightsTheSensorsThatFaceIt) {
    // mountains: travelling along (0.55, -0.6, -1) in ENU, (-0.6, -1, 0.55) in NUE.
    const double norm = std::sqrt(0.55 * 0.55 + 0.6 * 0.6 + 1.0);
    const struct {
        std::string frame;
        std::string light;
        std::string robot;
        double intensity;
        double towards[2];  // cosines between ls5's and ls2's axes and the way to the light
        double colour = 1;  // the share of the light's colour the sensors count
    } cases[] = {
        {"ENU", "TexturedBackgroundLight { luminosity 0.2 }", "", 0.54, {0.6 / norm, -0.6 / norm}},
        {"ENU",
         "TexturedBackgroundLight { texture \"mountains\" luminosity 0.3 }",
         "rotation 0 0 1 3.141592653589793",
         0.81,
         {-0.6 / norm, 0.6 / norm}},
        {"NUE",
         "TexturedBackgroundLight { luminosity 0.2 }",
         facingX,
         0.54,
         {0.55 / norm, -0.55 / norm}},
        // dusk: along (-1.2, -0.3, -0.6) y up, so from ahead to the left in ENU
        {"ENU",
         "TexturedBackgroundLight { texture \"dusk\" }",
         "",
         0.5,
         {1.2 / std::sqrt(1.89), -1.2 / std::sqrt(1.89)},
         (1 + 0.95 + 0.8) / 3},
        {"ENU", "TexturedBackgroundLight { texture \"factory\" }", "", 0, {1, 1}, 0},  // off
    };
    for (const auto& c : cases) {
        const std::string where = c.frame + " " + c.light + " " + c.robot;
        const Drive run = drive(world(c.frame, c.light + "\n" + epuck(c.robot)), 0, 0, "10");
        ASSERT_EQ(run.result.exitStatus, 0) << where << run.result.err;
        for (int i = 0; i < 2; ++i) {
            const double irradiance = c.colour * (1 + c.intensity * std::max(0.0, c.towards[i]));
            const double lit = 4095 * std::clamp(2 - irradiance, 0.0, 1.0);
            EXPECT_NEAR(mean_light(run, i == 0 ? 5 : 2), lit, 0.01 * 4095) << where << " " << i;
        }
    }
}

TEST(SimulatorWorlds, WorldsThatCannotRunSayWhyBeforeTheFirstStep) {
    const struct {
        std::string what;
        std::string world;
        std::string message;
    } cases[] = {
        {"the program's robot is a Robot node",
         world("ENU",
               "E-puck { controller \"other\" }\n\nRobot {\n  controller \"world_probe\"\n}"),
         "line 5: a Robot node; only the E-puck is simulated\n"},
        {"the program's robot is another robot's PROTO",
         world("ENU", "Khepera4 { controller \"world_probe\" }\nE-puck { controller \"other\" }"),
         "line 3: a Khepera4 node, a robot of a kind pucksim does not know; only the E-puck is "
         "simulated\n"},
        {"a tilted robot", world("NUE", epuck("rotation 0 1 0 -1.5707963267948966")),
         "line 3, column 19: E-puck.rotation tilts it off the ground: its up axis (+z) points "
         "along "
         "-1 0 0, and the up axis of an NUE world is +y"},
        {"a world from before R2022a of a y-up robot",
         "#VRML_SIM R2021a utf8\nWorldInfo { coordinateSystem \"NUE\" }\n" + epuck(""),
         "line 3, column 1: a world of R2021a, from before R2022a, whose E-puck (line 3) stands "
         "y-up"},
    };
    for (const auto& c : cases) {
        const Drive run = drive(c.world, 1, 1, "1");
        EXPECT_EQ(run.result.exitStatus, 2) << c.what;
        EXPECT_EQ(run.result.out, "") << c.what;
        EXPECT_NE(run.result.err.find("pucksim: world file '"), std::string::npos) << c.what;
        EXPECT_NE(run.result.err.find(c.message), std::string::npos)
            << c.what << ": " << run.result.err;
    }
}

// What is read with a difference is said once, with its line, and the run goes on.
TEST(SimulatorWorlds, WhatCannotBeModelledIsWarnedAboutOnceAndTheRunGoesOn) {
    const std::string text = world("ENU",
                                   "Solid {\n"
                                   "  translation 0.3 0 0\n"
                                   "  boundingObject Group { children [\n"
                                   "    Mesh { url \"chair.obj\" }\n"
                                   "    IndexedFaceSet { }\n"
                                   "    Box { size 0.1 0.1 0.1 }\n"
                                   "  ] }\n"
                                   "}\n"
                                   "PointLight { ambientIntensity 0.5 attenuation 0 0 1 }\n" +
                                       epuck(""));
    const Drive run = drive(text, 5, 5, "4");
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    const auto lines = split_lines(run.result.err);
    ASSERT_EQ(lines.size(), 3u) << run.result.err;
    const std::string expected[] = {
        "/w.wbt', line 3: Solid: its boundingObject holds a Mesh (line 6), which cannot be laid "
        "out on the floor in 2D; the run goes on, and the robot passes through that part",
        "/w.wbt', line 11: PointLight: 'ambientIntensity' and 'attenuation' cannot both differ "
        "from their defaults; ambientIntensity 0.5 is taken as 0, as the simulator does",
    };
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(lines[i].starts_with("pucksim: world file '")) << lines[i];
        EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
    }
    EXPECT_EQ(lines[2], "pucksim: warnings: world file read with a difference x2");
    // The box the Mesh came with still stands.
    EXPECT_NEAR(run.track.back().p[0], 0.25 - bodyRadius, 1e-3);
}

}  // namespace
