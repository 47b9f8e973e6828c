// A world file read for the runner: what is wrong with it is a RunnerError, one line.
#pragma once

#include <filesystem>
#include <string>

#include "pucksim/world.hpp"

namespace runner {

// The bytes of the world file at `path`, whatever kind of file it is (a FIFO, a device, a
// process substitution), held to pucksim::largestWorldFile: a directory, a file beyond it,
// or a stream that goes on past it is a RunnerError naming the file. A stop signal
// (SIGINT, SIGTERM, SIGHUP, unless ignored) ends a wait for a FIFO's writer at once: it is
// thrown as Stopped with 128 + the signal, and left pending and blocked, so that the
// command ends with its message and that status.
std::string read_world_text(const std::filesystem::path& path);

pucksim::WorldDescription load_world(const std::filesystem::path& path);

}  // namespace runner
