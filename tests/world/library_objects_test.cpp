// The common objects of the simulator's library as the reader lays them on the floor (each
// part, and the heights it spans), what their models reset, how they look, and a robot
// driven into each.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "devices.hpp"
#include "pucksim/epuck.hpp"
#include "pucksim/world.hpp"
#include "world_backend.hpp"
#include "world_text.hpp"

namespace {

using namespace pucksim;
using std::numbers::pi;

// These tests read small world texts holding an e-puck and one library object, and check what the
// parser and the simulation make of them. The first three compare the parsed obstacles, through
// `same` and `expect_obstacle`, with outlines worked out by hand: the parts and heights, the
// values reset with a warning, and the surface. The last two build a backend, run the wheels
// through `drive`, and compare the centre from `centre_of` with the geometry. The body's radius
// and height enter the expected values because a curved object is met at its widest slice within
// the robot's height.
constexpr double bodyRadius = epuck::bodyRadius;
constexpr double bodyHeight = epuck::bodyHeight;
constexpr double quarter = pi / 2;

// Rotation that stands the robot upright in the frame. A frame other than ENU is taken as y-up,
// which fits the NUE and EUN used here: a quarter turn back about x brings the robot's own z onto
// the world's y.
std::string upright(const std::string& frame) {
    return frame == "ENU" ? "0 0 1 0" : "1 0 0 -1.5707963267948966";
}

WorldDescription read(const std::string& frame, const std::string& body) {
    return parse_world_file(
        testing_support::world_text(frame, "E-puck { rotation " + upright(frame) + " }\n" + body),
        "w.wbt");
}

// An expected outline on the ground plane, with lengths as half sides. A circle keeps its radius
// in halfLength, and its halfWidth and yaw are not compared.
struct Part {
    Outline::Shape shape;
    double u, v, halfLength, halfWidth, yaw;
};

constexpr auto rect = Outline::Shape::rectangle;
constexpr auto round = Outline::Shape::circle;

// Whether two outlines are the same, whichever way round a rectangle's sides were given.
bool same(const Outline& o, const Part& p) {
    // Wide enough for rounding in sums and rotations, and far below the smallest size in the
    // cases, a few millimetres.
    constexpr double tolerance = 1e-9;
    if (o.shape != p.shape || std::fabs(o.centre.u - p.u) > tolerance ||
        std::fabs(o.centre.v - p.v) > tolerance) {
        return false;
    }
    if (p.shape == round) {
        return std::fabs(o.halfLength - p.halfLength) < tolerance;
    }
    // A rectangle looks the same after half a turn, so yaws are compared modulo pi: 0 and pi
    // match, since the remainder of their difference is 0.
    const auto turned = [&](double a, double b) {
        return std::fabs(std::remainder(a - b, pi)) < tolerance;
    };
    // The second form swaps the half sides and adds a quarter turn: 0.3 x 0.1 at yaw 0 is the same
    // rectangle as 0.1 x 0.3 at yaw pi/2. Without it a correct outline would fail merely for
    // naming its sides the other way round.
    return (std::fabs(o.halfLength - p.halfLength) < tolerance &&
            std::fabs(o.halfWidth - p.halfWidth) < tolerance && turned(o.yaw, p.yaw)) ||
           (std::fabs(o.halfLength - p.halfWidth) < tolerance &&
            std::fabs(o.halfWidth - p.halfLength) < tolerance && turned(o.yaw, p.yaw + quarter));
}

// One obstacle: parts that share a height span and a mass. An object whose parts span different
// heights is expected as several of these, in the parser's order. The mass stays 0 for an object
// given neither mass nor density.
struct Expected {
    std::vector<Part> parts;  // in any order
    double bottom, top;
    double mass = 0.0;
};

// Equal counts together with exactly one match for each wanted part make a one-to-one pairing,
// whatever the order. This relies on the wanted parts differing from one another, as a repeated
// one would be found twice or hide a missing part.
void expect_obstacle(const Obstacle& o, const Expected& want, const std::string& what) {
    EXPECT_EQ(o.parts.size(), want.parts.size()) << what;
    for (const Part& p : want.parts) {
        int found = 0;
        for (const Outline& got : o.parts) {
            found += same(got, p) ? 1 : 0;
        }
        EXPECT_EQ(found, 1) << what << ": the part at " << p.u << " " << p.v << " of "
                            << p.halfLength << " x " << p.halfWidth;
    }
    EXPECT_NEAR(o.bottom, want.bottom, 1e-9) << what;
    EXPECT_NEAR(o.top, want.top, 1e-9) << what;
    EXPECT_NEAR(o.mass, want.mass, 1e-9) << what;
}

// The cross-section of a ball of radius r at h above its lowest point, h < r.
double cap(double r, double h) {
    // By Pythagoras, the slice's radius is sqrt(r^2 - (r - h)^2), which expands to this. For r =
    // 0.1 and h = 0.05 it is sqrt(0.01 - 0.0025) = 0.0866; at h = r it reaches r itself.
    return std::sqrt(2 * r * h - h * h);
}

// A rounded rectangle of inner half sides (a, b) round (u, v), its corners of radius rho.
std::vector<Part> rounded(double u, double v, double a, double b, double rho) {
    std::vector<Part> parts;
    // With b = 0 this rectangle would have no width, so it is left out; the same goes for a = 0
    // below. With both 0 a single circle remains, which is how a ball is expected.
    if (b > 0) {
        parts.push_back({rect, u, v, a + rho, b, 0});
    }
    if (a > 0) {
        parts.push_back({rect, u, v, a, b + rho, 0});
    }
    // A zero half side gives one offset, not 0 twice, so that coinciding circles are not listed as
    // separate parts and the count stays right.
    for (const double x : a > 0 ? std::vector<double>{a, -a} : std::vector<double>{0}) {
        for (const double y : b > 0 ? std::vector<double>{b, -b} : std::vector<double>{0}) {
            parts.push_back({round, u + x, v + y, rho, rho, 0});
        }
    }
    return parts;
}

// Eight parts: two end walls, two side walls and four slanted corners. The end walls' outer faces
// lie at 0.486 + 0.014 = 0.5 from the centre.
std::vector<Part> fruit_box_walls() {
    std::vector<Part> walls;
    for (const double side : {1.0, -1.0}) {
        walls.push_back({rect, side * 0.486, 0, 0.014, 0.25, 0});
        walls.push_back({rect, 0, side * 0.3062, 0.425, 0.0115, 0});
        // The yaw changes sign with each mirroring, so diagonally opposite corners share it: (1,
        // 1) and (-1, -1) get 0.83, the other two -0.83.
        for (const double across : {1.0, -1.0}) {
            walls.push_back(
                {rect, side * 0.460249, across * 0.283, 0.014, 0.04, side * across * 0.83});
        }
    }
    return walls;
}

TEST(LibraryObjects, EachLaysItsPartsWhereItsGeometrySays) {
    // Below the robot's height this box's sides curve in, so its lower obstacle has corners of
    // radius `foot` about the same inner rectangle, and the full 0.5 applies from bodyHeight up.
    const double foot = cap(0.5, bodyHeight);  // the rounded box's lower edge, 0.5 round
    // Sizes in the nodes are whole sides, those in the parts half sides. The default crate's walls
    // are 0.021 thick, so their centres lie at 0.3 - 0.0105 = 0.2895. With a mass the object is a
    // single obstacle, its parts sharing one height span. The density case takes the box's 0.032,
    // less 0.00343 for the edges (inner lengths 0.2, 0.2 and 0) and 0.00381 for the eight corners,
    // which leaves 0.02476, times 10 a mass of 0.2476.
    const struct {
        std::string what;
        std::string frame;
        std::string node;
        std::vector<Expected> obstacles;
    } cases[] = {
        {"PlasticCrate: its floor, and its walls above it",
         "ENU",
         "PlasticCrate { translation 1 0 0 }",
         {{{{rect, 1, 0, 0.3, 0.3, 0}}, 0, 0.021},
          {{{rect, 1, 0.2895, 0.279, 0.0105, 0},
            {rect, 1, -0.2895, 0.279, 0.0105, 0},
            {rect, 1.2895, 0, 0.0105, 0.3, 0},
            {rect, 0.7105, 0, 0.0105, 0.3, 0}},
           0.021,
           0.6}}},
        {"PlasticCrate of a mass, one body, turned",
         "ENU",
         "PlasticCrate { size 0.4 0.2 0.1 mass 2 rotation 0 0 1 1.5707963267948966 }",
         {{{{rect, 0, 0, 0.1, 0.2, 0},
            {rect, -0.0965, 0, 0.0035, 0.186, 0},
            {rect, 0.0965, 0, 0.0035, 0.186, 0},
            {rect, 0, 0.193, 0.1, 0.007, 0},
            {rect, 0, -0.193, 0.1, 0.007, 0}},
           0,
           0.1,
           2}}},
        {"PlasticFruitBox: its floor, and its walls and cut corners",
         "ENU",
         "PlasticFruitBox { }",
         {{{{rect, 0, 0, 0.474, 0.294, 0}}, 0.01319 - 0.015, 0.01319 + 0.015},
          {fruit_box_walls(), 0.13529 - 0.1365, 0.13529 + 0.1365}}},
        {"SolidRoundedBox on the floor: its lower edge where a robot meets it",
         "ENU",
         "SolidRoundedBox { }",
         {{rounded(0, 0, 0.5, 0.5, foot), 0, bodyHeight},
          {rounded(0, 0, 0.5, 0.5, 0.5), bodyHeight, 2}}},
        {"SolidRoundedBox above the robots, whole",
         "ENU",
         "SolidRoundedBox { translation 1 0 0.5 size 0.4 0.6 0.2 borderRadius 0.05 }",
         {{rounded(1, 0, 0.15, 0.25, 0.05), 0.4, 0.6}}},
        {"SolidRoundedBox as round as a ball",
         "ENU",
         "SolidRoundedBox { translation 0 0 0.1 size 0.2 0.2 0.2 borderRadius 0.1 }",
         {{{{round, 0, 0, cap(0.1, bodyHeight), cap(0.1, bodyHeight), 0}}, 0, bodyHeight},
          {{{round, 0, 0, 0.1, 0.1, 0}}, bodyHeight, 0.2}}},
        {"SolidRoundedBox on its side",
         "ENU",
         "SolidRoundedBox { translation 0 0 0.25 rotation 1 0 0 1.5707963267948966 size 0.4 0.5 "
         "0.2 borderRadius 0.05 }",
         {{rounded(0, 0, 0.15, 0.05, cap(0.05, bodyHeight)), 0, bodyHeight},
          {rounded(0, 0, 0.15, 0.05, 0.05), bodyHeight, 0.5}}},
        {"SolidRoundedBox of a mass, one body, as a robot on the floor meets it",
         "ENU",
         "SolidRoundedBox { translation 0 0 0.1 size 0.4 0.4 0.2 borderRadius 0.1 physics Physics "
         "{ mass 3 } }",
         {{rounded(0, 0, 0.1, 0.1, cap(0.1, bodyHeight)), 0, 0.2, 3}}},
        {"SolidRoundedBox of a density: the box less its rounded edges and corners",
         "ENU",
         "SolidRoundedBox { translation 0 0 0.1 size 0.4 0.4 0.2 borderRadius 0.1 physics Physics "
         "{ density 10 } }",
         {{rounded(0, 0, 0.1, 0.1, cap(0.1, bodyHeight)), 0, 0.2,
           10 * (0.4 * 0.4 * 0.2 - (4 - pi) * 0.01 * (0.2 + 0.2) - (8 - 4 * pi / 3) * 0.001)}}},
        {"Table: its top, and its feet under it",
         "ENU",
         "Table { }",
         {{{{rect, 0, 0, 0.5, 0.9, 0}}, 0.69, 0.74},
          {{{rect, 0.45, 0.85, 0.05, 0.05, 0},
            {rect, 0.45, -0.85, 0.05, 0.05, 0},
            {rect, -0.45, 0.85, 0.05, 0.05, 0},
            {rect, -0.45, -0.85, 0.05, 0.05, 0}},
           0,
           0.69}}},
        {"Table turned, its feet padded in",
         "ENU",
         "Table { translation 1 2 0 rotation 0 0 1 1.5707963267948966 size 2 1 1 feetSize 0.2 0.1 "
         "feetPadding 0.05 frameThickness 0.1 }",
         {{{{rect, 1, 2, 0.5, 1, 0}}, 0.9, 1},
          {{{rect, 1.4, 2.85, 0.05, 0.1, 0},
            {rect, 0.6, 2.85, 0.05, 0.1, 0},
            {rect, 1.4, 1.15, 0.05, 0.1, 0},
            {rect, 0.6, 1.15, 0.05, 0.1, 0}},
           0,
           0.9}}},
        {"Table without feet",
         "ENU",
         "Table { feetSize 0 0.1 }",
         {{{{rect, 0, 0, 0.5, 0.9, 0}}, 0.69, 0.74}}},
        // In a y-up world, where -z is to the left of +x.
        {"LegoWall turned about its own y, in a y-up world",
         "NUE",
         "LegoWall { translation 0.1 0.025 0.2 rotation 0 1 0 1.5707963267948966 }",
         {{{{rect, 0.1, -0.2, 0.048, 0.008, 0}}, 0, 0.05}}},
        {"LegoInterval at its defaults, in a y-up world",
         "EUN",
         "LegoInterval { }",
         {{{{rect, 0, 0, 0.008, 0.008, 0}}, 0, 0.05}}},
        {"LegoWall turned to stand in a z-up world",
         "ENU",
         "LegoWall { translation 0 0 0.025 rotation 1 0 0 1.5707963267948966 }",
         {{{{rect, 0, 0, 0.008, 0.048, 0}}, 0, 0.05}}},
    };
    for (const auto& c : cases) {
        const WorldDescription w = read(c.frame, c.node);
        // The message is evaluated on failure alone, when there is a warning to show, so front()
        // is not called on an empty list.
        EXPECT_TRUE(w.warnings.empty()) << c.what << ": " << w.warnings.front();
        // An assertion that ends the test, because the loop below indexes the parsed obstacles by
        // the expected count.
        ASSERT_EQ(w.obstacles.size(), c.obstacles.size()) << c.what;
        for (std::size_t i = 0; i < c.obstacles.size(); ++i) {
            const Obstacle& o = w.obstacles[i];
            expect_obstacle(o, c.obstacles[i], c.what + ", obstacle " + std::to_string(i));
            // The obstacle carries its node's type name, which is the case's text up to the first
            // space.
            EXPECT_EQ(o.node, c.node.substr(0, c.node.find(' '))) << c.what;
            EXPECT_EQ(o.line, 4) << c.what;
            EXPECT_EQ(o.kind, Obstacle::Kind::object) << c.what;
        }
    }
}

// Each reset said once with its line, the object then laid as with the value it is reset
// to.
TEST(LibraryObjects, TheModelsResetTheirParametersAndSaySo) {
    // Each case is a pair of worlds: one with the value to be reset, and one that states the
    // result outright. For the table of height 0.1 and frame 0.2, the feet would be 0.1 - 0.2 =
    // -0.1 high and centred at -0.05, hence the four default SolidBoxes there beside a table
    // without feet. An empty second world means that the object leaves no obstacle.
    const struct {
        std::string node;
        std::string same;  // laid as the node is, its values reset
        std::string warning;
    } cases[] = {
        {"SolidRoundedBox { size 0 1 1 }", "SolidRoundedBox { size 2 2 2 }",
         "SolidRoundedBox.size 0 1 1: a size of 0 or less; it is taken as 2 2 2, as the model "
         "resets it"},
        {"SolidRoundedBox { borderRadius -1 }", "SolidRoundedBox { borderRadius 0.5 }",
         "SolidRoundedBox.borderRadius -1: a radius of 0 or less; it is taken as 0.5"},
        {"SolidRoundedBox { size 1 1 0.4 borderRadius 0.3 }",
         "SolidRoundedBox { size 1 1 0.4 borderRadius 0.2 }",
         "SolidRoundedBox.borderRadius 0.3: more than half the box's least side; it is taken as "
         "0.2"},
        {"SolidRoundedBox { subdivision 3 }", "SolidRoundedBox { }",
         "SolidRoundedBox.subdivision 3: fewer than 8; it is taken as 8"},
        {"Table { size 1 -1 1 }", "Table { }",
         "Table.size 1 -1 1: a size of 0 or less; it is taken as 1 1.8 0.74"},
        {"Table { feetSize -0.1 0.2 }", "Table { feetSize 0.1 0.1 }",
         "Table.feetSize -0.1 0.2: a size below 0; it is taken as 0.1 0.1"},
        {"Table { feetPadding -0.2 }", "Table { }",
         "Table.feetPadding -0.2: below 0; it is taken as 0"},
        {"Table { frameThickness 0 }", "Table { frameThickness 0.05 }",
         "Table.frameThickness 0: a thickness of 0 or less; it is taken as 0.05"},
        // Its feet are SolidBoxes, which reset a height of 0 or less to a 2 m cube.
        {"Table { size 1 1 0.1 frameThickness 0.2 }",
         "Table { size 1 1 0.1 frameThickness 0.2 feetSize 0 0 }\n"
         "SolidBox { translation 0.45 0.45 -0.05 }\nSolidBox { translation 0.45 -0.45 -0.05 }\n"
         "SolidBox { translation -0.45 0.45 -0.05 }\nSolidBox { translation -0.45 -0.45 -0.05 }",
         "Table.frameThickness 0.2: not less than the table's height, 0.1, so that its feet are "
         "SolidBoxes of no height, which the SolidBox resets to 2 2 2"},
        // Its model names the size, but builds its boxes of it all the same.
        {"PlasticCrate { size 0.5 0 0.5 }", "",
         "PlasticCrate.size 0.5 0 0.5: a size of 0 or less, which the model names but builds its "
         "boxes of all the same, so that they have no extent; the run goes on, and the robot "
         "passes through it"},
        // A model of before R2022a in a z-up world lies as it is given.
        {"LegoWall { }",
         "Solid { translation 0 0.025 0 boundingObject Box { size 0.016 0.05 0.096 } }",
         "LegoWall is a model of before R2022a, which stands on its own +y: here that axis lies "
         "level, so it lies on its side"},
    };
    // Flattens the obstacles into parts with their heights, so that two worlds compare equal even
    // when one groups its parts differently, such as a table's feet against four separate boxes.
    // Unlike in `expect_obstacle`, the order of the parts counts.
    const auto parts_of = [](const WorldDescription& w) {
        std::vector<std::pair<Outline, std::pair<double, double>>> all;
        for (const Obstacle& o : w.obstacles) {
            for (const Outline& part : o.parts) {
                all.push_back({part, {o.bottom, o.top}});
            }
        }
        return all;
    };
    for (const auto& c : cases) {
        const WorldDescription w = read("ENU", c.node);
        ASSERT_EQ(w.warnings.size(), 1u) << c.node;
        // The warning is searched for as a substring, since text may stand before the line number.
        EXPECT_NE(w.warnings[0].find("line 4: " + c.warning), std::string::npos) << w.warnings[0];
        const WorldDescription reset = read("ENU", c.same);
        // The comparison world must need no reset of its own; otherwise both sides could share the
        // same wrong value and still agree.
        EXPECT_TRUE(reset.warnings.empty()) << c.same;
        const auto got = parts_of(w);
        const auto want = parts_of(reset);
        ASSERT_EQ(got.size(), want.size()) << c.node;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const Outline& o = want[i].first;
            // The wanted outline is repacked as a Part so that `same` can compare two parsed
            // outlines with its usual tolerance for swapped sides.
            EXPECT_TRUE(same(got[i].first,
                             {o.shape, o.centre.u, o.centre.v, o.halfLength, o.halfWidth, o.yaw}))
                << c.node << " part " << i;
            EXPECT_NEAR(got[i].second.first, want[i].second.first, 1e-12) << c.node;
            EXPECT_NEAR(got[i].second.second, want[i].second.second, 1e-12) << c.node;
        }
    }
}

