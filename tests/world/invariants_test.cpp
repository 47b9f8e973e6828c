// The physics world's invariants: each one broken by hand is named with the body or device
// that broke it, and a run breaks none, in every shipped world and while the robot shoves
// objects into walls and parked robots.
#include "invariants.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "devices.hpp"
#include "pucksim/epuck.hpp"
#include "pucksim/world.hpp"
#include "world_backend.hpp"

namespace {

using namespace pucksim;

constexpr double r = epuck::bodyRadius;

// A 1 m arena (its walls from 0.5 m out), a parked robot, a fixed block, a box that can be
// pushed, one too heavy to push and a lighter robot, which can.
const char* const arena = R"(#VRML_SIM R2023b utf8
WorldInfo { }
RectangleArena { floorSize 1 1 }
E-puck { controller "probe" turretSlot [ GPS { } ] }
E-puck { name "parked" translation 0.3 0.3 0 }
Solid { translation 0.3 -0.3 0.05 boundingObject Box { size 0.1 0.1 0.1 } }
WoodenBox { translation -0.3 0.3 0.05 size 0.1 0.1 0.1 mass 0.1 }
WoodenBox { translation 0.3 0 0.05 size 0.1 0.1 0.1 mass 1 }
E-puck { name "light" version "2" translation -0.3 0 0 }
)";

const Obstacle& obstacle_named(const WorldDescription& world, const std::string& node) {
    for (const Obstacle& o : world.obstacles) {
        if (o.node == node) {
            return o;
        }
    }
    throw std::runtime_error("no " + node);
}

TEST(Invariants, EachOneBrokenByHandIsNamedWithItsBody) {
    const WorldDescription world = parse_world_file(arena, "w.wbt");
    const Invariants invariants(world, 0);
    const Obstacle& box = obstacle_named(world, "WoodenBox");
    const struct {
        const char* what = "";
        PlanePoint centre = {};
        double angle = 0.0;
        PlanePoint boxAt{-0.3, -0.3};    // pushed away from where it started
        PlanePoint robotAt{-0.3, -0.2};  // the lighter robot, likewise
        double gpsX = 0.0;
        std::string broken = "";  // empty: every invariant holds
    } cases[] = {
        {.what = "clear, its light sensors disabled and unread", .centre = {0, 0}},
        {.what = "1 mm into a wall, within the tolerance", .centre = {0.5 - r + 0.001, 0}},
        {.what = "5 mm into a wall",
         .centre = {0.5 - r + 0.005, 0},
         .broken = "the robot 'e-puck' is inside a wall of the RectangleArena (line 3), by 5 mm"},
        {.what = "on a parked robot",
         .centre = {0.25, 0.3},
         .broken = "the robot 'e-puck' is on the robot 'parked' (line 5), by 24 mm"},
        {.what = "inside a fixed block",
         .centre = {0.3, -0.25},
         .broken = "the robot 'e-puck' is inside the Solid (line 6)"},
        {.what = "where the box that was pushed away stood", .centre = {-0.3, 0.3}},
        {.what = "inside a box too heavy to push",
         .centre = {0.25, 0},
         .broken = "the robot 'e-puck' is inside the WoodenBox (line 8)"},
        {.what = "where the lighter robot that was pushed away stood", .centre = {-0.3, 0}},
        {.what = "a heading that is not finite",
         .centre = {0, 0},
         .angle = NAN,
         .broken = "the robot 'e-puck' has a pose that is not finite (0 0 nan)"},
        {.what = "a box thrown beyond every number",
         .centre = {0, 0},
         .boxAt = {INFINITY, 0},
         .broken = "the WoodenBox (line 7) has a pose that is not finite (inf 0 0)"},
        {.what = "a robot thrown beyond every number",
         .centre = {0, 0},
         .robotAt = {0, -INFINITY},
         .broken = "the robot 'light' has a pose that is not finite (0 -inf 0)"},
        {.what = "a reading that is not finite",
         .centre = {0, 0},
         .gpsX = NAN,
         .broken = "the GPS 'gps' reads what is not finite (nan 0 0)"},
    };
    for (const auto& c : cases) {
        DeviceRegistry devices = make_epuck({.gpsName = "gps", .compassName = ""});
        Device& gps = *devices.get(devices.find("gps"));
        gps.samplingPeriodMs = 32;
        gps.reading = {c.gpsX, 0, 0};
        gps.read = true;
        const Bodies::Pushed pushed[] = {{&box, c.boxAt, 0.0},
                                         {nullptr, c.robotAt, 0.0, &world.robots.at(2)}};
        const auto broken = invariants.validate(c.centre, c.angle, pushed, devices);
        const std::string said = broken ? broken->what : "";
        if (c.broken.empty()) {
            EXPECT_EQ(said, "") << c.what;
        } else {
            EXPECT_TRUE(said.starts_with(c.broken)) << c.what << ": " << said;
            EXPECT_EQ(broken->invariant, c.broken.find("finite") != std::string::npos
                                             ? BrokenInvariant::Invariant::finite
                                             : BrokenInvariant::Invariant::clear)
                << c.what;
        }
    }
}

