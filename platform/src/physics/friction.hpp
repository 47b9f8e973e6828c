// What friction allows a robot on the floor: its wheels push with at most its weight times
// its friction with the floor, and a body slides over the floor only when pushed harder
// than its own weight times its friction there. Frictions come from the world's
// contactProperties by the materials in touch; an infinite one (the simulator's -1) never
// slips. The bodies (bodies.cpp) and the world's invariants share these rules.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

#include "pucksim/epuck.hpp"
#include "pucksim/world.hpp"

namespace pucksim {

// The e-puck's contactMaterial: the model sets none, so the Solid's default.
inline constexpr std::string_view robotMaterial = "default";

// Weight times friction, in newtons; an infinite friction holds whatever the weight.
inline double friction_force(double mass, double gravity, double mu) {
    return std::isinf(mu) ? INFINITY : mass * gravity * mu;
}

// Which floor holds `p`: the index of the last ground in file order whose outline holds
// it (what lies on top), or grounds.size() off every floor.
inline std::size_t floor_at(const WorldDescription& world, PlanePoint p) {
    for (std::size_t i = world.grounds.size(); i-- > 0;) {
        const Outline& o = world.grounds[i].outline;
        const double du = p.u - o.centre.u;
        const double dv = p.v - o.centre.v;
        if (o.shape == Outline::Shape::circle) {
            if (du * du + dv * dv <= o.halfLength * o.halfLength) {
                return i;
            }
            continue;
        }
        const double c = std::cos(o.yaw);
        const double s = std::sin(o.yaw);
        if (std::fabs(c * du + s * dv) <= o.halfLength &&
            std::fabs(-s * du + c * dv) <= o.halfWidth) {
            return i;
        }
    }
    return world.grounds.size();
}

// The friction between a solid of `material` and each floor, by floor_at's index: off
// every floor a solid meets the default material.
inline std::vector<double> floor_frictions(const WorldDescription& world,
                                           std::string_view material) {
    std::vector<double> mu;
    for (const Ground& ground : world.grounds) {
        mu.push_back(coulomb_friction(world, material, ground.material));
    }
    mu.push_back(coulomb_friction(world, material, "default"));
    return mu;
}

// Whether the robot `pusher` could push a body of `mass` kg and `material` alone, on some
// floor of the world: the most it can push with beats the least the body holds with.
inline bool can_ever_push(const WorldDescription& world, const Robot& pusher, double mass,
                          std::string_view material) {
    if (!(mass > 0.0)) {
        return false;
    }
    const std::vector<double> wheels = floor_frictions(world, robotMaterial);
    const std::vector<double> body = floor_frictions(world, material);
    const double push = friction_force(epuck::mass(pusher.version), world.gravity,
                                       *std::max_element(wheels.begin(), wheels.end()));
    const double hold =
        friction_force(mass, world.gravity, *std::min_element(body.begin(), body.end()));
    return hold < push;
}

}  // namespace pucksim
