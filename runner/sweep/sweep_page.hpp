// sweep.html: a sweep's results on one self-contained page (the chart library inlined),
// from the template, style and script in share/pucksim: the starts in the arena coloured
// by a measure, a histogram of every measure, the table sortable, and per run the
// command that repeats it.
#pragma once

#include <string>
#include <vector>

#include "sweep_plan.hpp"

namespace runner {

// `csv` is the sweep's results.csv, `commands` one per run in run order. Throws
// RunnerError when a page file or the chart library is missing.
std::string sweep_page(const SweepPlan& plan, const std::string& sweepCommand,
                       const std::string& csv, const std::vector<std::string>& commands);

}  // namespace runner
