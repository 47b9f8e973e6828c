// What a robot pushes, seen from the body pushed: it goes at the robot's speed while pushed
// and slides on as its friction with the floor lets it, turning when pushed off its centre.
#include "bodies.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pucksim/epuck.hpp"
#include "pucksim/world.hpp"
#include "world_backend.hpp"

namespace {

using namespace pucksim;

struct Push {
    PlanePoint robot;
    PlanePoint body;  // the first body that can be pushed
    double angle;
};

// Drives the world's first robot at `wheels` rad/s for `steps` control steps of 32 ms, as
// the world's run does, then holds its wheels for `after` steps.
Push run(const WorldDescription& world, double wheels, int steps, int after) {
    Bodies bodies(world, 0, {to_plane(world.robots[0].translation, world.frame), 0.0});
    const double limit = epuck::max_velocity(1);
    const auto drive = [&](double speed, int count) {
        for (int i = 0; i < count; ++i) {
            bodies.gather(limit, 1, 32);
            bodies.drive(speed, speed, 0.032);
        }
    };
    drive(wheels, steps);
    drive(0.0, after);
    const Bodies::Pushed pushed = bodies.pushed().at(0);
    return {bodies.centre(), pushed.centre, pushed.angle};
}

// The robot starts at the origin facing +x, the box's near face 0.1 m ahead; driven at 0.1
// m/s for 2 s (62 steps, 0.1984 m) it pushes the box 0.0984 m, then stops.
TEST(Pushing, ABodyGoesAtTheRobotsSpeedAndSlidesOnAsItsFrictionWithTheFloorLets) {
    const struct {
        std::string what;
        std::string contacts;
        double boxY;
        double slide;      // after the robot stops, for 1 s (31 steps, m)
        double tolerance;  // of the slide
        bool turns;
    } cases[] = {
        // It stops within v^2 / (2 mu g), half a millimetre.
        {"on the floor, mu 1", "", 0, 0, 6e-4, false},
        {"on a floor it slides on freely",
         "ContactProperties { material1 \"ice\" coulombFriction 0 }", 0, 0.0992, 1e-9, false},
        // 1 m/s^2 of friction stops it within 5 mm.
        {"on a slippery floor, mu 0.1",
         "ContactProperties { material1 \"ice\" coulombFriction 0.1 }", 0, 0.1 * 0.1 / (2 * 0.981),
         1e-3, false},
        {"pushed 3 cm to the right of its centre", "", 0.03, 0, 1e-3, true},
    };
    for (const auto& c : cases) {
        const std::string text =
            "#VRML_SIM R2023b utf8\nWorldInfo { contactProperties [ " + c.contacts +
            " ] }\nRectangleArena { floorSize 3 3 }\nSolid { translation 0.187 " +
            std::to_string(c.boxY) +
            " 0.05 contactMaterial \"ice\" boundingObject Box { size 0.1 0.1 0.1 } physics "
            "Physics { mass 0.1 } }\nE-puck { }\n";
        const WorldDescription world = parse_world_file(text, "push.wbt");
        const double travel = 62 * 0.032 * 0.1;
        const Push pushed = run(world, 5, 62, 0);
        // A body that turns away as it is pushed lets the robot's face slip along it.
        const double lag = c.turns ? 1e-3 : 1e-9;
        EXPECT_NEAR(pushed.robot.u, travel, lag) << c.what;
        if (c.turns) {
            // Pushed below its centre, it turns anticlockwise and gives way.
            EXPECT_GT(pushed.angle, 0.05) << c.what;
            EXPECT_LT(pushed.body.u, 0.087 + travel) << c.what;
        } else {
            EXPECT_NEAR(pushed.body.u, 0.087 + travel, 1e-6) << c.what;
            EXPECT_NEAR(pushed.body.v, 0, 1e-9) << c.what;
            EXPECT_NEAR(pushed.angle, 0, 1e-9) << c.what;
        }
        const Push later = run(world, 5, 62, 31);
        EXPECT_NEAR(later.robot.u, pushed.robot.u, 1e-12) << c.what;
        EXPECT_NEAR(later.body.u - pushed.body.u, c.slide, c.tolerance) << c.what;
        EXPECT_GE(later.body.u - pushed.body.u, 0) << c.what;
    }
}

// What slides into a wall stops there; the robot pushing it stops against it.
TEST(Pushing, ABodyPushedOrSlidingIntoAWallStopsAtIt) {
    for (const std::string floor : {"1", "0"}) {
        const std::string text =
            "#VRML_SIM R2023b utf8\nWorldInfo { contactProperties [ ContactProperties { "
            "material1 \"ice\" coulombFriction " +
            floor +
            " } ] }\nRectangleArena { floorSize 1 1 }\nSolid { translation 0.187 0 0.05 "
            "contactMaterial \"ice\" boundingObject Box { size 0.1 0.1 0.1 } physics Physics { "
            "mass 0.1 } }\nE-puck { }\n";
        const WorldDescription world = parse_world_file(text, "wall.wbt");
        const Push pushed = run(world, 5, 187, 31);
        EXPECT_NEAR(pushed.body.u, 0.5 - 0.05, 1e-6) << floor;
        EXPECT_NEAR(pushed.robot.u, 0.5 - 0.1 - epuck::bodyRadius, 1e-6) << floor;
    }
}

// What the front proximity sensors read, ps0 and ps7 summed, after `steps` control steps at
// `wheels` rad/s.
double front_reading(const std::string& bodies, double wheels, int steps) {
    const WorldDescription world = parse_world_file(
        "#VRML_SIM R2023b utf8\nWorldInfo { }\nRectangleArena { floorSize 3 3 }\n" + bodies +
            "E-puck { controller \"probe\" }\n",
        "seen.wbt");
    Settings settings;
    settings.controllerName = "probe";
    const auto backend = make_world_backend(world, settings);
    for (Device& device : backend->robot().all()) {
        if (device.kind == DeviceKind::motor) {
            device.targetPosition = INFINITY;
            device.targetVelocity = wheels;
        } else if (device.name == "ps0" || device.name == "ps7") {
            device.samplingPeriodMs = 32;
        }
    }
    for (int i = 0; i < steps; ++i) {
        backend->step(32);
    }
    const auto& robot = backend->robot();
    return robot.get(robot.find("ps0"))->reading[0] + robot.get(robot.find("ps7"))->reading[0];
}

// A parked robot that is pushed is seen where it now is: just ahead of the one pushing it,
// as one parked there would be, not where it stood.
TEST(Pushing, AParkedRobotPushedAwayIsSeenWhereItNowIs) {
    // 94 steps at 0.1 m/s: 0.3008 m, the last 0.2008 pushing it.
    const double pushed =
        front_reading("E-puck { name \"light\" version \"2\" translation 0.174 0 0 }\n", 5, 94);
    const double parked =
        front_reading("E-puck { name \"ahead\" version \"2\" translation 0.074 0 0 }\n", 0, 31);
    const double nothing = front_reading("", 0, 31);
    EXPECT_GT(parked, nothing + 1000);
    EXPECT_NEAR(pushed, parked, 0.05 * parked);
}

}  // namespace
