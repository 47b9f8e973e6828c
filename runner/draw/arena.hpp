// The arena picture: an Octave script that draws the scene from above with the robot's
// true path and its start and end poses, and prints it as PNG.
#pragma once

#include <string>

#include "common/run_track.hpp"
#include "draw/scene.hpp"

namespace runner {

std::string arena_script(const Scene& scene, const Track& track, pucksim::Frame frame,
                         const std::string& title, const std::string& png);

}  // namespace runner