// Their colour field, or their appearance; the others an approximate colour of their own.
TEST(LibraryObjects, LookAsTheirColourOrAppearance) {
    // The last case takes its expectation from a parsed SolidBox, so it holds the two objects'
    // default looks together rather than fixing a colour here.
    const struct {
        std::string node;
        Surface surface;
    } cases[] = {
        {"PlasticCrate { }", {{0.9, 0.2, 0.2}, 0.5, 0}},
        {"PlasticCrate { color 0 0 1 }", {{0, 0, 1}, 0.5, 0}},
        {"PlasticFruitBox { color 1 1 0 }", {{1, 1, 0}, 0.5, 0}},
        {"SolidRoundedBox { appearance PBRAppearance { baseColor 0 1 0 roughness 0.3 } }",
         {{0, 1, 0}, 0.3, 0}},
        {"SolidRoundedBox { }", read("ENU", "SolidBox { }").obstacles.at(0).surface},
    };
    for (const auto& c : cases) {
        const WorldDescription w = read("ENU", c.node);
        ASSERT_FALSE(w.obstacles.empty()) << c.node;
        for (const Obstacle& o : w.obstacles) {
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_NEAR(o.surface.color[i], c.surface.color[i], 1e-12) << c.node;
            }
            EXPECT_NEAR(o.surface.roughness, c.surface.roughness, 1e-12) << c.node;
        }
    }
    // These colours are approximations, so the test asks just for values in range: components
    // above 0 and up to 1, roughness from 0 to 1. The y-up frame is the one in which the Lego
    // models stand.
    for (const std::string node : {"Table { }", "LegoWall { }", "LegoInterval { }"}) {
        for (const Obstacle& o : read("NUE", node).obstacles) {
            for (const double c : o.surface.color) {
                EXPECT_TRUE(c > 0 && c <= 1) << node;
            }
            EXPECT_TRUE(o.surface.roughness >= 0 && o.surface.roughness <= 1) << node;
        }
    }
}

