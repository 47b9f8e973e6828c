// The arena picture: walls, boxes, lights and other robots from the world file, the
// robot's true path and its start and end poses from the track.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pucksim/world.hpp"

namespace runner {

struct TrackPoint {
    double time;
    pucksim::Vec3 position;
    double heading;
};

// Reads a track file as the platform writes it; throws RunnerError when malformed.
std::vector<TrackPoint> read_track(const std::filesystem::path& path);

// An Octave script that draws the arena seen from above and prints it to `png`.
std::string arena_script(const pucksim::WorldDescription& world,
                         const std::vector<TrackPoint>& track, const std::string& title,
                         const std::string& subtitle, const std::string& png);

}  // namespace runner
