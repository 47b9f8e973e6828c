// The physics world behind a run without a replay file (world_backend.cpp): the robot of
// a world file, its bodies (bodies.hpp), motors (motors.hpp) and light (light_model.hpp).
#pragma once

#include <memory>
#include <optional>

#include "backend.hpp"
#include "invariants.hpp"
#include "pucksim/world.hpp"
#include "settings.hpp"

namespace pucksim {

class WorldBackend : public Backend {
  public:
    // The first of the world's invariants (invariants.hpp) that the state after the
    // latest step breaks; none when they all hold.
    virtual std::optional<BrokenInvariant> validate() const = 0;
};

// Builds the world of settings.worldPath (or the built-in one); throws InputError, also
// for a settings.start where the robot's body cannot stand.
std::unique_ptr<WorldBackend> make_world_backend(const Settings& settings);
// The same for a world already read (settings.worldPath is not looked at), from any start.
std::unique_ptr<WorldBackend> make_world_backend(WorldDescription world, const Settings& settings);

}  // namespace pucksim
