// The track file a run leaves: the robot's true pose at the start and after every step.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pucksim/world.hpp"

namespace runner {

struct TrackPoint {
    double time;
    pucksim::Vec3 position;
    double heading;
};

struct Track {
    std::vector<TrackPoint> points;
    std::string world;              // as its first line names it; empty when it does not
    std::string robot;              // the robot that ran, as that line names it; empty likewise
    std::optional<long long> seed;  // of the sensors' noise, as that line names it
};

// Reads a track file as the platform writes it; throws RunnerError when malformed.
Track read_track(const std::filesystem::path& path);

}  // namespace runner
