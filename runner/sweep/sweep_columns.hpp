// The columns a sweep adds to its experiment's measures: where each run ended on the floor
// by the compass, so that runs in worlds of different frames compare; and, with --reach R,
// whether it came within R of a light.
#pragma once

#include <optional>
#include <vector>

#include "common/experiments.hpp"
#include "measures/measures.hpp"

namespace runner {

// The measure that --reach and the page's "reached within r" hold against their distance.
inline constexpr const char* reachColumn = "closest_m";
inline constexpr const char* reachedColumn = "reached";

// The experiment's measures, then end_east_m, end_north_m and end_floor_heading_rad, then
// `reached` where `reach` is given. Throws UsageError for a reach the experiment cannot
// measure.
std::vector<Measure> sweep_measures(const Experiment& experiment, std::optional<double> reach);

// Every value of `measures` (as sweep_measures made them for `experiment`) for a run.
std::vector<std::optional<double>> measure_sweep_run(const std::vector<Measure>& measures,
                                                     const Experiment& experiment,
                                                     const pucksim::WorldDescription& world,
                                                     const RunFiles& files,
                                                     const Comparison& comparison);

}  // namespace runner
