// The physics world behind a run without a replay file.
#pragma once

#include <memory>

#include "backend.hpp"
#include "pucksim/world.hpp"
#include "settings.hpp"

namespace pucksim {

// Builds the world of settings.worldPath (or the built-in one); throws InputError.
std::unique_ptr<Backend> make_world_backend(const Settings& settings);
// The same for a world already read (settings.worldPath is not looked at).
std::unique_ptr<Backend> make_world_backend(WorldDescription world, const Settings& settings);

}  // namespace pucksim
