// `pucksim sweep`: one experiment over many starting poses, seeds and worlds, every run
// headless and in parallel, its outcome measured into one CSV and one page; sliced into
// shards for a cluster, and the shards merged again. Its command line is command_sweep.cpp.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sweep_plan.hpp"

namespace runner {

// Runs at once on one machine, and cores of a cluster's task: far beyond any machine's.
inline constexpr std::size_t mostJobs = 1024;

struct Shard {
    std::size_t index = 1;  // 1-based
    std::size_t count = 1;
};

struct SweepOptions {
    SweepRequest request;
    std::optional<std::filesystem::path> out;
    std::size_t jobs = 0;  // 0: every core this process may use
    Shard shard;
    std::optional<std::filesystem::path> slurm;
    std::size_t shards = 8;
    std::size_t cpusPerTask = 1;
};

// Runs the sweep's runs (of its shard) and writes results.csv, sweep.plan and, for the
// whole sweep, sweep.html; 1 when a run did not end well. A stop signal throws Stopped
// (status 130) and writes nothing.
int run_sweep(const SweepOptions& options);
// Writes the Slurm scripts that run the sweep as a job array and merge it; runs nothing.
int write_slurm(const SweepOptions& options);
// Joins the results of the shards in `dirs` into the whole sweep's files.
int merge(const std::vector<std::string>& dirs, const std::optional<std::filesystem::path>& out);

}  // namespace runner