// The controller's name matches the one the robots carry in the driving tests, and the fixed seed
// keeps runs alike.
Settings settings_for_probe() {
    Settings settings;
    settings.controllerName = "probe";
    settings.seed = 1;
    return settings;
}

// The robot's centre on the ground plane and its heading, from its GPS and compass.
struct Pose2 {
    double u, v, heading;
};

// The robot must carry devices named "gps" and "compass", and both must have been sampled, so call
// this after a step with their sampling periods set, as `drive` does.
Pose2 centre_of(const DeviceRegistry& robot, Frame frame) {
    const Device& gps = *robot.get(robot.find("gps"));
    const Device& compass = *robot.get(robot.find("compass"));
    const PlanePoint north = north_of(frame);
    // The compass gives north in the robot's frame: its heading turns north by -heading.
    const double heading = std::remainder(
        std::atan2(north.v, north.u) - std::atan2(compass.reading[1], compass.reading[0]), 2 * pi);
    const PlanePoint at = to_plane(Vec3{gps.reading[0], gps.reading[1], gps.reading[2]}, frame);
    // The GPS sits in the turret slot, not at the centre, so the slot's forward offset is taken
    // back along the heading.
    const double behind = -epuck::turretSlot[0];
    return {at.u + behind * std::cos(heading), at.v + behind * std::sin(heading), heading};
}

