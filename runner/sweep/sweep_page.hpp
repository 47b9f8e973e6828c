// sweep.html: a sweep's results on one self-contained page (the chart library inlined),
// from the template, style and script in share/pucksim: the starts in the arena coloured
// by a measure, a histogram of every measure, the table sortable, and per run the
// command that repeats it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "common/output_files.hpp"
#include "sweep/sweep_plan.hpp"

namespace runner {

// What the page is made of, each run's part given run by run so that no part of the
// size of the sweep is held whole.
struct SweepPageInput {
    std::string sweepCommand;
    std::string program;                  // ./pucksim as the commands name it, shell-quoted
    std::function<void(const Put&)> csv;  // results.csv, whole
    std::function<std::string(std::size_t)> command;  // of each run, in run order
    std::function<std::string(std::size_t)> track;    // each run's rows of tracks.csv
};

// Writes the page through `put`. Throws RunnerError when a page file or the chart library
// is missing.
void put_sweep_page(const SweepPlan& plan, const SweepPageInput& input, const Put& put);

}  // namespace runner
