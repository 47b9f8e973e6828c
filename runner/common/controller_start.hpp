// A controller started as the simulator starts it, the one way every part of the runner
// (a run, a sweep's worker, the benchmarks) starts one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/child_process.hpp"
#include "common/experiments.hpp"

namespace runner {

struct ControllerStart {
    const Experiment* experiment = nullptr;  // its own variables; null: none
    std::vector<std::string> argv;
    std::filesystem::path directory;  // where it runs and leaves its files
    std::filesystem::path world;
    bool devices = false;  // devices.csv and frames.csv beside its track
    // PUCKSIM_SEED, PUCKSIM_DURATION, PUCKSIM_START and PUCKSIM_WORLD_SOURCE as given;
    // none: not set.
    std::optional<std::string> seed, duration, start, worldSource;
    std::optional<std::string> robot;  // PUCKSIM_ROBOT
    bool realtime = false;
    bool strict = false;
};

// The child: in its directory, its trace to trace.txt and its track to track.csv there,
// its messages captured, stop signals held until it runs, and only what `start` says in
// PUCKSIM_* variables.
Child controller_child(const ControllerStart& start);

}  // namespace runner
