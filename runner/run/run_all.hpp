// `run --all`: every experiment, each into its own directory, side by side.
#pragma once

#include "run/run.hpp"

namespace runner {

// Runs them up to one per usable core at a time, then prints one table in the
// experiments' order; 1 when one failed or could not draw everything, else 0.
int run_all(const RunOptions& options);

}  // namespace runner
