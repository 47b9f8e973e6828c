// The perceived pose of an odometry run against its true one, row by row of its log:
// what the run page charts step by step and the odometry measures take at the stop.
#pragma once

#include <vector>

#include "common/experiments.hpp"
#include "common/run_files.hpp"
#include "pucksim/world.hpp"

namespace runner {

// Row k - 1 was written in step k, where the track's point k is. Both are taken from the
// start (the track's point 0): the perceived position along the start's heading and to
// its left, the perceived heading turned from the start's. The errors are 0 at the start.
struct Comparison {
    std::vector<pucksim::Vec3> perceived;
    std::vector<double> perceivedHeading;  // rad
    std::vector<double> positionError;     // m: |perceived - true centre| on the floor
    std::vector<double> headingError;      // rad, perceived minus true
    bool turns = false;                    // an arc: its perceived heading changes
};

// The comparison of an odometry run's log with its track; empty for the other kinds.
Comparison compare_with_truth(const Experiment& experiment, const pucksim::WorldDescription& world,
                              const RunFiles& files);

}  // namespace runner