// Drives the wheels at `left` and `right` rad/s for `steps` steps of 32 ms; the robot's
// pose after each.
std::vector<Pose2> drive(WorldBackend& backend, Frame frame, double left, double right, int steps) {
    for (Device& device : backend.robot().all()) {
        // The sampling period equals the step, so the GPS and compass give a fresh reading for
        // each pose.
        device.samplingPeriodMs = 32;
        if (device.kind == DeviceKind::motor) {
            // An infinite target position puts a motor under velocity control; with a finite one
            // the wheel would stop on reaching it.
            device.targetPosition = INFINITY;
            device.targetVelocity = device.name.starts_with("left") ? left : right;
        }
    }
    std::vector<Pose2> poses;
    for (int step = 0; step < steps; ++step) {
        backend.step(32);
        poses.push_back(centre_of(backend.robot(), frame));
    }
    return poses;
}

// Head on into each, at 0.1 m/s for 312 steps (9.984 s): the robot stops with its body
// against the part its height meets, its wheels slipping, or passes under what is above it.
TEST(LibraryObjects, ARobotDrivenIntoEachStopsWhereItsGeometrySays) {
    const int steps = 312;
    // 0.1 * 312 * 0.032 = 0.9984 m. Cases that pass under use this very value as their stop, which
    // is how the stall check below tells them apart.
    const double free = 0.1 * steps * 0.032;  // how far it gets in the open
    // A stop is the near face less the body's radius: a crate of half side 0.3 at 0.5 has its face
    // at 0.2. The same table is tried twice, starting at v = 0.85 in line with a foot, and at v =
    // 0 between the feet. The low table's top spans 0.02 to 0.04, within the body's height, so its
    // edge stops the robot.
    const struct {
        std::string what;
        std::string frame;
        std::string body;
        double start[2];  // on the ground plane, facing +u
        double stop;      // where its centre comes to rest along u
    } cases[] = {
        {"a PlasticCrate's wall",
         "ENU",
         "PlasticCrate { translation 0.5 0 0 }",
         {0, 0},
         0.2 - bodyRadius},
        {"a PlasticFruitBox's end wall",
         "ENU",
         "PlasticFruitBox { translation 0.7 0 0 }",
         {0, 0},
         0.2 - bodyRadius},
        {"a SolidRoundedBox's lower edge, well inside its footprint",
         "ENU",
         "SolidRoundedBox { translation 1.3 0 1 }",
         {0, 0},
         1.3 - 0.5 - cap(0.5, bodyHeight) - bodyRadius},
        {"a small SolidRoundedBox's edge",
         "ENU",
         "SolidRoundedBox { translation 0.5 0 0.1 size 0.2 0.4 0.2 borderRadius 0.1 }",
         {0, 0},
         0.5 - cap(0.1, bodyHeight) - bodyRadius},
        {"under a SolidRoundedBox above its body",
         "ENU",
         "SolidRoundedBox { translation 0.5 0 0.3 size 0.4 0.4 0.2 borderRadius 0.05 }",
         {0, 0},
         free},
        {"a Table's foot", "ENU", "Table { translation 0.7 0 0 }", {0, 0.85}, 0.2 - bodyRadius},
        {"under a Table's top", "ENU", "Table { translation 0.7 0 0 }", {0, 0}, free},
        {"a Table as low as its body",
         "ENU",
         "Table { translation 0.7 0 0 size 1 1.8 0.04 frameThickness 0.02 }",
         {0, 0},
         0.2 - bodyRadius},
        {"a LegoWall in a y-up world",
         "NUE",
         "LegoWall { translation 0.3 0.025 0 }",
         {0, 0},
         0.3 - 0.008 - bodyRadius},
    };
    for (const auto& c : cases) {
        const Frame frame = c.frame == "ENU" ? Frame::enu : Frame::nue;
        // The start is given on the ground plane and turned into world axes here, so the same
        // numbers serve z-up and y-up worlds.
        const Vec3 at = to_world(PlanePoint{c.start[0], c.start[1]}, 0.0, frame);
        // to_string writes six decimals, which is enough for the starts of 0 and 0.85. The turret
        // slot holds the two devices that `centre_of` reads.
        const std::string robot = "E-puck { controller \"probe\" translation " +
                                  std::to_string(at[0]) + " " + std::to_string(at[1]) + " " +
                                  std::to_string(at[2]) + " rotation " + upright(c.frame) +
                                  " turretSlot [ GPS { } Compass { } ] }\n";
        const auto backend = make_world_backend(
            parse_world_file(testing_support::world_text(c.frame, c.body + "\n" + robot), "w.wbt"),
            settings_for_probe());
        // Both wheels at 5 rad/s give the 0.1 m/s that `free` is worked out from; change one and
        // the other must follow.
        const std::vector<Pose2> poses = drive(*backend, frame, 5, 5, steps);
        const Pose2& last = poses.back();
        EXPECT_NEAR(last.u, c.stop, 1e-3) << c.what;
        if (c.stop < free) {  // stalled, not pushing its way on
            // This pose is 29 steps, or 0.928 s, before the last. In the open the robot would
            // cover about 9 cm in that time, so agreement to 1e-9 shows that it has come to rest.
            EXPECT_NEAR(poses[poses.size() - 30].u, last.u, 1e-9) << c.what;
        }
        // A square hit must neither push the robot sideways nor turn it, so v and the heading keep
        // their starting values.
        EXPECT_NEAR(last.v, c.start[1], 1e-6) << c.what;
        EXPECT_NEAR(last.heading, 0, 1e-6) << c.what;
        EXPECT_FALSE(backend->validate()) << c.what << ": " << backend->validate()->what;
    }
}

