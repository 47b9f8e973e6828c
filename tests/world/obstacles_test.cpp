// What the world reader lays on the floor: the footprints of arenas, library objects and
// any solid's bounding object, the ones it cannot lay out, and where nested robots and
// lights stand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "pucksim/input_error.hpp"
#include "pucksim/world.hpp"
#include "world_text.hpp"

namespace {

using namespace pucksim;

using std::numbers::pi;

WorldDescription read(const std::string& frame, const std::string& body) {
    const std::string upright = frame == "ENU" ? "0 0 1 0" : "1 0 0 -1.5707963267948966";
    return parse_world_file(
        testing_support::world_text(frame, "E-puck { rotation " + upright + " }\n" + body),
        "w.wbt");
}

// An Outline flattened to plain values, so that the tables can write it in one pair of braces. u
// and v are the centre on the floor and the sizes are halves; a circle has its radius in both of
// them.
struct Part {
    Outline::Shape shape;
    double u, v, halfLength, halfWidth, yaw;
};

// Short names for the tables. Within this namespace round is the shape and not the rounding
// function of the maths library.
constexpr auto rect = Outline::Shape::rectangle;
constexpr auto round = Outline::Shape::circle;

// A rectangle with its longer side first and its yaw in (-pi/2, pi/2]: the same
// rectangle whichever way round it was given.
Part canonical(Part p) {
    // Swapping the sides is made good by a quarter turn. The Wall of half sides 0.1 and 0.5 at yaw
    // 0.5 becomes 0.5 and 0.1 at 0.5 + 1.571 = 2.071, which the remainder below folds to -1.071.
    // Equal sides are not swapped, so a square is compared with the yaw it was given, up to half
    // turns.
    if (p.shape == rect && p.halfLength < p.halfWidth) {
        std::swap(p.halfLength, p.halfWidth);
        p.yaw += pi / 2;
    }
    // A half turn leaves a rectangle as it was, hence the remainder by pi. A circle has no
    // direction, so its yaw is set to 0 and cannot make a comparison fail.
    p.yaw = p.shape == rect ? std::remainder(p.yaw, pi) : 0.0;
    return p;
}

// Compares two outlines as areas on the floor: both go through canonical first, so it does not
// matter which side the reader calls the length. The checks do not stop at the first difference,
// so one failure shows all the values that are off.
void expect_part(const Outline& outline, const Part& expected, const std::string& where) {
    const Part got = canonical({outline.shape, outline.centre.u, outline.centre.v,
                                outline.halfLength, outline.halfWidth, outline.yaw});
    const Part want = canonical(expected);
    EXPECT_EQ(got.shape, want.shape) << where;
    EXPECT_NEAR(got.u, want.u, 1e-12) << where;
    EXPECT_NEAR(got.v, want.v, 1e-12) << where;
    EXPECT_NEAR(got.halfLength, want.halfLength, 1e-12) << where;
    EXPECT_NEAR(got.halfWidth, want.halfWidth, 1e-12) << where;
    // Near a quarter turn, rounding can leave one yaw at +pi/2 and the other at -pi/2, which are
    // the same rectangle. Their difference of pi is folded to 0 here, where a plain comparison
    // would fail.
    EXPECT_NEAR(std::remainder(got.yaw - want.yaw, pi), 0, 1e-12) << where;
}

// One node per case, each giving one obstacle. The cases go from library objects through the
// shapes a Solid may be bounded by, nested poses and scales, to worlds with y up.
TEST(Obstacles, EachKindLaysItsFootprintOnTheFloor) {
    const struct {
        std::string what;
        std::string frame;
        // The poses multiply from the outside in. In the turned Pose at 1 0, a Solid at 0.5 0 is
        // carried by the quarter turn to 1 0.5 with yaw pi/2. In the y-up frames the floor's v is
        // -z: z 0.25 in NUE gives v -0.25, and z 0.3 in EUN gives -0.3.
        std::string node;
        // The footprint's parts in the order the reader lays them. A lying Capsule of radius 0.05
        // and height 0.2 is a rectangle of half sides 0.1 and 0.05 followed by a circle at each
        // end, 0.1 from the middle. Upright it is one circle.
        std::vector<Part> parts;
        // Heights are measured along the world's up axis. The clamped WoodenBox keeps its height
        // of 1 about a default origin at 0.3, hence -0.2 to 0.8, while its sides 5 and 0.001
        // become 3 and 0.01 and its mass about 96.5. A mass of 0 is that of an object that is
        // fixed. The SolidBox weighs 100 * (0.1 * 0.2 * 0.5) = 1.
        double bottom, top, mass;
    } cases[] = {
        {"WoodenBox at its default height",
         "ENU",
         "WoodenBox { translation 1 2 0.3 }",
         {{rect, 1, 2, 0.3, 0.3, 0}},
         0,
         0.6,
         0},
        {"WoodenBox clamped, with a clamped mass",
         "ENU",
         "WoodenBox { size 5 0.001 1 mass 1e6 }",
         {{rect, 0, 0, 1.5, 0.005, 0}},
         -0.2,
         0.8,
         1000 * std::cbrt(3 * 0.01 * 1 * 3 * 0.01)},
        {"CardboardBox with a mass below its least",
         "ENU",
         "CardboardBox { size 0.1 0.1 0.1 mass 0.001 }",
         {{rect, 0, 0, 0.05, 0.05, 0}},
         0.25,
         0.35,
         0.01},
        {"OilBarrel",
         "ENU",
         "OilBarrel { translation 0.5 0 0.44 }",
         {{round, 0.5, 0, 0.305, 0.305, 0}},
         0,
         0.88,
         0},
        {"Wall, standing on its origin",
         "ENU",
         "Wall { rotation 0 0 1 0.5 }",
         {{rect, 0, 0, 0.1, 0.5, 0.5}},
         0,
         2.4,
         0},
        {"SolidBox with a mass from the density",
         "ENU",
         "SolidBox { size 0.1 0.2 0.5 physics Physics { density 100 } }",
         {{rect, 0, 0, 0.05, 0.1, 0}},
         0.75,
         1.25,
         100 * 0.01},
        {"Solid: a Box standing on its side",
         "ENU",
         "Solid { rotation 1 0 0 1.5707963267948966 boundingObject Box { size 0.1 0.2 0.3 } }",
         {{rect, 0, 0, 0.05, 0.15, 0}},
         -0.1,
         0.1,
         0},
        {"Solid: a lying Cylinder, and its mass",
         "ENU",
         "Solid { rotation 0 1 0 1.5707963267948966 boundingObject Cylinder { radius 0.1 height "
         "0.4 } physics Physics { mass 2 } }",
         {{rect, 0, 0, 0.2, 0.1, 0}},
         -0.1,
         0.1,
         2},
        {"Solid: a lying Capsule has round ends",
         "ENU",
         "Solid { translation 0 0 0.05 rotation 1 0 0 1.5707963267948966 boundingObject Capsule { "
         "radius 0.05 height 0.2 } }",
         {{rect, 0, 0, 0.1, 0.05, pi / 2},
          {round, 0, -0.1, 0.05, 0.05, 0},
          {round, 0, 0.1, 0.05, 0.05, 0}},
         0,
         0.1,
         0},
        {"Solid: an upright Capsule",
         "ENU",
         "Solid { boundingObject Capsule { radius 0.05 height 0.2 } }",
         {{round, 0, 0, 0.05, 0.05, 0}},
         -0.15,
         0.15,
         0},
        {"Solid: a Sphere in a Shape in a Pose in a Group",
         "ENU",
         "Solid { translation 1 0 0 boundingObject Group { children [ Pose { translation 0 1 0 "
         "children [ Shape { geometry Sphere { radius 0.2 } } ] } ] } }",
         {{round, 1, 1, 0.2, 0.2, 0}},
         -0.2,
         0.2,
         0},
        {"Solid: a scaled Transform",
         "ENU",
         "Solid { boundingObject Transform { scale 2 1 0.5 children [ Box { size 0.1 0.1 0.1 } ] "
         "} }",
         {{rect, 0, 0, 0.1, 0.05, 0}},
         -0.025,
         0.025,
         0},
        {"Solid in a turned Pose, its shapes by DEF and USE",
         "ENU",
         "Pose { translation 1 0 0 rotation 0 0 1 1.5707963267948966 children [ Solid { "
         "translation 0.5 0 0 children [ DEF S Shape { geometry Box { size 0.2 0.1 0.1 } } ] "
         "boundingObject USE S } ] }",
         {{rect, 1, 0.5, 0.1, 0.05, pi / 2}},
         -0.05,
         0.05,
         0},
        {"Solid: a box in an NUE world, where -z is to the left",
         "NUE",
         "Solid { translation 0.5 0 0.25 rotation 1 0 0 -1.5707963267948966 boundingObject Box { "
         "size 0.2 0.1 0.3 } }",
         {{rect, 0.5, -0.25, 0.1, 0.05, 0}},
         -0.15,
         0.15,
         0},
        {"OilBarrel stood in an EUN world",
         "EUN",
         "OilBarrel { translation 0 0.44 0.3 rotation 1 0 0 -1.5707963267948966 }",
         {{round, 0, -0.3, 0.305, 0.305, 0}},
         0,
         0.88,
         0},
    };
    for (const auto& c : cases) {
        const auto w = read(c.frame, c.node);
        // The first warning is read for the message only when the check fails, so an empty list is
        // not touched.
        EXPECT_TRUE(w.warnings.empty()) << c.what << ": " << w.warnings.front();
        // Ends the test if the number differs, since the obstacle is indexed next.
        ASSERT_EQ(w.obstacles.size(), 1u) << c.what;
        const Obstacle& o = w.obstacles[0];
        ASSERT_EQ(o.parts.size(), c.parts.size()) << c.what;
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            expect_part(o.parts[i], c.parts[i], c.what + " part " + std::to_string(i));
        }
        EXPECT_NEAR(o.bottom, c.bottom, 1e-12) << c.what;
        EXPECT_NEAR(o.top, c.top, 1e-12) << c.what;
        // A wider tolerance than for the lengths, as one of the masses is near 100.
        EXPECT_NEAR(o.mass, c.mass, 1e-9) << c.what;
        EXPECT_EQ(o.kind, Obstacle::Kind::object) << c.what;
        EXPECT_EQ(o.line, 4) << c.what;
    }
}

