// Where a sweep's runs leave their files, each read once and then deleted: a scratch
// directory of the sweep's own under a base (in memory when the system offers room there,
// unless TMPDIR names another). It is named by its owner's pid and held by an flock while
// the sweep lives, so that the next sweep can remove those whose owner is gone (killed, or
// crashed) and no other.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "sweep/sweep_plan.hpp"

namespace runner {

// The base: /dev/shm when TMPDIR is not set and it has 1 GiB free, else TMPDIR or /tmp
// (ScratchRoot then leaves /dev/shm for /tmp when the runs' share of it is too small).
// Throws RunnerError saying what is wrong with a TMPDIR that is empty, relative, missing,
// not a directory, or not writable.
std::filesystem::path scratch_base();

class ScratchRoot {
  public:
    // Removes the scratch directories of dead sweeps under `base`, then makes this one,
    // with the worlds of the plan's runs in it as the plan read them. Each of the `jobs`
    // runs at a time may leave budget() bytes in its directory: PUCKSIM_SCRATCH_BUDGET
    // bytes where it is set, else its share of half the space free there. In memory
    // (/dev/shm) only where a run of the plan's duration fits its share; else under /tmp.
    ScratchRoot(const std::filesystem::path& base, const SweepPlan& plan, std::size_t jobs);
    ~ScratchRoot();
    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::uint64_t budget() const { return budget_; }
    // The world file the run loads.
    const std::filesystem::path& world_of(const SweepPlan& plan, const PlannedRun& run) const;

  private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t budget_ = 0;
    std::vector<std::filesystem::path> worlds_;  // one per world of the plan
};

// The bytes of the files under `directory`, as a run is watched against its budget.
std::uint64_t bytes_under(const std::filesystem::path& directory);

}  // namespace runner
