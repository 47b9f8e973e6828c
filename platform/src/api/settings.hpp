// How a run is chosen: the PUCKSIM_* environment variables.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "pucksim/setting_values.hpp"

namespace pucksim {

struct Settings {
    std::optional<std::string> replayPath;  // PUCKSIM_REPLAY
    std::optional<std::string> recordPath;  // PUCKSIM_RECORD
    std::optional<std::string> worldPath;   // PUCKSIM_WORLD
    // PUCKSIM_WORLD_SOURCE: the file the world was made from, whose folder its relative paths
    // are found from (a world a runner edited and wrote elsewhere).
    std::optional<std::string> worldSource;
    std::optional<std::string> trackPath;    // PUCKSIM_TRACK
    std::optional<std::string> devicesPath;  // PUCKSIM_DEVICES
    std::optional<std::string> framesPath;   // PUCKSIM_FRAMES: the camera's frames
    std::optional<std::string> robotName;    // PUCKSIM_ROBOT
    // PUCKSIM_LOCKSTEP: the shared memory of a world of several robots to join, whose
    // steps its host takes (lockstep.hpp).
    std::optional<std::string> lockstep;
    // PUCKSIM_DURATION in milliseconds; unset means 60 s in the world and the whole
    // file in a replay.
    std::optional<long long> durationMs;
    bool realtime = false;  // PUCKSIM_REALTIME=1
    // PUCKSIM_STRICT=1: a world that holds what is not modelled is refused, not warned about.
    bool strict = false;
    // PUCKSIM_SEED: the seed of the sensor noise, in place of the world's randomSeed.
    std::optional<long long> seed;
    // PUCKSIM_START: the controlled robot's starting point on the floor (x, y in an ENU
    // world, x, z in a NUE or EUN one, metres) and heading about the up axis (radians), in
    // place of its pose in the world file.
    std::optional<std::array<double, 3>> start;
    std::string startText;  // PUCKSIM_START as given, for messages
    // The program's own name, or PUCKSIM_CONTROLLER: the robot whose controller field names
    // it is the one run.
    std::string controllerName;
};

inline constexpr long long defaultDurationMs = 60'000;

using Getenv = std::function<const char*(const char*)>;

// Reads the variables through `getenv`; throws InputError naming a malformed one.
Settings read_settings(const Getenv& getenv, std::string controllerName);

// What a replay leaves unused of what was set, as one message; empty when nothing is.
std::string ignored_in_replay(const Settings& settings);

}  // namespace pucksim