// The walls stand outside the floor, so the free floor is what floorSize says.
TEST(Obstacles, RectangleArenaWallsStandOutsideItsFloor) {
    // The floor runs from 0 to 2 along u and from -0.5 to 0.5 along v, as it is centred on 1 0
    // with half sides 1 and 0.5.
    const auto w = read("ENU",
                        "RectangleArena { translation 1 0 0 floorSize 2 1 wallThickness 0.1 "
                        "wallHeight 0.2 }");
    ASSERT_EQ(w.grounds.size(), 1u);
    expect_part(w.grounds[0].outline, {rect, 1, 0, 1, 0.5, 0}, "floor");
    ASSERT_EQ(w.obstacles.size(), 4u);
    // In the order +x, +y, -x, -y. The wall at +x is centred half a thickness beyond the floor, at
    // 1 + 1 + 0.05 = 2.05, and is as long as the floor is wide. Those at +y and -y have half
    // length 1 + 0.1 = 1.1, so they also fill the corners.
    const Part walls[] = {{rect, 2.05, 0, 0.05, 0.5, 0},
                          {rect, 1, 0.55, 1.1, 0.05, 0},
                          {rect, -0.05, 0, 0.05, 0.5, 0},
                          {rect, 1, -0.55, 1.1, 0.05, 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(w.obstacles[i].kind, Obstacle::Kind::wall);
        ASSERT_EQ(w.obstacles[i].parts.size(), 1u);
        expect_part(w.obstacles[i].parts[0], walls[i], "wall " + std::to_string(i));
        EXPECT_NEAR(w.obstacles[i].top, 0.2, 1e-15);
    }
    // A Floor has no walls.
    const auto floor = read("ENU", "Floor { size 4 6 }");
    EXPECT_TRUE(floor.obstacles.empty());
    // The size is halved for the outline: 4 by 6 gives half sides 2 and 3.
    expect_part(floor.grounds.at(0).outline, {rect, 0, 0, 2, 3, 0}, "Floor");
}

// The model's pipe: a ring of boxes, box i at the angle b i + b / 2 (pi / n more for an odd
// n), b = 2 pi / n, its inner face at R - t and its depth R cos(pi / n) - (R - t), at
// least the thinnest wall, thickened outwards.
TEST(Obstacles, CircleArenaWallIsARingOfItsSubdivisions) {
    // The node as written, with the values the ring is expected to be built from once the defaults
    // and the least number of segments are applied: a subdivision of 3 gives 8.
    const struct {
        std::string node;
        std::size_t segments;
        // For a CircleArena the outer radius is radius plus wallThickness, 0.5 + 0.05 = 0.55 in
        // the second case. For a SolidPipe it is the radius itself.
        double outer, thickness, centre;  // centre: of the wall's height
    } cases[] = {
        {"CircleArena { }", 48, 1.01, 0.01, 0.05},
        {"CircleArena { radius 0.5 wallThickness 0.05 subdivision 3 wallHeight 0.2 }", 8, 0.55,
         0.05, 0.1},
        {"SolidPipe { radius 0.5 thickness 0.1 subdivision 12 }", 12, 0.5, 0.1, 1},
        {"SolidPipe { radius 0.5 thickness 0.2 subdivision 9 }", 9, 0.5, 0.2, 1},
    };
    for (const auto& c : cases) {
        const auto w = read("ENU", c.node);
        ASSERT_EQ(w.obstacles.size(), c.segments) << c.node;
        const auto n = static_cast<double>(c.segments);
        // The side of a regular polygon of n sides drawn around the outer circle, so that
        // neighbouring boxes meet at their outer edges before any thickening.
        const double side = 2 * c.outer * std::tan(pi / n);
        const double inner = c.outer - c.thickness;
        // For the default arena, 1.01 * cos(pi / 48) - 1 is about 0.0078, below the least depth,
        // so 0.01 is used. For the pipe of 12 segments it is 0.5 * cos(pi / 12) - 0.4, about
        // 0.083.
        const double depth = std::max(c.outer * std::cos(pi / n) - inner, 0.01);
        const double odd = static_cast<double>(c.segments % 2);
        for (std::size_t i = 0; i < c.segments; ++i) {
            // Box 0 of 12 is at half a step, 15 degrees. For 9 segments the extra half step puts
            // it at a whole one, 40 degrees.
            const double angle = 2 * pi * (static_cast<double>(i) + 0.5 + odd / 2) / n;
            // The distance of the box's centre. Measuring from the inner face keeps that face in
            // place when the depth is raised to its minimum, so the free floor does not shrink.
            const double r = inner + depth / 2;
            const Obstacle& o = w.obstacles[i];
            expect_part(
                o.parts.at(0),
                {rect, r * std::cos(angle), r * std::sin(angle), depth / 2, side / 2, angle},
                c.node + " segment " + std::to_string(i));
            // Checks the middle of the height only, which for the arenas is half of wallHeight and
            // for the pipes, of default height 2, is 1.
            EXPECT_NEAR((o.bottom + o.top) / 2, c.centre, 1e-12) << c.node;
        }
    }
    // Eight boxes are turned by pi / 8, so the arena's +x meets the joint of two.
    const auto eight = read("ENU", "CircleArena { subdivision 8 wallThickness 0.2 }");
    // Reads the yaw as it is, without canonical, so this also fixes that a segment's yaw is the
    // direction from the centre out to it and not that of its longer side.
    EXPECT_NEAR(eight.obstacles.at(0).parts.at(0).yaw, pi / 8, 1e-12);
}

// What the models reset, each said once with its line, is what the value they reset to
// gives.
TEST(Obstacles, TheModelsResetTheirParametersAndSaySo) {
    // Each row pairs a node that has a value out of range with one written in range, so the
    // expected geometry comes from the reader itself and not from numbers repeated here. A pipe's
    // thickness falls back to half its radius: 0.25 for a radius of 0.5, and 0.5 for the default
    // radius of 1.
    const struct {
        std::string node;
        std::string same;  // as the node with its values reset
        std::string warning;
    } cases[] = {
        {"RectangleArena { wallHeight 0 }", "RectangleArena { wallHeight 0.1 }",
         "RectangleArena.wallHeight 0: a height of 0 or less; it is taken as 0.1"},
        {"RectangleArena { wallHeight -1 }", "RectangleArena { }",
         "RectangleArena.wallHeight -1: a height of 0 or less; it is taken as 0.1"},
        {"RectangleArena { wallThickness -0.5 }", "RectangleArena { wallThickness 0.01 }",
         "RectangleArena.wallThickness -0.5: a thickness of 0 or less; it is taken as 0.01"},
        {"RectangleArena { floorSize 0 0 }", "RectangleArena { floorSize 1 1 }",
         "RectangleArena.floorSize 0 0: a size of 0 or less; it is taken as 1 1"},
        {"RectangleArena { floorSize 3 -2 }", "RectangleArena { }",
         "RectangleArena.floorSize 3 -2: a size of 0 or less; it is taken as 1 1"},
        {"CardboardBox { size 2 2 2 }", "CardboardBox { size 0.6 0.6 0.6 }",
         "CardboardBox.size 2 2 2: a volume of 8 m^3, outside 1e-06 to 1; it is taken as 0.6 0.6 "
         "0.6"},
        {"SolidPipe { subdivision 5 }", "SolidPipe { subdivision 8 }",
         "SolidPipe.subdivision 5: fewer than 8; it is taken as 8"},
        {"SolidPipe { height -1 }", "SolidPipe { height 2 }",
         "SolidPipe.height -1: a pipe's height of 0 or less; it is taken as 2"},
        {"SolidPipe { radius 0 thickness 0.2 }", "SolidPipe { radius 1 thickness 0.2 }",
         "SolidPipe.radius 0: a pipe's radius of 0 or less; it is taken as 1"},
        {"SolidPipe { radius 0.5 thickness 0.5 }", "SolidPipe { radius 0.5 thickness 0.25 }",
         "SolidPipe.thickness 0.5: a pipe's thickness of 0 or less, or not less than its radius; "
         "it is taken as 0.25"},
        {"SolidPipe { thickness -0.1 }", "SolidPipe { thickness 0.5 }",
         "SolidPipe.thickness -0.1: a pipe's thickness of 0 or less"},
        {"CircleArena { subdivision -5 }", "CircleArena { subdivision 8 }",
         "CircleArena.subdivision -5: fewer than 8; it is taken as 8"},
        // The arena's wall is the pipe of outer radius radius + wallThickness, so a wall of
        // no thickness is half the outer radius thick, and one of no height is the pipe's 2
        // m, centred at half the height given.
        {"CircleArena { radius 0.5 wallThickness 0 }",
         "CircleArena { radius 0.25 wallThickness 0.25 }",
         "CircleArena.wallThickness 0: a pipe's thickness of 0 or less, or not less than its "
         "radius; it is taken as 0.25"},
        {"CircleArena { wallHeight 0 }", "CircleArena { wallHeight 2 translation 0 0 -1 }",
         "CircleArena.wallHeight 0: a pipe's height of 0 or less; it is taken as 2"},
    };
    // Flattens a world to its parts, each with the bottom and top of the obstacle it belongs to,
    // so an arena of four walls, a box and a ring of segments are compared by the same loop.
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
        const auto w = read("ENU", c.node);
        // Exactly one warning: a reset that affects four walls, or every segment of a ring, is
        // still said once.
        ASSERT_EQ(w.warnings.size(), 1u) << c.node;
        EXPECT_NE(w.warnings[0].find("line 4: " + c.warning), std::string::npos) << w.warnings[0];
        const auto reset = read("ENU", c.same);
        // The counterpart must be read without a word, or its own values would have been reset too
        // and the comparison would prove little.
        EXPECT_TRUE(reset.warnings.empty()) << c.same;
        const auto got = parts_of(w);
        const auto want = parts_of(reset);
        // Both lists are indexed by the same counter below, so they must be of one length.
        ASSERT_EQ(got.size(), want.size()) << c.node;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const Outline& o = want[i].first;
            expect_part(got[i].first,
                        {o.shape, o.centre.u, o.centre.v, o.halfLength, o.halfWidth, o.yaw},
                        c.node + " part " + std::to_string(i));
            // The heights matter for the last case. A pipe of height 2 centred at half of 0 runs
            // from -1 to 1, as does an arena of wallHeight 2, centred at 1, when lowered by 1.
            EXPECT_NEAR(got[i].second.first, want[i].second.first, 1e-12) << c.node;
            EXPECT_NEAR(got[i].second.second, want[i].second.second, 1e-12) << c.node;
        }
        // The walls alone do not show that the floor was reset with them, so its outline is
        // compared as well. The arenas in the table have no translation or rotation, hence the
        // zeros.
        if (c.node.starts_with("RectangleArena")) {
            expect_part(w.grounds.at(0).outline,
                        {rect, 0, 0, reset.grounds.at(0).outline.halfLength,
                         reset.grounds.at(0).outline.halfWidth, 0},
                        c.node + " floor");
        }
    }
}

