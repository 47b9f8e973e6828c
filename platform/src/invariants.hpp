// What must hold of a running world after every step (invariants.cpp): every pose and
// every reading finite, and the robot's body inside no fixed obstacle (a wall, a fixed
// object, a parked robot) by more than overlapTolerance. The physics keeps them; a build
// with PUCKSIM_VALIDATE checks them after every step and stops at the first that breaks.
#pragma once

#include <span>
#include <string>

#include "bodies.hpp"
#include "devices.hpp"
#include "pucksim/world.hpp"

namespace pucksim {

// How far the body may lie inside a fixed obstacle, in metres. Pushed out of each body
// it entered, it stays inside none but by rounding; while it pushes something, Enki's
// collisions leave it up to about 2 mm inside a parked robot and a fraction of a
// millimetre inside a wall.
inline constexpr double overlapTolerance = 0.003;

class Invariants {
  public:
    // The run of robot `self` of `world`.
    Invariants(const WorldDescription& world, std::size_t self);

    // The first invariant broken by the robot standing at `centre` facing `angle`, the
    // bodies that can be pushed where they are, and the readings of `devices`, naming the
    // body or device; empty when they all hold.
    std::string validate(PlanePoint centre, double angle, std::span<const Bodies::Pushed> pushed,
                         const DeviceRegistry& devices) const;

  private:
    std::string robot_broken(PlanePoint centre, double angle) const;

    WorldDescription fixed_;  // the world's fixed obstacles and parked robots alone
    std::size_t self_;
};

}  // namespace pucksim
