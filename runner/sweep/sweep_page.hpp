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
    std::string program;  // ./pucksim as the commands name it, shell-quoted
    std::string header;   // of results.csv, without the digest
    // Each run's row of results.csv without its digest (empty: none), its command and its
    // rows of tracks.csv, asked for in run order.
    std::function<std::string(std::size_t)> row;
    std::function<std::string(std::size_t)> command;
    std::function<std::string(std::size_t)> track;
};

// Runs a page holds at most: beyond, it shows a sample, whole starts as far as it can, and
// says so. What a browser draws, sorts and holds at once without a wait.
inline constexpr std::size_t pageRuns = 20'000;

// The runs a page shows: every `seeds`-th seed of every `starts`-th start of every
// `worlds`-th world (of each controller and varied value), counted from the first.
struct PageSample {
    std::size_t worlds = 1, starts = 1, seeds = 1;
    std::size_t runs = 0;  // shown
    bool shows(const SweepPlan& plan, std::size_t run) const;
};
// Seeds are thinned first, then starts, then worlds, until the sample is within `most`.
PageSample page_sample(const SweepPlan& plan, std::size_t most = pageRuns);

// Writes the page through `put`. Throws RunnerError when a page file or the chart library
// is missing.
void put_sweep_page(const SweepPlan& plan, const SweepPageInput& input, const Put& put);

}  // namespace runner
