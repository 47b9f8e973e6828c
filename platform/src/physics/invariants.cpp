/*
 * Keeps a reduced copy of the world, holding just what the robot cannot push, and tests the
 * running state against it. The constructor thins that copy once; validate then looks for values
 * that are not finite and, when it finds none, measures how deep the robot lies in what remains.
 * The first failure comes back as text, and an empty optional means that everything held.
 */
#include "invariants.hpp"

#include <array>
#include <cmath>
#include <cstdio>

#include "friction.hpp"
#include "pucksim/epuck.hpp"

namespace pucksim {
namespace {

// Seventeen significant digits tell any two doubles apart, and the longest such text, 24
// characters, fits the buffer with its terminator.
std::string numbers_text(std::span<const double> values) {
    std::string text;
    for (const double value : values) {
        char number[32];
        std::snprintf(number, sizeof number, "%.17g", value);
        text += (text.empty() ? "" : " ") + std::string(number);
    }
    return text;
}

bool finite(std::span<const double> values) {
    for (const double value : values) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    return true;
}

}  // namespace

Invariants::Invariants(const WorldDescription& world, std::size_t self)
    : fixed_(world), self_(self) {
    // What blocks the body here is only what cannot move: no floor's edge, no light, no
    // object or robot that the robot can push, which is elsewhere by now.
    fixed_.grounds.clear();
    fixed_.pointLights.clear();
    const Robot& me = world.robots[self];
    // The test reads `world`, not `fixed_`: the copy's floors are gone by now, and friction would
    // be judged on the default material alone.
    std::erase_if(fixed_.obstacles,
                  [&](const Obstacle& o) { return can_ever_push(world, me, o.mass, o.material); });
    std::vector<Robot> robots;
    for (std::size_t i = 0; i < world.robots.size(); ++i) {
        const Robot& other = world.robots[i];
        // Self is matched before the push test, because where floors differ in friction a robot
        // can count as able to push its own weight. Dropped robots shift the index: with self 2,
        // robot 0 pushable and robot 1 not, self_ becomes 1.
        if (i == self) {
            self_ = robots.size();
        } else if (can_ever_push(world, me, epuck::mass(other.version), robotMaterial)) {
            continue;
        }
        robots.push_back(other);
    }
    fixed_.robots = std::move(robots);
}

std::optional<std::string> Invariants::not_finite(PlanePoint centre, double angle,
                                                  std::span<const Bodies::Pushed> pushed,
                                                  const DeviceRegistry& devices) const {
    if (const std::array pose{centre.u, centre.v, angle}; !finite(pose)) {
        return "the robot '" + fixed_.robots[self_].name + "' has a pose that is not finite (" +
               numbers_text(pose) + ")";
    }
    for (const Bodies::Pushed& body : pushed) {
        if (const std::array pose{body.centre.u, body.centre.v, body.angle}; !finite(pose)) {
            // A body without an obstacle must carry its robot, which is dereferenced here.
            const std::string what =
                body.obstacle != nullptr
                    ? body.obstacle->node + " (line " + std::to_string(body.obstacle->line) + ")"
                    : "robot '" + body.robot->name + "'";
            return "the " + what + " has a pose that is not finite (" + numbers_text(pose) + ")";
        }
    }
    for (const Device& device : devices.all()) {
        const auto values =
            std::span(device.reading).first(static_cast<std::size_t>(component_count(device.kind)));
        // Before its first sampling period a sensor reads NaN, as it should; a camera's
        // reading is its image.
        if (is_sensor(device.kind) && device.kind != DeviceKind::camera && device.read &&
            !finite(values)) {
            return "the " + std::string(kind_name(device.kind)) + " '" + device.name +
                   "' reads what is not finite (" + numbers_text(values) + ")";
        }
    }
    return std::nullopt;
}

std::optional<BrokenInvariant> Invariants::validate(PlanePoint centre, double angle,
                                                    std::span<const Bodies::Pushed> pushed,
                                                    const DeviceRegistry& devices) const {
    // This comes first because a NaN gap would compare false below and pass as clear.
    if (auto what = not_finite(centre, angle, pushed, devices)) {
        return BrokenInvariant{BrokenInvariant::Invariant::finite, std::move(*what)};
    }
    const Robot& self = fixed_.robots[self_];
    // A negative gap is overlap, in metres: -0.002 passes, while -0.004 is reported as 4 mm.
    if (const double gap = clearance(fixed_, self, centre); gap < -overlapTolerance) {
        char depth[32];
        std::snprintf(depth, sizeof depth, "%.3g", -gap * 1000);
        return BrokenInvariant{BrokenInvariant::Invariant::clear,
                               "the robot '" + self.name + "' is " +
                                   describe(blocker_at(fixed_, self, centre)) + ", by " + depth +
                                   " mm"};
    }
    return std::nullopt;
}

}  // namespace pucksim