Settings settings_for(const std::string& controller) {
    Settings settings;
    settings.controllerName = controller;
    settings.seed = 1;
    return settings;
}

// Started in a wall, the robot breaks the invariant until its first step moves it out.
TEST(Invariants, ARobotStartedInAWallIsNamedUntilItsFirstStepMovesItOut) {
    Settings settings = settings_for("probe");
    settings.start = {0.5 - r + 0.01, 0.0, 0.0};
    const auto backend = make_world_backend(parse_world_file(arena, "w.wbt"), settings);
    const auto broken = backend->validate();
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->what,
              "the robot 'e-puck' is inside a wall of the RectangleArena (line 3), by 10 mm");
    ASSERT_EQ(backend->step(32), 32);
    EXPECT_FALSE(backend->validate()) << backend->validate()->what;
}

// Wheel commands drawn from a seed, so that a failing run can be repeated.
struct Driver {
    std::uint64_t state;

    double next(double low, double high) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return low + (high - low) * static_cast<double>(state >> 11) * 0x1p-53;
    }

    // Mostly velocity control, now and then towards a position.
    void command(DeviceRegistry& robot) {
        for (Device& device : robot.all()) {
            if (device.kind == DeviceKind::motor) {
                const bool towards = next(0, 1) < 0.2;
                device.targetPosition = towards ? next(-50, 50) : INFINITY;
                device.targetVelocity = next(towards ? 0 : -device.maxVelocity, device.maxVelocity);
            }
        }
    }
};

// Drives the robot for a minute, its commands changing every 40 steps; the first
// invariant broken, with when, or "".
std::string drive(WorldBackend& backend, std::uint64_t seed) {
    for (Device& device : backend.robot().all()) {
        device.samplingPeriodMs = 32;
    }
    Driver driver{seed};
    for (int step = 0; step < 1875; ++step) {
        if (step % 40 == 0) {
            driver.command(backend.robot());
        }
        backend.step(32);
        if (const auto broken = backend.validate()) {
            return "step " + std::to_string(step + 1) + ": " + broken->what;
        }
    }
    return "";
}

TEST(Invariants, HoldInEveryShippedWorldHoweverItsRobotIsDriven) {
    int worlds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PUCKSIM_WORLDS_DIR)) {
        Settings settings = settings_for(entry.path().stem().string());
        settings.worldPath = entry.path().string();
        for (const std::uint64_t seed : {1u, 2u, 3u}) {
            const auto backend = make_world_backend(settings);
            EXPECT_EQ(drive(*backend, seed), "") << entry.path().filename() << ", seed " << seed;
        }
        ++worlds;
    }
    EXPECT_GT(worlds, 0) << "no worlds in " << PUCKSIM_WORLDS_DIR;
}

// While it pushes something, Enki's collisions decide where the robot ends: close by a
// wall or a parked robot, still not inside it beyond the tolerance.
TEST(Invariants, HoldWhileTheRobotShovesObjectsIntoWallsAndParkedRobots) {
    const WorldDescription crowded = parse_world_file(R"(#VRML_SIM R2023b utf8
WorldInfo { basicTimeStep 64 }
RectangleArena { floorSize 0.5 0.5 }
WoodenBox { translation 0.1 0 0.05 size 0.05 0.05 0.1 mass 0.02 }
WoodenBox { translation 0.1 0.1 0.05 size 0.05 0.1 0.1 mass 0.5 }
CardboardBox { translation -0.1 -0.1 0.05 size 0.06 0.06 0.1 mass 0.01 }
Solid {
  translation -0.1 0.1 0.05
  boundingObject Cylinder { radius 0.03 height 0.1 }
  physics Physics { mass 0.05 }
}
E-puck { controller "probe" }
E-puck { name "p1" translation 0.15 -0.15 0 }
E-puck { name "p2" translation -0.15 0.18 0 }
E-puck { name "p3" translation 0.0 0.15 0 }
E-puck { name "p4" translation -0.12 -0.02 0 }
)",
                                                      "crowded.wbt");
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        const auto backend = make_world_backend(crowded, settings_for("probe"));
        EXPECT_EQ(drive(*backend, seed), "") << "seed " << seed;
    }
}

}  // namespace
