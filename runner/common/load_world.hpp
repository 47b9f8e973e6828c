// A world file read for the runner: what is wrong with it is a RunnerError, one line.
#pragma once

#include <filesystem>

#include "pucksim/world.hpp"

namespace runner {

pucksim::WorldDescription load_world(const std::filesystem::path& path);

}  // namespace runner
