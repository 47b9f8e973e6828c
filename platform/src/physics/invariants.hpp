// What must hold of a running world after every step (invariants.cpp): every pose and
// every reading finite, and the robot's body clear of every fixed obstacle (a wall, an
// object or a parked robot it cannot push) but for overlapTolerance. The physics keeps them once
// they hold (a world may start its robot inside an obstacle); a build with PUCKSIM_VALIDATE checks
// them after every step from then on, and stops at the first that breaks.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "bodies.hpp"
#include "devices.hpp"
#include "pucksim/world.hpp"

namespace pucksim {

// How far the body may lie inside a fixed obstacle, in metres. Pushed out of each body
// it entered, it stays inside none but by rounding; while it pushes something into a
// corner, being moved out of one body may leave it a fraction of a millimetre inside
// another.
inline constexpr double overlapTolerance = 0.003;

struct BrokenInvariant {
    enum class Invariant { finite, clear } invariant;
    std::string what;  // naming the body or device: "the robot 'e-puck' is inside ..."
};

class Invariants {
  public:
    // The run of robot `self` of `world`.
    Invariants(const WorldDescription& world, std::size_t self);

    // The first invariant broken by the robot standing at `centre` facing `angle`, the
    // bodies that can be pushed where they are, and the readings of `devices`; finiteness
    // is looked at first.
    std::optional<BrokenInvariant> validate(PlanePoint centre, double angle,
                                            std::span<const Bodies::Pushed> pushed,
                                            const DeviceRegistry& devices) const;

  private:
    std::optional<std::string> not_finite(PlanePoint centre, double angle,
                                          std::span<const Bodies::Pushed> pushed,
                                          const DeviceRegistry& devices) const;

    WorldDescription fixed_;  // the world's fixed obstacles and parked robots alone
    std::size_t self_;
};

}  // namespace pucksim