// Put on its floor, the robot stays within a crate's walls however it drives, and meets
// them.
TEST(LibraryObjects, ARobotInsideAPlasticCrateStaysInside) {
    // The robot starts at z = 0.021, the top of the crate's floor, with the walls around it.
    const WorldDescription world = parse_world_file(R"(#VRML_SIM R2023b utf8
WorldInfo { }
PlasticCrate { }
E-puck { controller "probe" translation 0 0 0.021 turretSlot [ GPS { } Compass { } ] }
)",
                                                    "w.wbt");
    // The walls' inner faces lie at 0.3 - 0.021 = 0.279 from the centre, and the body's radius
    // keeps the robot's centre that much further in.
    const double inside = 0.3 - 0.021 - bodyRadius;  // the farthest its centre gets
    const auto backend = make_world_backend(world, settings_for_probe());
    // A fixed start makes the drive the same on each run, so a failing leg can be reproduced.
    std::uint64_t state = 7;
    const auto next = [&](double low, double high) {
        // The unsigned product wraps modulo 2^64, as the generator needs. The top 53 bits scaled
        // by 2^-53 give a fraction from 0 up to but not including 1, which is then stretched over
        // low to high.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return low + (high - low) * static_cast<double>(state >> 11) * 0x1p-53;
    };
    double farthest = 0.0;
    for (int leg = 0; leg < 40; ++leg) {
        const double left = next(-6.28, 6.28);
        // The right wheel stays within 2 rad/s of the left, so the robot mostly travels in arcs
        // rather than turning on the spot, and the clamp holds it to the same speed range: 5.5 +
        // 1.5 becomes 6.28.
        const double right = std::clamp(left + next(-2, 2), -6.28, 6.28);
        // Each leg lasts 60 * 0.032 = 1.92 s and starts where the last one ended, so the 40 legs
        // form one run of 76.8 s. Poses are read as ENU, the default of a world that names no
        // frame.
        for (const Pose2& p : drive(*backend, Frame::enu, left, right, 60)) {
            EXPECT_LE(std::fabs(p.u), inside + 1e-3) << "leg " << leg;
            EXPECT_LE(std::fabs(p.v), inside + 1e-3) << "leg " << leg;
            farthest = std::max({farthest, std::fabs(p.u), std::fabs(p.v)});
        }
        ASSERT_FALSE(backend->validate()) << "leg " << leg << ": " << backend->validate()->what;
    }
    // Without this, a robot that hardly moved would satisfy the bounds above; coming within 1 mm
    // of the limit shows that a wall was what held it.
    EXPECT_GT(farthest, inside - 1e-3);  // it met a wall
}

}  // namespace
