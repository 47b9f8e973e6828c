// The world host of a lockstep world (lockstep.hpp): it steps the shared world as every
// controller's wb_robot_step asks, and ends the run when one of them leaves, dies, or keeps
// the others waiting past the timeout.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lockstep.hpp"
#include "pucksim/world.hpp"
#include "settings.hpp"

namespace pucksim::lockstep {

struct HostMember {
    std::size_t robot;  // its index in the world; its name is its slot's
    std::optional<std::string> trackPath;
    std::optional<std::string> devicesPath;
    std::optional<std::array<double, 3>> start;
};

struct HostOptions {
    std::vector<HostMember> members;  // in the order of the shared object's slots
    // Wall-clock seconds a controller may keep the world waiting for its step.
    std::optional<double> timeoutSeconds;
    // Polled while waiting: true ends the run (a stop signal of the runner's).
    std::function<bool()> stopped = [] { return false; };
};

// How the run ended, and for which robot.
struct HostEnd {
    enum class How { finished, left, crashed, timedOut, stopped } how = How::finished;
    std::string robot;  // the one that ended it, when one did
    long long timeMs = 0;
};

// Builds the shared world (throws InputError) and steps it until the run ends; every
// robot's files are closed whole then.
HostEnd run_world_host(Shared& shared, const WorldDescription& world, const Settings& settings,
                       const HostOptions& options);

}  // namespace pucksim::lockstep
