// `pucksim sweep`: one experiment over many starting poses, seeds and worlds, every run
// headless and in parallel, its outcome measured into one CSV and one page; sliced into
// shards for a cluster, and the shards merged again. Its command line is command_sweep.cpp.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sweep/row_store.hpp"
#include "sweep/sweep_plan.hpp"
#include "sweep/sweep_plan_file.hpp"

namespace runner {

class SweepSignals;

// Runs at once on one machine, and cores of a cluster's task: far beyond any machine's.
inline constexpr std::size_t mostJobs = 1024;

inline constexpr const char* planName = "sweep.plan";
inline constexpr const char* resultsName = "results.csv";
inline constexpr const char* pageName = "sweep.html";

struct SweepOptions {
    SweepRequest request;
    std::optional<std::filesystem::path> out;
    std::size_t jobs = 0;  // 0: every core this process may use
    Shard shard;
    bool resume = false;  // run only the runs the directory's journal lacks
    bool force = false;   // replace another sweep's results in the directory
    std::optional<std::filesystem::path> slurm;
    std::size_t shards = 8;
    std::size_t cpusPerTask = 1;
};

// Runs the sweep's runs (of its shard), each finished run's row kept in the output
// directory's journal at once, and writes results.csv, sweep.plan and, for the whole
// sweep, sweep.html; 1 when a run did not end well. A stop signal throws Stopped (128 +
// the signal), saying how many runs are kept and the command that resumes.
int run_sweep(const SweepOptions& options);
// Writes the Slurm scripts that run the sweep as a job array and merge it; runs nothing.
int write_slurm(const SweepOptions& options);
// Joins the results of the shards in `dirs` into the whole sweep's files, each row
// checked against the plan that `reading` makes of their options; 1 when a run did not end
// well.
int merge(const std::vector<std::string>& dirs, const std::optional<std::filesystem::path>& out,
          bool force, const PlanReading& reading);

// What the sweep command, its merge and its scripts share.
// sweeps/CONTROLLER, or sweeps/A+B+C for several.
std::filesystem::path default_out(const std::vector<std::string>& controllers);
// "./pucksim sweep ARGUMENTS": the command that makes the plan.
std::string sweep_command(const SweepPlan& plan);
// results.csv of the rows of `rows` and tracks.csv of the kept tracks of `tracks`, in run
// order, sweep.plan and, for the whole sweep, sweep.html (the runs' paths drawn from
// their kept tracks), all put in place together. A stop signal
// that `signals` sees pending while they are written abandons them: Stopped, with the
// status of the signal, and none of them in place.
void write_results(const std::filesystem::path& out, const SweepPlan& plan,
                   const PlanFile& planFile, const RowStore& rows, const RowStore& tracks,
                   const SweepSignals* signals = nullptr);
// Removes the hidden temporary files a write stopped by SIGKILL or a crash left in `out`
// (".results.csv.Xq3Z9a" and the like): under the directory's lock, none is another's.
void remove_stopped_writes(const std::filesystem::path& out);
// Flushes the files `paths` and the directory `out` to the disk; throws RunnerError naming
// the file and the reason.
void sync_to_disk(const std::filesystem::path& out,
                  const std::vector<std::filesystem::path>& paths);
// How many runs of `rows` did not end well, and what is said of the first: what `said`
// has of how it ended, else its status.
struct Failures {
    std::size_t count = 0;
    std::string first;
};
Failures failures_of(const SweepPlan& plan, const RowStore& rows,
                     const std::map<std::size_t, std::string>& said = {});
// "3 runs did not end well (see the status column); run 4 ended with exit 1: ...".
std::string failures_line(std::size_t count, const std::string& first);
void say_where(const std::filesystem::path& out, bool page);
// Removes the files of an earlier sweep's results from `out` (--force).
void remove_earlier(const std::filesystem::path& out);
// Whether `out` holds the results (sweep.plan) of the sweep `now`; a UsageError naming the
// difference when it holds another sweep's.
bool holds_results_of(const std::filesystem::path& out, const PlanFile& now);

}  // namespace runner
