// Where a sweep's runs leave their files, each read once and then deleted: a scratch
// directory of the sweep's own under a base (in memory when the system offers room there,
// unless TMPDIR names another). It is named by its owner's pid and held by an flock while
// the sweep lives, so that the next sweep can remove those whose owner is gone (killed, or
// crashed) and no other.
#pragma once

#include <filesystem>
#include <vector>

#include "sweep_plan.hpp"

namespace runner {

// The base: /dev/shm when TMPDIR is not set and it has 1 GiB free, else TMPDIR or /tmp.
// Throws RunnerError saying what is wrong with a TMPDIR that is empty, relative, missing,
// not a directory, or not writable.
std::filesystem::path scratch_base();

class ScratchRoot {
  public:
    // Removes the scratch directories of dead sweeps under `base`, then makes this one,
    // with the worlds of the plan's runs in it as the plan read them.
    ScratchRoot(const std::filesystem::path& base, const SweepPlan& plan);
    ~ScratchRoot();
    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The world file the run loads.
    const std::filesystem::path& world_of(const SweepPlan& plan, const PlannedRun& run) const;

  private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::vector<std::filesystem::path> worlds_;  // one per world of the plan
};

}  // namespace runner