// No rule of the simulator's is known for these, so they say what they do.
TEST(Obstacles, MassAndDensityBelowZero) {
    // The boxes have a volume of 0.001, so the mass of 1 in the first case is the default density
    // of 1000 taking over from the refused mass. With the density refused too, the mass is 0,
    // which stands for a fixed object.
    const struct {
        std::string node;
        double mass;
        std::string warning;
    } cases[] = {
        {"SolidBox { size 0.1 0.1 0.1 physics Physics { mass -5 } }", 1,
         "Physics.mass -5: not above 0, so the density gives the mass"},
        {"SolidBox { size 0.1 0.1 0.1 physics Physics { density -2 } }", 0,
         "Physics.density -2: neither a mass nor a density above 0; the object is fixed"},
        {"SolidBox { size 0.1 0.1 0.1 physics Physics { mass -5 density -2 } }", 0,
         "with no density above 0, the object is fixed"},
        {"CardboardBox { size 0.1 0.1 0.1 mass -1 }", 0, ""},
    };
    for (const auto& c : cases) {
        const auto w = read("ENU", c.node);
        EXPECT_NEAR(w.obstacles.at(0).mass, c.mass, 1e-12) << c.node;
        // An empty warning in the table means that silence is expected. A CardboardBox of mass -1
        // is fixed without a word, whereas its small mass of 0.001 in the footprint cases is
        // raised to 0.01.
        if (c.warning.empty()) {
            EXPECT_TRUE(w.warnings.empty()) << c.node;
        } else {
            ASSERT_EQ(w.warnings.size(), 1u) << c.node;
            EXPECT_NE(w.warnings[0].find(c.warning), std::string::npos) << w.warnings[0];
        }
    }
}

