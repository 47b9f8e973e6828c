// The outcome of one run as numbers: what each experiment is about, worked out from the
// files the run left (its track, its log and its trace).
//
// Positions are the robot's centre in world coordinates (metres), headings about the
// up axis from the world's +x (radians), times simulated seconds.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "experiments.hpp"
#include "pucksim/world.hpp"
#include "sweep_plan.hpp"

namespace runner {

struct Measure {
    std::string column;   // its CSV name, the unit as a suffix (_m, _s, _rad, _deg)
    std::string meaning;  // for the README and the page
    int decimals;         // as the CSV writes it
};

// A vehicle has come to rest once its centre stays within a square of this side and
// its heading within this much to the end of the run, for at least restSeconds.
inline constexpr double restSquare = 0.005;  // m
inline constexpr double restTurn = 0.1;      // rad
inline constexpr double restSeconds = 5.0;   // s

// The measures of an experiment, in column order.
std::vector<Measure> measures_of(const Experiment& experiment);

// The measures of one finished run in `directory` (track.csv, trace.txt and the log),
// which started at `start` in `world`; nullopt where a measure has no value (no light,
// no stop). Throws RunnerError when a file is missing or malformed.
std::vector<std::optional<double>> measure_run(const Experiment& experiment,
                                               const pucksim::WorldDescription& world,
                                               const Start& start,
                                               const std::filesystem::path& directory);

// The numeric rows of a plot-script log's data matrix.
std::vector<std::vector<double>> log_matrix(const std::filesystem::path& log);

}  // namespace runner
