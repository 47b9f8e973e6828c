// sweep.plan: what makes a sweep, written beside its results and at the head of its
// journal, so that a merge or a resume can tell the parts of one sweep from another's:
// its options, the directory they were given in, the digest of each world file and the
// build that makes the rows.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sweep/sweep_plan.hpp"

namespace runner {

struct Shard {
    std::size_t index = 1;  // 1-based
    std::size_t count = 1;
};

struct PlanFile {
    std::string directory;  // where the sweep was started: its worlds are named from there
    std::string build;      // build_identity() of the runs
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> worlds;  // as shown, and their digest
    std::size_t runs = 0;
    Shard shard;
};

// The plan file of `plan`'s shard, as made here and now.
PlanFile plan_file_of(const SweepPlan& plan, const Shard& shard);

std::string plan_text(const PlanFile& plan);
// Reads what plan_text wrote; throws RunnerError naming `name` and the line.
PlanFile read_plan_text(std::string_view text, const std::string& name);

// What a sweep's options ask, read as its command line reads them; the commands give it, as
// the sweep itself parses no options.
using PlanReading = std::function<SweepRequest(const std::vector<std::string>& arguments)>;

// The plan that the file's options make, read again by `reading`, in the directory it was
// started in; throws RunnerError naming `name`.
SweepPlan plan_made_by(const PlanFile& read, const std::string& name, const PlanReading& reading);

// What tells `now` from `was` in a few words ("the options: '...' there, '...' here", each
// side named as given), the shard included only when `shardToo`; empty when they make the
// same sweep.
std::string plan_difference(const PlanFile& was, const PlanFile& now, bool shardToo,
                            const std::string& wasSide = "there",
                            const std::string& nowSide = "here");

}  // namespace runner