// A robot's children are its own parts, whatever they hold; a light or a robot in a
// Pose stands where the Pose puts it.
TEST(Obstacles, NestedNodesTakeThePoseOfWhatHoldsThem) {
    const auto w = read("ENU", R"(
Robot { controller "none" children [ Solid { boundingObject Box { } } ] }
DEF PLACE Pose {
  translation 1 2 0 rotation 0 0 1 1.5707963267948966
  children [
    PointLight { location 1 0 0.5 }
    Group { children [ E-puck { name "held" translation 0.5 0 0 rotation 0 0 1 0.5 } ] }
  ]
}
Transform { translation 0 0 0.1 children [ USE PLACE ] }
)");
    // The Box belongs to a Solid among the Robot's children, so it is a part of that robot and not
    // an obstacle.
    EXPECT_TRUE(w.obstacles.empty());
    ASSERT_EQ(w.otherRobots.size(), 1u);
    EXPECT_EQ(w.otherRobots[0].node, "Robot");
    ASSERT_EQ(w.pointLights.size(), 2u);
    for (std::size_t k = 0; k < 3; ++k) {
        // The quarter turn carries the light's 1 0 0.5 to 0 1 0.5, and the Pose moves it to 1 3
        // 0.5.
        EXPECT_NEAR(w.pointLights[0].location[k], (Vec3{1, 3, 0.5})[k], 1e-12);
        // The second light is the same node through the USE, so only its height differs, by the
        // Transform's 0.1.
        EXPECT_NEAR(w.pointLights[1].location[k], (Vec3{1, 3, 0.6})[k], 1e-12);
    }
    // Three, because read() puts its own upright E-puck first, at index 0.
    ASSERT_EQ(w.robots.size(), 3u);
    EXPECT_EQ(w.robots[1].name, "held");
    // Two robots cannot share a name, so the copy made by the USE gets a number after it.
    EXPECT_EQ(w.robots[2].name, "held(1)");
    // Both copies have the same place and heading on the floor, as the Transform only lifts the
    // second. The robot's 0.5 0 turns to 0 0.5 and lands at 1 2.5, and its own turn of 0.5 adds to
    // the Pose's quarter turn.
    for (const Robot* r : {&w.robots[1], &w.robots[2]}) {
        EXPECT_NEAR(r->translation[0], 1, 1e-12);
        EXPECT_NEAR(r->translation[1], 2.5, 1e-12);
        EXPECT_NEAR(r->heading, pi / 2 + 0.5, 1e-12);
    }
}

