// A world of several robots run as one: a controller per robot as its controller field
// names it, each in OUT/ROBOT/ as a run of its own, and the physics of them all held
// here, in lockstep with their steps (the platform's lockstep.hpp).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pucksim/world.hpp"
#include "run/run.hpp"

namespace runner {

// What each robot of a world runs: its controller field, or, with `only` given, that
// controller for the robots naming it and nothing for the others.
struct Crew {
    struct Member {
        std::size_t robot;       // its index in the world
        std::string controller;  // as named, or "<extern>": started by hand
    };
    std::vector<Member> members;
    std::vector<std::string> standing;  // the robots that stand, uncontrolled
};

// The name of a world's shared memory, unique in the machine (by the process id) and
// removed however the run ends.
class SharedName {
  public:
    SharedName();
    SharedName(const SharedName&) = delete;
    SharedName& operator=(const SharedName&) = delete;
    ~SharedName();
    const std::string& get() const { return name_; }

  private:
    std::string name_;
};

// Throws RunnerError for two robots of one name, or a robot naming no controller.
Crew crew_of(const pucksim::WorldDescription& world, const std::string& only);

// Whether a crew needs the robots stepped together: more than one runs, or one waits for
// a controller started by hand. A world of one controlled robot runs as it always has.
bool runs_together(const Crew& crew);

// Runs every member in the world of options.world, each robot's files in OUT/ROBOT/
// (OUT: --out, else runs/WORLD); prints each one's summary and how the run ended. The
// status: 0, or 1 when a controller failed, left early or kept the others waiting past
// `timeoutSeconds`.
int run_robots(const pucksim::WorldDescription& world, const Crew& crew, const RunOptions& options,
               std::optional<double> timeoutSeconds);

}  // namespace runner
