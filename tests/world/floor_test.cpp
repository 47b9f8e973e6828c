// Where a robot's body may stand, and how far it is from what it would run into: the
// one rule that the physics, a run's --start and a sweep's starts and measures share.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "pucksim/world.hpp"
#include "world_text.hpp"

namespace {

using pucksim::Blocker;
using pucksim::FloorPoint;
using testing_support::world_text;

pucksim::WorldDescription world(const std::string& frame, const std::string& body) {
    return pucksim::parse_world_file(world_text(frame, body), "w.wbt");
}

// At floor point (a, b): x, y in ENU; x, z in the y-up frames.
Blocker::Kind blocker(const pucksim::WorldDescription& w, const pucksim::Robot& self, double a,
                      double b) {
    return pucksim::blocker_at(w, self, pucksim::to_plane(FloorPoint{a, b}, w.frame)).kind;
}

bool stands(const pucksim::WorldDescription& w, const pucksim::Robot& self, double a, double b) {
    return blocker(w, self, a, b) == Blocker::Kind::none;
}

double gap_at(const pucksim::WorldDescription& w, const pucksim::Robot& self, double a, double b) {
    return pucksim::clearance(w, self, pucksim::to_plane(FloorPoint{a, b}, w.frame));
}

// Clear to stand: on the floor by the radius, off boxes (turned too), other robots and
// lights; the controlled robot itself is no obstacle.
TEST(FloorStanding, ClearOfWallsObstaclesRobotsAndLights) {
    const auto enu = world("ENU",
                           "RectangleArena { floorSize 1 0.6 }\n"
                           "WoodenBox { translation 0.3 0 0.05 rotation 0 0 1 0.7853981633974483 "
                           "size 0.1 0.1 0.1 }\n"
                           "PointLight { location -0.3 0.1 0.5 }\n"
                           "E-puck { name \"parked\" translation -0.3 -0.2 0 }\n"
                           "E-puck { controller \"vehicle_divisive\" }\n");
    const auto& self = pucksim::choose_robot(enu, std::nullopt, "vehicle_divisive");
    const double r = 0.037;
    const double halfDiagonal = 0.05 * std::sqrt(2.0);
    const struct {
        double a, b;
        bool clear;
    } cases[] = {
        {0, 0, true},  // where the controlled robot stands
        {0.5 - r - 1e-6, 0, true},
        {0.5 - r + 1e-6, 0, false},
        {0, 0.3 - r + 1e-6, false},
        {0.3 - halfDiagonal - r - 1e-4, 0, true},  // the box is turned by 45 degrees
        {0.3 - halfDiagonal - r + 1e-4, 0, false},
        {0.3 - 0.05 - r - 1e-4, 0.0, false},  // clear of the box only if it were not turned
        {-0.3 + r + 1e-4, 0.1, true},
        {-0.3 + r - 1e-4, 0.1, false},
        {-0.3, -0.2 + 2 * r + 1e-4, true},
        {-0.3, -0.2 + 2 * r - 1e-4, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stands(enu, self, c.a, c.b), c.clear) << c.a << " " << c.b;
    }
    // The gap to the nearest wall or obstacle; lights are none.
    EXPECT_NEAR(gap_at(enu, self, -0.1, 0.2), 0.1 - r, 1e-12);
    EXPECT_NEAR(gap_at(enu, self, -0.3, 0.1), 0.2 - r, 1e-12);  // under the light
    EXPECT_NEAR(gap_at(enu, self, -0.3, -0.1), 0.1 - 2 * r, 1e-12);
    EXPECT_NEAR(gap_at(enu, self, 0.0, 0.0), 0.3 - halfDiagonal - r, 1e-12);
    EXPECT_LT(gap_at(enu, self, 0.3, 0.0), 0.0);  // on the box
    // A y-up world's floor is x-z, its arena and robot turned +z onto +y.
    for (const std::string frame : {"NUE", "EUN"}) {
        const auto yUp = world(frame,
                               "RectangleArena { rotation 1 0 0 -1.5707963267948966 "
                               "floorSize 1 0.6 }\n"
                               "E-puck { rotation 1 1 1 -2.0943951023931957 }\n");
        const auto& robot = yUp.robots.front();
        EXPECT_TRUE(stands(yUp, robot, 0.45, 0.0)) << frame;
        EXPECT_FALSE(stands(yUp, robot, 0.0, 0.28)) << frame;
        EXPECT_TRUE(stands(yUp, robot, 0.0, 0.25)) << frame;
        EXPECT_NEAR(gap_at(yUp, robot, 0.0, -0.2), 0.1 - r, 1e-12) << frame;
    }
}

// Each kind of floor and obstacle, as the physics meets them: a round arena's ring of
// walls, a floor without walls (nothing to run into, but an edge to stand back from), a
// solid's round bounding object, and a box above the robot's body that it passes under.
TEST(FloorStanding, EveryKindOfFloorAndObstacle) {
    const double r = 0.037;
    const double nx = std::cos(std::numbers::pi / 48);
    const double ny = std::sin(std::numbers::pi / 48);
    const struct {
        std::string body;
        double a, b;
        double gap;  // to the nearest wall or obstacle
        bool clear;
    } cases[] = {
        // Along the normal of the ring's first box, pi / 48 off the arena's +x.
        {"CircleArena { radius 0.5 }\n", 0.3 * nx, 0.3 * ny, 0.2 - r, true},
        {"CircleArena { radius 0.5 }\n", (0.5 - r - 1e-4) * nx, (0.5 - r - 1e-4) * ny, 1e-4, true},
        {"CircleArena { radius 0.5 }\n", (0.5 - r + 1e-4) * nx, (0.5 - r + 1e-4) * ny, -1e-4,
         false},
        // A wall below the body: only the floor's edge is in the way.
        {"CircleArena { translation 0 0 -0.2 radius 0.5 }\n", -0.3, -0.3, INFINITY, true},
        {"CircleArena { translation 0 0 -0.2 radius 0.5 }\n", -0.34, -0.34, INFINITY, false},
        {"Floor { size 1 1 }\n", 0.5 - r - 1e-4, 0, INFINITY, true},
        {"Floor { size 1 1 }\n", 0.5 - r + 1e-4, 0, INFINITY, false},
        {"Floor { size 1 1 }\nSolid { translation 0.3 0 0.05 "
         "boundingObject Cylinder { radius 0.05 height 0.1 } }\n",
         0.2, 0.1, std::hypot(0.1, 0.1) - 0.05 - r, true},
        {"Floor { size 1 1 }\nSolid { translation 0.3 0 0.05 "
         "boundingObject Cylinder { radius 0.05 height 0.1 } }\n",
         0.3 - 0.05 - r + 1e-4, 0, -1e-4, false},
        {"Floor { size 1 1 }\nWoodenBox { translation 0 0 0.3 size 0.2 0.2 0.1 }\n", 0.05, 0,
         INFINITY, true},
        {"Floor { size 1 1 }\nWoodenBox { translation 0 0 0.05 size 0.2 0.2 0.1 }\n", 0.2, 0,
         0.1 - r, true},
    };
    for (const auto& c : cases) {
        const auto w = world("ENU", c.body + "E-puck { translation 0 0.1 0 }\n");
        const auto& self = w.robots.front();
        const double gap = gap_at(w, self, c.a, c.b);
        if (std::isinf(c.gap)) {
            EXPECT_TRUE(std::isinf(gap)) << c.body << gap;
        } else {
            EXPECT_NEAR(gap, c.gap, 1e-9) << c.body << c.a << " " << c.b;
        }
        EXPECT_EQ(stands(w, self, c.a, c.b), c.clear) << c.body << c.a << " " << c.b;
    }
}

// What blocks a start is named, with the node and its line.
TEST(FloorStanding, TheBlockerIsNamed) {
    const auto w = world("ENU",
                         "RectangleArena { floorSize 1 1 }\n"
                         "WoodenBox { translation 0.3 0 0.05 size 0.1 0.1 0.1 }\n"
                         "PointLight { location -0.3 0.1 0.5 }\n"
                         "E-puck { name \"parked\" translation -0.3 -0.3 0 }\n"
                         "E-puck { controller \"vehicle_divisive\" }\n");
    const auto& self = pucksim::choose_robot(w, std::nullopt, "vehicle_divisive");
    const struct {
        double a, b;
        Blocker::Kind kind;
        std::string said;
    } cases[] = {
        {5, 5, Blocker::Kind::noFloor, "off every floor"},
        {0.49, 0, Blocker::Kind::wall, "inside a wall of the RectangleArena (line 3)"},
        {0.3, 0.01, Blocker::Kind::obstacle, "inside the WoodenBox (line 4)"},
        {-0.3, -0.28, Blocker::Kind::robot, "on the robot 'parked' (line 6)"},
        {-0.3, 0.11, Blocker::Kind::light, "under a point light"},
        {NAN, 0, Blocker::Kind::noFloor, "off every floor"},
        {0, 0, Blocker::Kind::none, "clear"},
    };
    for (const auto& c : cases) {
        const auto b =
            pucksim::blocker_at(w, self, pucksim::to_plane(FloorPoint{c.a, c.b}, w.frame));
        EXPECT_EQ(b.kind, c.kind) << c.a << " " << c.b;
        EXPECT_EQ(pucksim::describe(b), c.said) << c.a << " " << c.b;
    }
    // The walls of an arena stand outside its floor: a body pressed past the floor's edge
    // meets them first; a floor without walls has only its edge.
    const auto arena = world("ENU", "RectangleArena { floorSize 2 2 }\nE-puck { }\n");
    const auto floor = world("ENU", "Floor { size 2 2 }\nE-puck { }\n");
    const auto at = pucksim::to_plane(FloorPoint{0.99, 0}, pucksim::Frame::enu);
    EXPECT_EQ(pucksim::describe(pucksim::blocker_at(arena, arena.robots.front(), at)),
              "inside a wall of the RectangleArena (line 3)");
    EXPECT_EQ(pucksim::blocker_at(floor, floor.robots.front(), at).kind, Blocker::Kind::floorEdge);
}

// A pose on the floor by the compass: east and north as each frame's axes name them, the
// heading from east towards north; the same pose back from it in every frame.
TEST(CompassPose, EastAndNorthAsEachFrameNamesThem) {
    using pucksim::Frame;
    const double quarter = std::numbers::pi / 2;
    const struct {
        Frame frame;
        FloorPoint at;  // x and the floor's second axis
        double heading;
        pucksim::CompassPose expected;
    } cases[] = {
        {Frame::enu, {0.3, -0.2}, 0.5, {0.3, -0.2, 0.5}},
        // x north, z east; heading 0 faces +x, north: a quarter turn from east.
        {Frame::nue, {0.3, -0.2}, 0.0, {-0.2, 0.3, quarter}},
        {Frame::nue, {0.3, -0.2}, 3.0, {-0.2, 0.3, 3.0 + quarter - 2 * std::numbers::pi}},
        // x east, z north: read as a map, a mirror, its headings turned the other way.
        {Frame::eun, {0.3, -0.2}, 0.5, {0.3, -0.2, -0.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(pucksim::frame_name(c.frame)) + " " + std::to_string(c.heading));
        const auto pose = pucksim::to_compass(c.at, c.heading, c.frame);
        EXPECT_EQ(pose.east, c.expected.east);
        EXPECT_EQ(pose.north, c.expected.north);
        EXPECT_NEAR(pose.heading, c.expected.heading, 1e-12);
        const auto [back, heading] = pucksim::from_compass(pose, c.frame);
        EXPECT_EQ(back.x, c.at.x);
        EXPECT_EQ(back.second, c.at.second);
        EXPECT_NEAR(heading, c.heading, 1e-12);
    }
    // Facing north in each frame is the same compass heading; its forward vector agrees.
    for (const Frame frame : {Frame::enu, Frame::nue, Frame::eun}) {
        const auto north = pucksim::north_of(frame);
        const double heading = std::atan2(north.v, north.u);
        EXPECT_NEAR(pucksim::to_compass(FloorPoint{}, heading, frame).heading, quarter, 1e-12)
            << pucksim::frame_name(frame);
    }
}

}  // namespace