// One warning per node, naming its line and the shape; what can be laid out still is.
TEST(Obstacles, WhatCannotBeLaidOutIsWarnedAboutOncePerNode) {
    // For the scales, a product of two 1e-200 is below the smallest double and becomes 0, and one
    // of two 1e200 becomes infinite, so neither nested node is extreme alone but their product is.
    // The single scale of 1e-300 is still a number above 0, yet it is reported as nothing too.
    const struct {
        std::string node;
        // How many parts are still laid out. In the first case the Box gives one although the two
        // Meshes beside it give none.
        std::size_t parts;
        // A piece of the warning. It names the line of the node first and that of the shape in
        // brackets: the IndexedFaceSet is two newlines into its Solid, so they are 4 and 6.
        std::string warning;
    } cases[] = {
        {"Solid { boundingObject Group { children [ Box { } Mesh { } Mesh { } ] } }", 1,
         "line 4: Solid: its boundingObject holds a Mesh (line 4), which cannot be laid out on "
         "the floor in 2D; the run goes on, and the robot passes through that part"},
        {"Solid {\n boundingObject\n  IndexedFaceSet { } }", 0,
         "line 4: Solid: its boundingObject holds an IndexedFaceSet (line 6), which cannot"},
        {"Solid { boundingObject Pose { rotation 1 1 0 0.3 children [ Box { } ] } }", 0,
         "holds a Box (line 4) that is tilted, so its footprint on the floor is not one the 2D "
         "physics can hold"},
        {"Solid { boundingObject Pose { rotation 1 0 0 0.3 children [ Cylinder { } ] } }", 0,
         "holds a Cylinder (line 4) that is tilted"},
        {"Solid { boundingObject Transform { scale 1 2 1 children [ Sphere { } ] } }", 0,
         "holds a Sphere (line 4) that is scaled unevenly, so its footprint"},
        // A scale that vanishes or overflows, alone or by the product of nested ones.
        {"Solid { boundingObject Transform { scale 1e-300 1e-300 1e-300 children [ Box { } ] } }",
         0,
         "holds a Box (line 4) that is scaled to nothing, so its footprint on the floor is not "
         "one the 2D physics can hold"},
        {"Transform { scale 1e-200 1e-200 1e-200 children [ Solid { boundingObject Transform { "
         "scale 1e-200 1e-200 1e-200 children [ Cylinder { } ] } } ] }",
         0, "holds a Cylinder (line 4) that is scaled to nothing"},
        {"Transform { scale 1e200 1 1e200 children [ Solid { boundingObject Transform { scale "
         "1e200 1 1e200 children [ Sphere { } ] } } ] }",
         0, "holds a Sphere (line 4) that is scaled beyond any finite size"},
        {"Transform { scale 1e-300 1e-300 1e-300 children [ WoodenBox { } ] }", 0,
         "line 4: WoodenBox is scaled to nothing, so its footprint on the floor is not one the 2D "
         "physics can hold; the run goes on, and the robot passes through it"},
        {"Transform { scale 1e-300 1e-300 1e-300 children [ SolidPipe { } ] }", 0,
         "line 4: SolidPipe is scaled to nothing, so its footprint"},
        {"Solid { boundingObject Pose { rotation 1 0 0 1.5707963267948966 children [ Plane { } ] "
         "} }",
         0, "holds a Plane (line 4) that stands up from the floor with no thickness"},
        {"WoodenBox { rotation 1 1 0 0.2 }", 0,
         "line 4: WoodenBox is tilted, so its footprint on the floor is not one the 2D physics "
         "can hold; the run goes on, and the robot passes through it"},
        {"PointLight { ambientIntensity 0.2 attenuation 1 0 1 }", 0,
         "line 4: PointLight: 'ambientIntensity' and 'attenuation' cannot both differ from their "
         "defaults; ambientIntensity 0.2 is taken as 0, as the simulator does"},
    };
    for (const auto& c : cases) {
        const auto w = read("ENU", c.node);
        // Two Meshes in one boundingObject still make a single warning, which names the first kind
        // of shape that failed.
        ASSERT_EQ(w.warnings.size(), 1u) << c.node;
        EXPECT_TRUE(w.warnings[0].starts_with("world file 'w.wbt', ")) << w.warnings[0];
        EXPECT_NE(w.warnings[0].find(c.warning), std::string::npos) << w.warnings[0];
        // Summed over the obstacles, so a node that is left out and one kept with no parts both
        // count as 0.
        std::size_t parts = 0;
        for (const Obstacle& o : w.obstacles) {
            parts += o.parts.size();
        }
        EXPECT_EQ(parts, c.parts) << c.node;
    }
    // A level plane is a floor, and a light without attenuation may have an ambient part.
    const auto quiet = read("ENU",
                            "Solid { boundingObject Plane { } }\n"
                            "PointLight { ambientIntensity 0.2 }");
    EXPECT_TRUE(quiet.warnings.empty());
    // The ambient part is kept here because the attenuation has its default value. In the table
    // the two together make the reader drop it to 0.
    EXPECT_EQ(quiet.pointLights.at(0).ambientIntensity, 0.2);
}

