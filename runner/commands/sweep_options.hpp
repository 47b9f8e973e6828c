// The options that make a sweep's plan (which runs it is made of), set up once for both
// the sweep command and a merge that reads them again from the shards' sweep.plan.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sweep/sweep_plan.hpp"

namespace runner {

// As given, each read when the whole command line has been.
struct PlanOptions {
    std::string controller;
    std::vector<std::string> worlds;
    std::vector<std::string> vary;
    std::optional<std::string> seeds, starts, x, y, z, heading, drawSeed, duration, reach, robot;
    bool strict = false;
};

void add_plan_options(CLI::App& app, PlanOptions& options);
// The request the options make; throws UsageError naming the option.
SweepRequest request_of(const PlanOptions& options);
// The request that a sweep's arguments make, as its command line reads them (a plan file's,
// read again by a merge).
SweepRequest request_of_arguments(const std::vector<std::string>& arguments);

}  // namespace runner