// The background light is one directional light: white ambient 1, the texture's
// direction (written y up, turned into ENU) and intensity times the luminosity.
TEST(Obstacles, BackgroundLightIsTheDirectionalLightOfItsTexture) {
    // The cases cover a texture in each frame, a luminosity above and below 0, a texture whose
    // light is off and a name that is not known, which gets a light straight down of intensity 1
    // times the luminosity.
    const struct {
        std::string frame;
        std::string node;
        // In the world's own axes. The default texture's direction is -0.6 -1 0.55 with y up,
        // which NUE and EUN take as written. ENU takes it as z x y, so the downward -1 comes last:
        // 0.55 -0.6 -1.
        Vec3 direction;
        // The texture's intensity times the luminosity, 2.7 * 2 = 5.4 for the third case. A
        // luminosity of -1 gives 0 and not a negative light.
        double intensity;
        bool on;
    } cases[] = {
        {"ENU", "TexturedBackgroundLight { }", {0.55, -0.6, -1}, 2.7, true},
        {"NUE", "TexturedBackgroundLight { }", {-0.6, -1, 0.55}, 2.7, true},
        {"EUN", "TexturedBackgroundLight { luminosity 2 }", {-0.6, -1, 0.55}, 5.4, true},
        {"ENU",
         "TexturedBackgroundLight { texture \"stadium_dry\" }",
         {2.1, -2.1, -0.5},
         2.9,
         true},
        {"ENU",
         "TexturedBackgroundLight { texture \"noon_park_empty\" luminosity -1 }",
         {-0.08, -0.023, -1},
         0,
         true},
        {"ENU", "TexturedBackgroundLight { texture \"entrance_hall\" }", {0, 0, -1}, 1, false},
        {"ENU",
         "TexturedBackgroundLight { texture \"my_own\" luminosity 0.5 }",
         {0, 0, -1},
         0.5,
         true},
    };
    for (const auto& c : cases) {
        const auto w = read(c.frame, c.node);
        ASSERT_EQ(w.directionalLights.size(), 1u) << c.node;
        const DirectionalLight& light = w.directionalLights[0];
        // Compared exactly, since changing the frame only moves the three numbers to other places.
        EXPECT_EQ(light.direction, c.direction) << c.frame << " " << c.node;
        EXPECT_NEAR(light.intensity, c.intensity, 1e-12) << c.node;
        EXPECT_EQ(light.ambientIntensity, 1.0) << c.node;
        EXPECT_EQ(light.on, c.on) << c.node;
    }
    // Its background, without the light, lights nothing.
    EXPECT_TRUE(read("ENU", "TexturedBackground { }").directionalLights.empty());
}

// A run whose robot is one that cannot be simulated says so, naming it and its line.
TEST(Obstacles, ARobotThatCannotBeSimulatedIsNamedWhenItIsTheOneMeant) {
    const auto w = read("ENU", R"(
Robot { name "arm" controller "line_angle" }
Pioneer3dx { controller "vehicle_crossed" }
Pioneer3dx { }
)");
    ASSERT_EQ(w.otherRobots.size(), 2u);  // the last one holds no controller
    const struct {
        // Without a name the controller decides which robot is meant; with one, the name does.
        std::optional<std::string> robotName;
        std::string controller;
        std::string message;
    } cases[] = {
        {std::nullopt, "line_angle",
         "world file 'w.wbt', line 5: a Robot node; only the E-puck is "
         "simulated"},
        {std::nullopt, "vehicle_crossed",
         "world file 'w.wbt', line 6: a Pioneer3dx node, a robot of a kind pucksim does not "
         "know; only the E-puck is simulated"},
    };
    for (const auto& c : cases) {
        try {
            choose_robot(w, c.robotName, c.controller);
            // Unlike FAIL this does not return, so the remaining cases still run.
            ADD_FAILURE() << c.controller;
        } catch (const InputError& error) {
            // One side is a std::string, so the texts are compared and not the pointers.
            EXPECT_EQ(error.what(), c.message);
        }
    }
    const std::string arm = "arm";
    try {
        // The controller "x" belongs to no robot in this world, so it is the name that finds the
        // arm. The message then starts with the setting that asked for it.
        choose_robot(w, arm, "x");
        ADD_FAILURE();
    } catch (const InputError& error) {
        EXPECT_STREQ(error.what(),
                     "PUCKSIM_ROBOT='arm': world file 'w.wbt', line 5: a Robot node; only the "
                     "E-puck is simulated");
    }
    // "other" is the controller of neither of the robots that cannot be simulated, so the choice
    // falls on the E-puck that read() adds, under its default name.
    EXPECT_EQ(choose_robot(w, std::nullopt, "other").name, "e-puck");
}

// The materials that meet: each solid's and floor's contactMaterial where its node has one
// ("default" elsewhere), and the friction of each pair the world's ContactProperties give,
// the first for a pair in either order, 1 for a pair none gives, infinite for -1.
TEST(Obstacles, ContactMaterialsAndTheFrictionOfEachPairAreRead) {
    const WorldDescription w = read("ENU", R"(
Solid { translation 0 0.5 0.05 contactMaterial "rubber" boundingObject Box { size 0.1 0.1 0.1 } }
SolidBox { translation 0 -0.5 0.05 size 0.1 0.1 0.1 contactMaterial "steel" }
SolidPipe { translation 1 1 0.05 height 0.1 radius 0.1 subdivision 8 contactMaterial "pipe" }
Robot { translation 0.5 0 0.05 contactMaterial "shell" boundingObject Box { size 0.1 0.1 0.1 } }
WoodenBox { translation -0.5 0 0.05 size 0.1 0.1 0.1 }
RectangleArena { translation 5 0 0 contactMaterial "carpet" }
Floor { translation -5 0 0 }
)");
    // The terms follow the order of the nodes: the Solid, the SolidBox, the pipe's 8 segments, the
    // Robot's own boundingObject, the WoodenBox and the arena's 4 walls. The Floor adds none. The
    // indices used below depend on this order.
    ASSERT_EQ(w.obstacles.size(), 1 + 1 + 8 + 1 + 1 + 4u);
    EXPECT_EQ(w.obstacles[0].material, "rubber");
    EXPECT_EQ(w.obstacles[1].material, "steel");
    // Each segment of the pipe is an obstacle of its own, so each must carry the material of the
    // node.
    for (std::size_t i = 2; i < 10; ++i) {
        EXPECT_EQ(w.obstacles[i].material, "pipe") << i;
    }
    EXPECT_EQ(w.obstacles[10].material, "shell");
    // The WoodenBox node above gives no material, so it gets the default one.
    EXPECT_EQ(w.obstacles[11].material, "default");
    for (std::size_t i = 12; i < 16; ++i) {
        EXPECT_EQ(w.obstacles[i].material, "carpet") << "a wall of the arena";
    }
    ASSERT_EQ(w.grounds.size(), 2u);
    // The arena's one contactMaterial goes to its floor as well as to its walls.
    EXPECT_EQ(w.grounds[0].material, "carpet");
    EXPECT_EQ(w.grounds[1].material, "default");

    // Here the raw string must start with the header at once, as that is the world's first line.
    // Rubber and carpet are given twice, in both orders, to show that the earlier entry wins.
    const WorldDescription f = parse_world_file(R"(#VRML_SIM R2023b utf8
WorldInfo { contactProperties [
  ContactProperties { material1 "rubber" material2 "carpet" coulombFriction [ 0.3 0.7 ] }
  ContactProperties { material1 "carpet" material2 "rubber" coulombFriction 2 }
  ContactProperties { material2 "ice" coulombFriction [ -1 ] }
  ContactProperties { material1 "wood" coulombFriction [ ] }
  ContactProperties { coulombFriction 0.5 }
] }
E-puck { }
)",
                                                "f.wbt");
    // With two values in the list the first counts, so rubber on carpet is 0.3 and not 0.7. A
    // material left out is "default", so the ice entry is for ice on default, and the last entry
    // for default on default. The wood entry has an empty list and gives 1, as does rubber on
    // rubber, which no entry names.
    const struct {
        const char* a;
        const char* b;
        double mu;
    } pairs[] = {
        {"rubber", "carpet", 0.3}, {"carpet", "rubber", 0.3},   {"ice", "default", INFINITY},
        {"default", "wood", 1.0},  {"default", "default", 0.5}, {"rubber", "rubber", 1.0},
    };
    for (const auto& p : pairs) {
        // Equality is exact, which also works for the infinite friction, as infinity equals
        // itself.
        EXPECT_EQ(coulomb_friction(f, p.a, p.b), p.mu) << p.a << " " << p.b;
    }
    // The same 0.5 as for default on default; no other entry of this world gives that value.
    EXPECT_EQ(f.wallFriction, 0.5);

    // Of the negative numbers only -1 has a meaning, so -0.5 and -2 are refused, the latter inside
    // a list. The other two are values of the wrong type, and they get the same message.
    for (const char* bad : {"-0.5", "[ -2 ]", "TRUE", "[ \"rough\" ]"}) {
        try {
            parse_world_file(std::string("#VRML_SIM R2023b utf8\nWorldInfo { contactProperties "
                                         "[ ContactProperties { coulombFriction ") +
                                 bad + " } ] }\nE-puck { }\n",
                             "bad.wbt");
            ADD_FAILURE() << bad;
        } catch (const InputError& error) {
            // Only the part about the field is searched for, so the place named before it may
            // differ between the four texts.
            EXPECT_NE(std::string(error.what())
                          .find("ContactProperties.coulombFriction: expected a friction of 0 or "
                                "more, or -1 for no sliding at all"),
                      std::string::npos)
                << bad << ": " << error.what();
        }
    }
}

}  // namespace
